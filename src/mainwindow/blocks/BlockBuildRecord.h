#pragma once
// What a block program's build was made from, so an unchanged flowchart is
// not compiled again: build keys, the compiler fingerprint and the record
// of each generated program in the user's cache.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace studio {

struct BlockBuildEntry
{
    QByteArray key;        // SHA-256, may be empty
    QByteArray outputHash; // SHA-256 of the generated text
};

// SHA-256 of {"file", "project", "robot"} as compact JSON with sorted keys.
QByteArray blockBuildKey(const QString &absoluteFile, const QJsonObject &document, const QJsonObject &robot);
// SHA-256 of the version and the blocks compiler's files; empty when any is missing.
QByteArray blocksCompilerFingerprint(const QString &applicationVersion, const QString &editorDirectory);
// Empty without a fingerprint, else SHA-256 of key + fingerprint.
QByteArray combinedBuildKey(const QByteArray &key, const QByteArray &fingerprint);

// The record of a program: in the user's cache folder, named by the digest
// of the program's canonical (or absolute) path.
QString blockBuildRecordPath(const QString &programPath);
// The program file's digest when the record still vouches for it, else empty.
QByteArray readBlockBuildRecord(const QString &programPath, const QByteArray &key);
void writeBlockBuildRecord(const QString &programPath, const QByteArray &key, const QByteArray &outputHash);

} // namespace studio
