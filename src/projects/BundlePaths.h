#pragma once
// Path rules of project files and archive entries. isSafeRelativePath is the
// one test for a project-relative path taken from a document or a user; the
// archive applies the stricter isValidBundlePath to its entries and compares
// them by bundlePathKey (NFC, then full case folding).

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

namespace studio {

bool isSafeRelativePath(const QString &path);
bool isValidBundlePath(const QString &path);
bool isReservedDeviceName(const QString &component);
QString bundlePathKey(const QString &path);

// Every path valid, none twice (by key), none also a folder of another.
bool checkBundlePaths(const QStringList &paths, QString *error);
// Every file the project description refers to is among the paths.
bool checkBundleManifest(const QJsonObject &project, const QStringList &paths, QString *error);
// Neither the path nor any folder above it is a symbolic link.
bool checkNoSymlinks(const QString &path, QString *error);

bool isBundledFileReference(const QSet<QString> &paths, const QJsonValue &value, bool allowEmpty);
bool isInsideFolder(const QString &folder, const QString &path);

} // namespace studio
