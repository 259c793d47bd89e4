/*
 * Hashes the files a firmware build was made from and later tells whether they still match a
 * stored record. usedLibrariesFromCli and collectBuildDependencies take the measurements;
 * buildContextStillValid hands the stored ones to librariesUnchanged and dependenciesUnchanged,
 * which hash the disk again. Failure travels as an empty value: an unreadable file gives an empty
 * hash, and the function collecting hashes then gives up whole instead of returning a partial
 * list.
 */
#include "Fingerprints.h"
#include "core/FileWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace studio::arduino {

namespace {

constexpr qint64 maxPropertiesSize = 1048576;
constexpr qint64 maxDependencyFileSize = 1048576;
constexpr int maxDependencyFiles = 2000;
constexpr int maxDependencyPaths = 5000;

// On failure the hash may already hold part of the file, so the caller has to drop it, as
// fileSha256 and libraryFingerprint do.
bool addFile(QCryptographicHash &hash, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return hash.addData(&f) && f.error() == QFileDevice::NoError;
}

// Every file under the folder at any depth, hidden ones included, without
// following links to folders.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

QString relative(const QString &folder, const QString &path)
{
    return QDir(folder).relativeFilePath(path);
}

} // namespace

QString fileSha256(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!addFile(hash, path))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool fileMatchesSha256(const QString &path, const QJsonValue &recorded)
{
    // A recorded value that is not a string reads as empty text. Without the empty test it would
    // equal the empty hash of an unreadable file and pass.
    const QString text = recorded.toString();
    return !text.isEmpty() && text == fileSha256(path);
}

QJsonObject sketchSourceHashes(const QString &sketchFolder)
{
    QJsonObject map;
    for (const QString &path : filesUnder(sketchFolder)) {
        const QString rel = relative(sketchFolder, path);
        // Keeps "a.ino" and "src/util/b.cpp" but skips "data/c.txt".
        if (rel.contains(QLatin1Char('/')) && !rel.startsWith(QLatin1String("src/")))
            continue;
        const QString hash = fileSha256(path);
        if (hash.isEmpty())
            return {};
        map.insert(rel, hash);
    }
    return map;
}

QMap<QString, QString> readLibraryProperties(const QString &libraryFolder)
{
    QMap<QString, QString> out;
    QFile f(QDir(libraryFolder).filePath(QStringLiteral("library.properties")));
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxPropertiesSize)
        return out;
    // Asking for one byte over the limit exposes a file that grew after the size test.
    const QByteArray bytes = f.read(maxPropertiesSize + 1);
    if (bytes.size() > maxPropertiesSize)
        return out;
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '='
        // (-1) or with nothing before it (0) are skipped; a repeated key keeps its last value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

// Covers relative names as well as contents, so renaming a file changes the result but moving the
// whole folder does not. Empty when there are no files or one cannot be read.
QString libraryFingerprint(const QString &libraryFolder)
{
    QStringList relatives;
    for (const QString &path : filesUnder(libraryFolder))
        relatives << relative(libraryFolder, path);
    if (relatives.isEmpty())
        return {};
    // The directory iterator promises no order, and another order would give another hash.
    std::sort(relatives.begin(), relatives.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QDir dir(libraryFolder);
    for (const QString &rel : relatives) {
        hash.addData(rel.toUtf8());
        // Zero bytes mark where name and content end. Without them a file "a" holding "bc" and a
        // file "ab" holding "c" would both feed "abc" to the hash.
        hash.addData(QByteArrayView("\0", 1));
        if (!addFile(hash, dir.filePath(rel)))
            return {};
        hash.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// An empty array passes: a build without libraries has none that could change.
bool librariesUnchanged(const QJsonArray &entries)
{
    for (const QJsonValue v : entries) {
        const QJsonObject entry = v.toObject();
        const QString fingerprint = entry.value(QStringLiteral("fingerprint")).toString();
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (fingerprint.isEmpty())
            return false;
        if (readLibraryProperties(path).value(QStringLiteral("version"))
            != entry.value(QStringLiteral("version")).toString())
            return false;
        if (libraryFingerprint(path) != fingerprint)
            return false;
    }
    return true;
}

QStringList parseDependencyRule(const QString &input)
{
    QString text = input;
    // Continued lines are joined first, or the cut at the first newline would lose the rest of the
    // rule.
    text.replace(QStringLiteral("\\\r\n"), QStringLiteral(" "));
    text.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    // White space must follow the colon, so the one in "C:/x.o" is not taken for the end of the
    // target.
    static const QRegularExpression colon(QStringLiteral(":\\s"));
    const QRegularExpressionMatch m = colon.match(text);
    if (!m.hasMatch())
        return {};
    QStringList out;
    QString token;
    for (qsizetype i = m.capturedStart() + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            if (!token.isEmpty())
                out << token;
            token.clear();
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                   && (text.at(i + 1).isSpace() || text.at(i + 1) == QLatin1Char('#')
                       || text.at(i + 1) == QLatin1Char(':'))) {
            token += text.at(++i);
        } else if (c == QLatin1Char('$') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('$')) {
            token += QLatin1Char('$');
            ++i;
        } else {
            token += c;
        }
    }
    if (!token.isEmpty())
        out << token;
    return out;
}

QJsonObject collectBuildDependencies(const QString &buildFolder, const QString &sketchFolder)
{
    // The closing slash keeps "/tmp/build2/x.h" from counting as inside "/tmp/build".
    const QString buildPrefix = QDir::cleanPath(buildFolder) + QLatin1Char('/');
    const QString sketchPrefix = QDir::cleanPath(sketchFolder) + QLatin1Char('/');
    QSet<QString> paths;
    int counted = 0;
    QDirIterator it(buildFolder, {QStringLiteral("*.d")}, QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".libsdetect.d")))
            continue;
        if (++counted > maxDependencyFiles)
            return {};
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || f.size() > maxDependencyFileSize)
            return {};
        const QByteArray bytes = f.read(maxDependencyFileSize + 1);
        if (bytes.size() > maxDependencyFileSize)
            return {};
        const QStringList list = parseDependencyRule(QString::fromUtf8(bytes));
        if (list.isEmpty())
            return {};
        for (const QString &raw : list) {
            const QString path = QDir::cleanPath(QDir::fromNativeSeparators(raw));
            // A relative path would depend on the working directory at the time of the later
            // check.
            if (QDir::isRelativePath(path))
                return {};
            if (path.startsWith(buildPrefix))
                continue;
            if (path.startsWith(sketchPrefix)) {
                // sketchSourceHashes covers these files. A header elsewhere in the sketch, such as
                // "lib/x.h", is recorded here instead.
                const QString rest = path.mid(sketchPrefix.size());
                if (!rest.contains(QLatin1Char('/')) || rest.startsWith(QLatin1String("src/")))
                    continue;
            }
            paths.insert(path);
            if (paths.size() > maxDependencyPaths)
                return {};
        }
    }
    QJsonObject map;
    for (const QString &path : paths) {
        const QString hash = fileSha256(path);
        if (hash.isEmpty())
            return {};
        map.insert(path, hash);
    }
    return map;
}

bool dependenciesUnchanged(const QJsonObject &dependencies)
{
    // Empty is also what collectBuildDependencies returns on failure, so it cannot count as
    // unchanged.
    if (dependencies.isEmpty())
        return false;
    for (auto it = dependencies.begin(); it != dependencies.end(); ++it)
        if (!fileMatchesSha256(it.key(), it.value()))
            return false;
    return true;
}

// *ok tells a build without libraries from a failure, since both return an empty array.
QJsonArray usedLibrariesFromCli(const QJsonArray &used, bool *ok)
{
    QJsonArray out;
    *ok = false;
    for (const QJsonValue v : used) {
        const QJsonObject element = v.toObject();
        const QString dir = element.value(QStringLiteral("install_dir")).toString();
        if (dir.isEmpty() || QDir::isRelativePath(dir) || !QFileInfo(dir).isDir())
            return {};
        const QMap<QString, QString> props = readLibraryProperties(dir);
        if (props.value(QStringLiteral("name")) != element.value(QStringLiteral("name")).toString()
            || props.value(QStringLiteral("version")) != element.value(QStringLiteral("version")).toString())
            return {};
        const QString fingerprint = libraryFingerprint(dir);
        if (fingerprint.isEmpty())
            return {};
        out.append(QJsonObject{{QStringLiteral("path"), dir},
                               {QStringLiteral("version"), props.value(QStringLiteral("version"))},
                               {QStringLiteral("fingerprint"), fingerprint}});
    }
    *ok = true;
    return out;
}

bool buildContextStillValid(const QJsonObject &record, const QString &context)
{
    // A record without compileContext reads as empty text, which would match an empty context.
    if (context.isEmpty())
        return false;
    if (record.value(QStringLiteral("compileContext")).toString() != context)
        return false;
    const QJsonValue used = record.value(QStringLiteral("usedLibraries"));
    // A record lacking the list fails, while an empty list passes. Checks run from cheap to
    // costly: text, libraries, then dependencies.
    if (!used.isArray() || !librariesUnchanged(used.toArray()))
        return false;
    return dependenciesUnchanged(record.value(QStringLiteral("dependencies")).toObject());
}

bool writeJsonFile(const QString &path, const QJsonObject &object, QString *error)
{
    return writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), error, false);
}

} // namespace studio::arduino
