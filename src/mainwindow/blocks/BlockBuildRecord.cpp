/*
 * Derives SHA-256 keys from what a block program is built from, and keeps one small JSON record
 * per program file that ties such a key to the digest of the generated text. The writer stores key
 * and digest as hex; the reader hashes the program file again and returns that digest only when
 * version, key, path and digest agree. An empty byte array means "no answer" all the way through:
 * one unreadable compiler file empties the fingerprint, this empties the combined key, and an
 * empty key makes both reader and writer return at once.
 */
#include "mainwindow/blocks/BlockBuildRecord.h"

#include "projects/ProjectFiles.h"
#include "core/FileWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace studio {

namespace {

// Upper bound for one read. A longer record is cut here, and JSON cut short parses to an empty
// object, whose version reads as 0 and is refused.
constexpr qint64 kMaxRecordBytes = 4096;

} // namespace

QByteArray blockBuildKey(const QString &absoluteFile, const QJsonObject &document, const QJsonObject &robot)
{
    const QJsonObject input{{QStringLiteral("file"), absoluteFile},
                            {QStringLiteral("project"), document},
                            {QStringLiteral("robot"), robot}};
    return QCryptographicHash::hash(QJsonDocument(input).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
}

QByteArray blocksCompilerFingerprint(const QString &applicationVersion, const QString &editorDirectory)
{
    if (editorDirectory.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(applicationVersion.toUtf8());
    static const char *const files[] = {
        "diagram.html",   "ev3-diagram.js", "ev3-diagram-generator.js", "ev3-diagram-expressions.js",
        "ev3-catalog.js", "ev3-blocks.js"};
    for (const char *name : files) {
        const QByteArray digest = fileSha256(QDir(editorDirectory).filePath(QString::fromLatin1(name)));
        if (digest.isEmpty())
            return {};
        // Each digest has the same length, so the joined input is unambiguous. The order of the
        // list is part of the result: moving a name changes every fingerprint.
        hash.addData(digest);
    }
    return hash.result();
}

QByteArray combinedBuildKey(const QByteArray &key, const QByteArray &fingerprint)
{
    if (fingerprint.isEmpty())
        return {};
    return QCryptographicHash::hash(key + fingerprint, QCryptographicHash::Sha256);
}

QString blockBuildRecordPath(const QString &programPath)
{
    // Records live in the user's own cache, keyed by the program's path: a
    // record that came with a project folder vouches for nothing.
    const QFileInfo info(programPath);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty while the file does not exist, hence the fallback. For an
    // existing file, a link and its target lead to the same record name.
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    const QByteArray name = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/block-builds/")
           + QString::fromLatin1(name) + QStringLiteral(".json");
}

QByteArray readBlockBuildRecord(const QString &programPath, const QByteArray &key)
{
    if (key.isEmpty())
        return {};
    QFile file(blockBuildRecordPath(programPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject record = QJsonDocument::fromJson(file.read(kMaxRecordBytes)).object();
    if (record.value(QStringLiteral("version")).toInt() != 1
        || record.value(QStringLiteral("key")).toString().toLatin1() != key.toHex()
        || record.value(QStringLiteral("program")).toString() != QFileInfo(programPath).absoluteFilePath())
        return {};
    // Hashes the file as it is now, so a program edited after the build no longer matches its
    // record.
    const QByteArray digest = fileSha256(programPath);
    if (digest.isEmpty() || digest.toHex() != record.value(QStringLiteral("sourceSha256")).toString().toLatin1())
        return {};
    return digest;
}

void writeBlockBuildRecord(const QString &programPath, const QByteArray &key, const QByteArray &outputHash)
{
    if (key.isEmpty())
        return;
    const QJsonObject record{{QStringLiteral("version"), 1},
                             {QStringLiteral("key"), QString::fromLatin1(key.toHex())},
                             {QStringLiteral("program"), QFileInfo(programPath).absoluteFilePath()},
                             {QStringLiteral("sourceSha256"), QString::fromLatin1(outputHash.toHex())}};
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QString recordPath = blockBuildRecordPath(programPath);
    // A record that could not be written only means the next build runs in full.
    writeFileAtomically(recordPath, bytes, nullptr);
}

} // namespace studio
