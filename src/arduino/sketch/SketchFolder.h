// Sketch folders from a circuit project's source tabs: validation, naming,
// the atomic writer (temporary folder + one rename), export under a free name
// and the content-addressed cache.
#pragma once

#include <QString>

namespace studio::arduino {

struct CircuitDocument;

inline constexpr qint64 kSketchSourceLimit = 16 * 1024 * 1024;
inline constexpr qint64 kSketchCacheLimit = 512LL * 1024 * 1024;

// The first tab (in map order) ending in ".ino", after checking every tab's
// name and the 16 MiB total; empty with *error set on failure.
QString sketchMainTab(const CircuitDocument &document, QString *error = nullptr);

// A sketch name from a wanted name: ASCII letters, digits and "_", no leading
// digit, 48 characters, made unique against the other tabs' ".ino" names.
QString sketchFolderName(const QString &wanted, const QString &mainTab, const CircuitDocument &document);

// Writes parent/<sketchName>/<sketchName>.ino and the other tabs; returns the
// main file's path, or empty with *error set (the parent stays as it was).
QString writeSketchFolder(const CircuitDocument &document, const QString &mainTab, const QString &parent,
                          const QString &sketchName, QString *error = nullptr);

// Writes the sketch into parent under a name no entry there has yet.
QString exportSketchFolder(const CircuitDocument &document, const QString &parent, QString *error = nullptr);

// The main file of the document's folder in the cache (named by the SHA-256 of
// its tabs), written on first use; a lost race takes the winner's folder.
// A new folder trims the cache to kSketchCacheLimit, oldest first.
QString cachedSketchFolder(const CircuitDocument &document, const QString &cacheRoot, QString *error = nullptr);

// The cache folder name (64 lower-case hex digits) of a document's tabs.
QString sketchCacheDigest(const CircuitDocument &document);

// Drops the oldest digest folders of cacheRoot until the rest take at most
// limit bytes; the folder named keep is never dropped.
void trimSketchCache(const QString &cacheRoot, const QString &keep, qint64 limit = kSketchCacheLimit);

} // namespace studio::arduino
