#pragma once
// The small file functions of the project layer: atomic writes (FileWrite.h)
// that never follow a symbolic link, bounded JSON object reads, the
// comparable form of a path, the program paths a folder manifest names, file
// digests, the embeddable-program rule and the rename of program references.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace studio {

// The largest JSON document read whole (a project description or manifest).
constexpr qint64 kMaxJsonDocumentBytes = 256LL * 1024 * 1024;

// Creates the missing folders of path, then replaces the file (replaceFile).
// A target that is a symbolic link, or a link among the folders it makes, is
// refused; the old file stays on every failure, and the text names the file
// and the system's reason.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
// As writeFileAtomically for a path inside root (the project or build
// folder): no component below root may be a symbolic link.
bool writeFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error);
// writeFileInside for a scratch file that lives only as long as the call
// making it (a staging folder removed on return): every write is checked,
// nothing is synced to the disk.
bool writeScratchFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error);
// writeFileInside with the project folder as root when path lies in it,
// else writeFileAtomically. With makeFolders false a missing folder fails
// the write instead of being made.
bool writeFileInProject(const QString &projectFolder, const QString &path, const QByteArray &bytes, QString *error,
                        bool makeFolders = true);
// Copies the file from into to (inside root) the same way, read in pieces.
bool copyFileInside(const QString &root, const QString &from, const QString &to, QString *error);

// Reads a JSON object file of at most maxBytes; the refusals name the file.
bool readJsonObjectFile(const QString &path, QJsonObject *object, QString *error,
                        qint64 maxBytes = kMaxJsonDocumentBytes);

// The canonical path when the file exists, else the cleaned absolute path.
QString comparablePath(const QString &path);

// Every string of "files" (empty ones too), then the non-empty "file" and
// "blockFile" of each "programs" entry, then of each robot bank's programs.
QStringList manifestProgramPaths(const QJsonObject &manifest);

// 32-byte SHA-256 of the file; empty when it cannot be read.
QByteArray fileSha256(const QString &path);

// Whether a project-relative path may be embedded in a manifest as a program.
bool isEmbeddablePath(const QString &path);

// Rewrites "reference" / "programReference" objects whose "path" is oldPath.
QJsonValue renameProgramReferences(const QJsonValue &value, const QString &oldPath, const QString &newPath);

// The path resolved under folder when it is a safe relative path, else empty.
QString resolveProjectPath(const QString &folder, const QString &relative);

} // namespace studio

namespace studio {

// Settings key of a program's memory cells: "programMemory/" and the SHA-256
// of its canonical (or absolute) path.
QString programMemoryKey(const QString &path);
// Cells 1..156 with finite, non-zero values of at most 1e9; keys as decimals.
QJsonObject normalizedMemoryCells(const QJsonObject &cells);

} // namespace studio
