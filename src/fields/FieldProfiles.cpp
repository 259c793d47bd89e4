/*
 * Lists, deletes and saves field files in the user's fields folder, keeping no state between
 * calls. Saving writes the file's id, title and name into the scene's fieldProfile object, and
 * listing imports each file again to read that title back. Deleting and overwriting are limited to
 * paths inside the folder; a save that has no such path picks an unused name.
 */
#include "fields/FieldProfiles.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "fields/QueltaSceneWriter.h"
#include "fields/RobotStarts.h"
#include "fields/SceneImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace studio {

namespace {

bool hasSuffix(const QFileInfo &info, std::initializer_list<const char *> suffixes)
{
    const QString suffix = info.suffix();
    for (const char *s : suffixes) {
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QList<FieldProfileEntry> listFieldProfiles()
{
    QList<FieldProfileEntry> entries;
    const QDir folder(fieldsFolder());
    if (!folder.exists())
        return entries;
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.xml"), QStringLiteral("*.XML"), QStringLiteral("*.ev3field")},
                             QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : files) {
        QString error;
        const QJsonObject scene = importSceneFile(info.absoluteFilePath(), &error);
        // A file that cannot be imported is skipped and its error text dropped, so one bad file
        // does not hide the rest.
        if (scene.isEmpty())
            continue;
        const QJsonValue title = scene.value(QStringLiteral("fieldProfile")).toObject().value(QStringLiteral("title"));
        entries.append({title.isString() ? title.toString() : info.completeBaseName(), info.absoluteFilePath()});
    }
    return entries;
}

bool removeFieldProfileFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // Links are refused, and so are suffixes that listFieldProfiles does not offer.
    if (!isInFieldsFolder(path) || !info.isFile() || info.isSymLink() || !hasSuffix(info, {"xml", "ev3field"})) {
        if (error)
            *error = Localization::tr("Файл полигона недоступен: ") + info.fileName();
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool saveFieldProfile(QJsonObject scene, const QString &currentPath, const QString &title, QString *savedPath,
                      QJsonObject *savedScene, QString *error)
{
    if (!ensureFieldsFolder(error))
        return false;
    const QDir folder(fieldsFolder());
    QString target;
    // Only an .xml already in the folder is overwritten, and title is then ignored. An .ev3field
    // or an outside path gets a new .xml, so the opened file stays as it was.
    if (!currentPath.isEmpty() && isInFieldsFolder(currentPath) && hasSuffix(QFileInfo(currentPath), {"xml"})) {
        target = QFileInfo(currentPath).absoluteFilePath();
    } else {
        const QString base = sanitizeFileName(title);
        target = folder.filePath(base + QStringLiteral(".xml"));
        auto taken = [](const QString &path) {
            const QFileInfo info(path);
            return info.exists() || info.isSymLink();
        };
        // Tries "Arena.xml", then "Arena — 2.xml", then "Arena — 3.xml". A dangling link counts as
        // taken, though exists() is false for it.
        for (int counter = 2; taken(target); ++counter)
            target = folder.filePath(base + QStringLiteral(" — ") + QString::number(counter) + QStringLiteral(".xml"));
    }
    const QFileInfo targetInfo(target);
    const QJsonValue previous = scene.value(QStringLiteral("fieldProfile"));
    QJsonObject profile = previous.toObject();
    // The profile the field came from is stored once, at the first personal save. Later saves find
    // an id starting with "user:" and keep that sourceProfile instead of nesting the profile in
    // itself.
    if (!profile.value(QStringLiteral("id")).toString().startsWith(QLatin1String("user:")))
        profile.insert(QStringLiteral("sourceProfile"),
                       previous.isUndefined() ? QJsonValue(QJsonValue::Null) : previous);
    profile.insert(QStringLiteral("id"), QStringLiteral("user:") + targetInfo.fileName());
    // Taken from the final file name, so the title shows any counter or replaced characters.
    profile.insert(QStringLiteral("title"), targetInfo.completeBaseName());
    profile.insert(QStringLiteral("mode"), QStringLiteral("polygons"));
    profile.insert(QStringLiteral("myFile"), targetInfo.fileName());
    scene.insert(QStringLiteral("fieldProfile"), profile);
    scene.insert(QStringLiteral("training"), true);
    scene.insert(QStringLiteral("fieldLocked"), false);
    scene = collectRobotStarts(scene);
    if (!writeQueltaScene(target, scene, error))
        return false;
    if (savedPath)
        *savedPath = target;
    if (savedScene)
        *savedScene = scene;
    return true;
}

} // namespace studio
