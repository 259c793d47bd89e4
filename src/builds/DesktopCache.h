#pragma once

// Content-hash helpers of the desktop build: JSON records, dependency
// files, paths, folder inventories, the process-wide tool hash memo and the
// size cap of the per-user caches.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio {

// SHA-256 (lower-case hex) of the compact JSON text of the object.
QByteArray jsonSha256(const QJsonObject &object);

// The JSON object in the file, or an empty object.
QJsonObject readCacheJson(const QString &path);

// Writes the compact JSON text through the one writer (core/FileWrite.h).
bool writeCacheJson(const QString &path, const QJsonObject &object, QString &error);

// The path with '/' separators, absolute against the base folder, cleaned.
QString resolvePath(const QString &path, const QString &baseFolder);

// A dependency path as the compiler wrote it, decoded so it names a file.
QString decodeDependencyPath(const QByteArray &bytes, const QString &baseFolder);

// The prerequisites of a Make-style dependency file.
QStringList parseDepfile(const QByteArray &bytes, const QString &baseFolder);

// The name ends in a header suffix (h, hh, hpp, hxx, inc, inl, in, xbm).
bool isHeaderFile(const QString &fileName);

// For each folder: {exists, names} of its entries.
QJsonObject directoryInventory(const QStringList &folders);

// The file's hash from a process-wide memo keyed by its metadata; files
// changed in the last second, and forced reads, are hashed again.
bool cachedFileSha256(const QString &path, bool force, QByteArray &sha256, QString &error);

// Drops the oldest entries of the cache folder (its direct subfolders and
// files) until it holds at most limitBytes.
void pruneCacheFolder(const QString &folder, qint64 limitBytes);

// The per-user cache folder of builds (desktop objects, compiler lookups).
QString userBuildCacheFolder();

} // namespace studio
