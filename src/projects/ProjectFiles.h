#pragma once
// The small file functions of the project layer: atomic writes (FileWrite.h)
// that never follow a symbolic link, bounded JSON object reads, the
// comparable form of a path, the program paths a folder manifest names, file
// digests, the embeddable-program rule and the rename of program references.

#include "core/FileWrite.h" // writeFileAtomically, writeFileInside, copyFileInside …

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace studio {

// The largest JSON document read whole (a project description or manifest).
constexpr qint64 kMaxJsonDocumentBytes = 256LL * 1024 * 1024;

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
