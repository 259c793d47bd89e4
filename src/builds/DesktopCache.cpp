/*
 * Holds the groundwork for reusing desktop builds: stable hashes of JSON and files, cache records,
 * dependency lists, folder listings and a size limit for the cache. Paths from a dependency file
 * are resolved and decoded against a base folder, since compilers may write them relative and in
 * different encodings. File hashes are remembered in a process-wide table guarded by a mutex, and
 * an entry counts only while the file's metadata is unchanged. Read errors in cache records look
 * like an absent record, while failures in writing or hashing are reported to the caller.
 */
#include "builds/DesktopCache.h"

#include "builds/BuildInputs.h"
#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>

namespace studio {

// QJsonObject keeps its keys sorted and the compact form has no optional spaces, so equal objects
// give equal hashes regardless of the order of insertion.
QByteArray jsonSha256(const QJsonObject &object)
{
    return QCryptographicHash::hash(QJsonDocument(object).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
        .toHex();
}

QJsonObject readCacheJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool writeCacheJson(const QString &path, const QJsonObject &object, QString &error)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QString why;
    if (!writeFileAtomically(path, bytes, &why)) {
        error = Localization::tr("Не удалось сохранить кэш 2D: %1").arg(why);
        return false;
    }
    return true;
}

// Works on the text alone and doesn't need the file to exist: "../lib/a.o" with base "/b/out"
// becomes "/b/lib/a.o". An absolute path ignores the base.
QString resolvePath(const QString &path, const QString &baseFolder)
{
    const QString p = QDir::fromNativeSeparators(path);
    const QString base = QDir::fromNativeSeparators(baseFolder);
    return QDir::cleanPath(QDir::isAbsolutePath(p) ? p : QDir(base).absoluteFilePath(p));
}

// The encoding is chosen by which reading names an existing file, UTF-8 first. If neither exists,
// a replacement character shows that the bytes weren't valid UTF-8, and the local reading is
// returned.
QString decodeDependencyPath(const QByteArray &bytes, const QString &baseFolder)
{
    const QString utf8 = QString::fromUtf8(bytes);
    if (QFileInfo::exists(resolvePath(utf8, baseFolder)))
        return utf8;
    const QString local = QString::fromLocal8Bit(bytes);
    if (QFileInfo::exists(resolvePath(local, baseFolder)))
        return local;
    return utf8.contains(QChar(0xFFFD)) ? local : utf8;
}

// Reads the prerequisites of a make rule: "a.o: a.cpp \" continued by "b.h" gives a.cpp and b.h.
// Text without a colon gives an empty list. Names come back as written, not resolved, and in order
// of first appearance.
QStringList parseDepfile(const QByteArray &input, const QString &baseFolder)
{
    QByteArray text = input;
    text.replace("\\\r\n", " ");
    text.replace("\\\n", " ");
    const int colon = text.indexOf(':');
    if (colon < 0)
        return {};
    QStringList result;
    QByteArray token;
    // Runs of blanks produce empty tokens, which are ignored here.
    auto flush = [&] {
        if (token.isEmpty())
            return;
        const QString path = decodeDependencyPath(token, baseFolder);
        if (!result.contains(path))
            result.append(path);
        token.clear();
    };
    for (int i = colon + 1; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text.at(i + 1);
            if (n == ' ' || n == '\t' || n == '#' || n == '\\' || n == ':') {
                token.append(n);
                ++i;
                continue;
            }
        }
        // Make writes a dollar sign in a name as two, so the pair becomes one.
        if (c == '$' && i + 1 < text.size() && text.at(i + 1) == '$') {
            token.append('$');
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            flush();
            continue;
        }
        token.append(c);
    }
    // The last name may end with the text instead of a blank and would be lost without this call.
    flush();
    return result;
}

// The case of the suffix doesn't matter, so "A.HPP" counts. A name without a dot, such as the
// standard header "vector", does not.
bool isHeaderFile(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QStringList suffixes = {"h", "hh", "hpp", "hxx", "inc", "inl", "in", "xbm"};
    return suffixes.contains(fileName.mid(dot + 1).toLower());
}

// Records names only, not sizes or times, so two inventories differ when an entry is added,
// removed or renamed. A missing folder is kept with exists set to false, which makes its later
// creation visible. Sorting by name lets inventories be compared directly.
QJsonObject directoryInventory(const QStringList &folders)
{
    QJsonObject inventory;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString path = QFileInfo(folder).absoluteFilePath();
        const QDir dir(path);
        QJsonArray names;
        const bool exists = dir.exists();
        if (exists) {
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : entries)
                names.append(name);
        }
        inventory.insert(path, QJsonObject{{QStringLiteral("exists"), exists}, {QStringLiteral("names"), names}});
    }
    return inventory;
}

namespace {

// The hash is valid only for a file whose metadata still gives the same key.
struct MemoEntry
{
    QString key;
    QByteArray hash;
};

QMutex memoMutex;

QHash<QString, MemoEntry> &fileMemo()
{
    static QHash<QString, MemoEntry> memo;
    return memo;
}

// The canonical path is included so that a link pointed at another file gives a new key. Times the
// file system can't supply become -1.
QString metadataKey(const QFileInfo &info)
{
    auto ms = [](const QDateTime &t) { return QString::number(t.isValid() ? t.toMSecsSinceEpoch() : -1); };
    return info.canonicalFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
           + ms(info.lastModified()) + QLatin1Char('|') + ms(info.metadataChangeTime()) + QLatin1Char('|')
           + ms(info.birthTime());
}

} // namespace

bool cachedFileSha256(const QString &path, bool force, QByteArray &sha256, QString &error)
{
    const QFileInfo info(path);
    const QDateTime changed = info.metadataChangeTime();
    // A file changed within the last second may change again without its timestamps showing it, so
    // its remembered hash isn't used yet. The same holds when the change time is unknown.
    const bool stable = !force && changed.isValid() && changed.msecsTo(QDateTime::currentDateTimeUtc()) > 1000;
    // The key is taken before the file is read. If the file changes during hashing, the stored key
    // is already outdated and the next call reads it again.
    const QString key = metadataKey(info);
    {
        // The lock is released before hashing, so a large file doesn't hold up other threads. Two
        // threads may then hash the same file, and the later result replaces the earlier one.
        QMutexLocker lock(&memoMutex);
        const auto it = fileMemo().constFind(path);
        if (stable && it != fileMemo().constEnd() && it->key == key) {
            sha256 = it->hash;
            return true;
        }
    }
    if (!buildFileSha256(path, sha256, error))
        return false;
    QMutexLocker lock(&memoMutex);
    fileMemo().insert(path, {key, sha256});
    return true;
}

// Removes direct children of the folder as whole units, oldest first, until the total fits. With a
// limit of 100 and sizes 50, 40 and 30 from old to new, the total is 120, and removing the first
// leaves 70.
void pruneCacheFolder(const QString &folder, qint64 limitBytes)
{
    struct Entry
    {
        QString path;
        qint64 size = 0;
        QDateTime time;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &child : children) {
        Entry e{child.absoluteFilePath(), 0, child.lastModified()};
        if (child.isDir()) {
            QDirIterator it(e.path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                e.size += it.fileInfo().size();
                // A folder is as recent as its newest file, since rewriting a file deep inside
                // need not change the folder's own time.
                e.time = std::max(e.time, it.fileInfo().lastModified());
            }
        } else {
            e.size = child.size();
        }
        total += e.size;
        entries.append(e);
    }
    if (total <= limitBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.time < b.time; });
    for (const Entry &e : entries) {
        if (total <= limitBytes)
            break;
        // A child that can't be removed still counts towards the total, so the loop goes on to the
        // next oldest.
        if (removeBuildPath(e.path))
            total -= e.size;
    }
}

QString userBuildCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

} // namespace studio
