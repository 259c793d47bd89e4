#pragma once

// Files, digests and tools of a build folder: the input fingerprint of the
// EV3 CMake build, CMake and Ninja lookup, cache values, runtime sources.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace studio {

// Lower-case hex SHA-256 of the file's bytes.
bool buildFileSha256(const QString &path, QByteArray &sha256, QString &error);

// "CMakeLists.txt" or one of the source, header and script suffixes.
bool isBuildInputFile(const QString &relativePath);

// The fingerprint of the runtime folder's build sources and of the tools.
bool collectBuildInputs(const QString &runtimeDirectory, const QStringList &tools, const QString &manifestSha256,
                        const QProcessEnvironment &environment, const QHash<QString, QString> &knownDigests,
                        QJsonObject &inputs, QString &error);

// Writes "studio-build-inputs.json"; a changed fingerprint first removes the
// folder's CMake and Ninja state (cmakeStateRemoved when there was one).
bool storeBuildInputs(const QString &buildFolder, const QJsonObject &inputs, bool &cmakeStateRemoved, QString &error);

// True when nothing is left at the path.
bool removeBuildPath(const QString &path);

struct BuildToolContext
{
    bool packaged = false;
    QJsonObject manifestSection;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// "cmake" or "ninja": the manifest's, the setting's, or the first found.
QString findBuildTool(const BuildToolContext &context, const QString &program, const QString &settingsKey);

// The value of NAME:TYPE=VALUE in a CMakeCache.txt text, trimmed.
QString cmakeCacheValue(const QString &cacheText, const QString &name);

// runtime.cpp, launcher.cpp, then the optional runtime sources that exist.
QStringList runtimeSources(const QString &runtimeDirectory);

// The folders of a PATH-like value (':' separated, empty parts dropped).
QStringList searchPathFolders(const QString &value);

// The first executable of the name in the folders.
QString findInFolders(const QString &name, const QStringList &folders);

} // namespace studio
