/*
 * Decides whether a recent project may go to the trash and whether its folder goes with it.
 * findFolderProject works out the folder of a manifest; checkTrash runs it again, together with
 * normalizedPath, and compares the answers with those taken when the command began, then looks for
 * open files in the same place. trashRefusalText turns the outcome into a message. Nothing is
 * removed here and no state is kept, so an answer holds for the moment of the call.
 */
#include "mainwindow/ProjectTrash.h"

#include "core/Localization.h"
#include "projects/ProgramKinds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace studio {

bool isProjectFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("kelvaris") || suffix == QLatin1String("ev3project")
           || suffix == QLatin1String("qlproject");
}

QString normalizedPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

QString findFolderProject(const QString &manifestPath)
{
    const QFileInfo file(manifestPath);
    if (!file.isFile() || file.isSymLink())
        return {};
    const QString folder = file.absolutePath();
    if (QDir(folder).isRoot())
        return {};
    // The manifest has to carry the folder's name: Line/Line.kelvaris qualifies,
    // Line/Other.kelvaris does not. The canonical path differs from the cleaned one when a part of
    // the path is a link, which disqualifies the folder too.
    if (QFileInfo(folder).fileName() != file.completeBaseName()
        || QFileInfo(folder).canonicalFilePath() != QDir::cleanPath(folder))
        return {};
    QStringList kept{normalizedPath(QDir::homePath())};
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation}) {
        for (const QString &place : QStandardPaths::standardLocations(location))
            kept << normalizedPath(place);
    }
    if (kept.contains(normalizedPath(folder)))
        return {};
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly) || manifest.size() > 256LL * 1024 * 1024)
        return {};
    // Text that is not valid JSON gives an empty object, which then fails the format comparison
    // below.
    const QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
    if (object.value(QStringLiteral("format")).toString() != folderProjectFormat()
        || object.value(QStringLiteral("version")).toInt(0) != 1
        || object.value(QStringLiteral("field2D")).toString() != folderProjectField2DName()
        || !QFileInfo(QDir(folder).filePath(folderProjectField2DName())).isFile())
        return {};
    const QString own = normalizedPath(manifestPath);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // One more project file at any depth, hidden ones included, keeps the folder from going whole.
    // The manifest itself is recognised by its normalized path.
    while (it.hasNext()) {
        const QString path = it.next();
        if (isProjectFile(path) && normalizedPath(path) != own)
            return {};
    }
    return QDir::cleanPath(folder);
}

namespace {

bool liesIn(const QString &path, const QString &key, const QString &folder)
{
    if (path.isEmpty())
        return false;
    const QString normal = normalizedPath(path);
    // The added slash keeps sibling folders apart: for /p/Line, the file /p/Line/a.py matches and
    // /p/Line2/a.py does not. With an empty folder the key alone decides.
    return normal == key || (!folder.isEmpty() && normal.startsWith(folder + QLatin1Char('/')));
}

} // namespace

TrashRefusal checkTrash(const TrashCheckInput &in)
{
    const QFileInfo info(in.file);
    // Working out key and folder again catches a file that was moved, replaced by a link or joined
    // by another project after the command began.
    if (!in.file.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive) || !info.isFile() || info.isSymLink()
        || normalizedPath(in.file) != in.key || findFolderProject(in.file) != in.folder)
        return TrashRefusal::Unavailable;
    for (const QString &path : in.openProject) {
        if (liesIn(path, in.key, in.folder))
            return TrashRefusal::ProjectOpen;
    }
    for (const QString &path : in.parked) {
        if (liesIn(path, in.key, in.folder))
            return TrashRefusal::ProjectParked;
    }
    for (const QString &path : in.tabs) {
        if (liesIn(path, in.key, in.folder))
            return TrashRefusal::FilesOpen;
    }
    return TrashRefusal::None;
}

QString trashRefusalText(TrashRefusal refusal)
{
    switch (refusal) {
    case TrashRefusal::None: return {};
    case TrashRefusal::Unavailable: return Localization::tr("Выбранный файл проекта недоступен.");
    case TrashRefusal::ProjectOpen: return Localization::tr("Закрой проект перед удалением.");
    case TrashRefusal::ProjectParked:
        return Localization::tr("Выбери проект в «Файлы проекта → Открытые проекты и программы» и закрой его.");
    case TrashRefusal::FilesOpen: return Localization::tr("Закрой открытые файлы проекта перед удалением.");
    }
    return {};
}

} // namespace studio
