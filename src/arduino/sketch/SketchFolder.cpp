/*
 * Writes the source tabs of a circuit document as an Arduino sketch folder, in which the main .ino
 * bears the folder's name. Export and cache share one path: sketchMainTab() checks the tabs,
 * sketchFolderName() picks a name, and writeSketchFolder() fills a temporary folder and renames it
 * into place. The cache files each sketch under a digest of its tabs and is trimmed after a new
 * write. These steps report failure as an empty string, with a message if the caller gave a place
 * for it.
 */
#include "arduino/sketch/SketchFolder.h"
#include "core/ProgramLanguage.h"

#include "arduino/components/CircuitDocument.h"
#include "core/FileWrite.h"
#include "core/Localization.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace studio::arduino {

namespace {

// Returns an empty string so that callers can report and leave in one statement; a null error
// pointer drops the message.
QString failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return {};
}

bool isSketchNameChar(QChar c)
{
    // Only ASCII counts: QChar's own letter test would let Cyrillic through.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Derivation steps 1-4: the base name without the uniqueness suffix.
QString sketchBaseName(const QString &wanted)
{
    QString name = wanted;
    for (QChar &c : name) {
        if (!isSketchNameChar(c))
            c = QLatin1Char('_');
    }
    // Also true for an empty name, which makes at(0) below valid. "my-robot 2" becomes
    // "my_robot_2", while a name wholly in Cyrillic turns into underscores and gets the default.
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('_'); }))
        name = QStringLiteral("KelvarisSketch");
    if (name.at(0).isDigit())
        name.prepend(QLatin1String("Sketch_"));
    // Cut last, so the "Sketch_" put before a leading digit counts towards the 48 characters.
    return name.left(48);
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Matches the lowercase hex form of a SHA-256 digest, the folder name that sketchCacheDigest()
// produces.
bool isDigestName(const QString &name)
{
    if (name.size() != 64)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

} // namespace

QString sketchMainTab(const CircuitDocument &document, QString *error)
{
    QSet<QString> seen;
    QString mainTab;
    qint64 total = 0;
    for (auto it = document.sources.cbegin(); it != document.sources.cend(); ++it) {
        // Names are compared normalised and case-folded, so "Motor.h" and "motor.h" are refused
        // together; on a case-insensitive disk one would overwrite the other.
        const QString folded = it.key().normalized(QString::NormalizationForm_C).toCaseFolded();
        if (!isValidSourceFileName(it.key()) || seen.contains(folded))
            return failWith(error, Localization::tr("Проверь имя вкладки: ") + it.key());
        seen.insert(folded);
        if (mainTab.isEmpty() && isSketchPath(it.key()))
            mainTab = it.key();
        // Counts the UTF-8 bytes that will be written, so a Cyrillic letter counts as two.
        total += it.value().toUtf8().size();
        if (total > kSketchSourceLimit)
            return failWith(error, Localization::tr("Исходники скетча превышают 16 МБ."));
    }
    if (mainTab.isEmpty())
        return failWith(error, Localization::tr("В проекте Arduino нет основной вкладки .ino."));
    return mainTab;
}

QString sketchFolderName(const QString &wanted, const QString &mainTab, const CircuitDocument &document)
{
    const QString base = sketchBaseName(wanted);
    auto taken = [&](const QString &name) {
        const QString file = name + QLatin1String(".ino");
        for (auto it = document.sources.cbegin(); it != document.sources.cend(); ++it) {
            // The main tab is skipped because it will be renamed to this very file. With base
            // "Robot" and another tab "robot.ino", the result is "Robot_2".
            if (it.key() != mainTab && it.key().compare(file, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString name = base;
    for (int counter = 2; taken(name); ++counter)
        name = base + QLatin1Char('_') + QString::number(counter);
    return name;
}

QString writeSketchFolder(const CircuitDocument &document, const QString &mainTab, const QString &parent,
                          const QString &sketchName, QString *error)
{
    QString why;
    if (!makeFolder(parent, &why))
        return failWith(error, Localization::tr("Не удалось создать папку скетча.") + QLatin1Char(' ') + why);
    // Created inside the parent so that the final rename stays on one file system. Until then each
    // early return lets the destructor remove the half-written folder.
    QTemporaryDir temp(QDir(parent).filePath(QStringLiteral(".kelvaris-sketch-XXXXXX")));
    if (!temp.isValid())
        return failWith(error, Localization::tr("Не удалось подготовить файлы скетча.") + QLatin1Char(' ')
                                   + QDir::toNativeSeparators(parent) + QStringLiteral(": ") + temp.errorString());
    const QString mainFile = sketchName + QLatin1String(".ino");
    for (auto it = document.sources.cbegin(); it != document.sources.cend(); ++it) {
        const QString name = it.key() == mainTab ? mainFile : it.key();
        if (!writeFileInside(temp.path(), temp.filePath(name), it.value().toUtf8(), &why))
            return failWith(error, why);
    }
    const QString target = QDir(parent).filePath(sketchName);
    if (!renameSynced(temp.path(), target, nullptr))
        return failWith(error, Localization::tr("Не удалось сохранить папку скетча."));
    // The folder now lives under its final name, so the destructor has nothing left to remove.
    temp.setAutoRemove(false);
    return QDir(target).filePath(mainFile);
}

QString exportSketchFolder(const CircuitDocument &document, const QString &parent, QString *error)
{
    const QString mainTab = sketchMainTab(document, error);
    if (mainTab.isEmpty())
        return {};
    const QString derived = sketchFolderName(QFileInfo(mainTab).completeBaseName().left(42), mainTab, document);
    QString name = derived;
    const QDir dir(parent);
    // The isSymLink() test catches dangling links, for which exists() is false. Cutting to 42
    // leaves room for "_" and five digits within the 48 characters; otherwise the counter could be
    // cut off and the same name tried forever.
    for (int counter = 2; QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink(); ++counter)
        name = sketchFolderName(derived.left(42) + QLatin1Char('_') + QString::number(counter), mainTab, document);
    return writeSketchFolder(document, mainTab, parent, name, error);
}

QString sketchCacheDigest(const CircuitDocument &document)
{
    // QJsonObject keeps its keys sorted, so equal tabs give equal bytes. Names are hashed too:
    // renaming a tab leads to a new folder.
    QJsonObject tabs;
    for (auto it = document.sources.cbegin(); it != document.sources.cend(); ++it)
        tabs.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(tabs).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString cachedSketchFolder(const CircuitDocument &document, const QString &cacheRoot, QString *error)
{
    const QString mainTab = sketchMainTab(document, error);
    if (mainTab.isEmpty())
        return {};
    const QString digest = sketchCacheDigest(document);
    const QString folder = QDir(cacheRoot).filePath(digest);
    const QString name = sketchFolderName(QStringLiteral("RobotSketch"), mainTab, document);
    const QString mainFile = QDir(QDir(folder).filePath(name)).filePath(name + QLatin1String(".ino"));
    // The folder appears by a rename once all tabs are written, so finding the main file is enough
    // to reuse it.
    if (QFileInfo(mainFile).isFile())
        return mainFile;
    QString writeError;
    const QString written = writeSketchFolder(document, mainTab, folder, name, &writeError);
    if (written.isEmpty()) {
        // Another run may have put the same digest in place meanwhile; its sources are equal, so
        // its result is used and no error is set.
        if (QFileInfo(mainFile).isFile())
            return mainFile;
        return failWith(error, writeError);
    }
    trimSketchCache(cacheRoot, digest);
    return written;
}

void trimSketchCache(const QString &cacheRoot, const QString &keep, qint64 limit)
{
    struct Entry
    {
        QString path;
        QDateTime modified;
        qint64 bytes;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QFileInfoList infos = QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : infos) {
        // Folders with other names are neither counted nor deleted.
        if (!isDigestName(info.fileName()))
            continue;
        const qint64 bytes = folderBytes(info.filePath());
        total += bytes;
        // The kept folder counts towards the total but can't be removed, so the cache may stay
        // above the limit.
        if (info.fileName() != keep)
            entries.append({info.filePath(), info.lastModified(), bytes});
    }
    // Oldest first by modification time, which a cache hit doesn't renew.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.modified < b.modified; });
    for (const Entry &entry : entries) {
        if (total <= limit)
            break;
        // With a limit of 100, a kept folder of 40 and others of 50 (oldest) and 30, the total of
        // 120 falls to 70 after one removal. A folder that can't be removed stays counted, and the
        // next one is tried.
        if (QDir(entry.path).removeRecursively())
            total -= entry.bytes;
    }
}

} // namespace studio::arduino
