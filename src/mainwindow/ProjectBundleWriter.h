#pragma once
// Packs a project into a staging folder under bundle paths and rewrites its
// description record to name them; the archive of src/projects then writes
// the single file. No window needed: the inputs are the project state.

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace studio {

struct BundleInputs
{
    QString projectFolder;
    QString entryProgramPath;
    QMap<int, QString> programPaths;
    QMap<int, QString> blockFiles;
    QMap<int, QString> sourceRoots;
    QStringList projectFiles;
    QStringList sourceScopeFolders;
    QStringList assetFiles;
    QMap<QString, QMap<int, QString>> modePrograms; // field mode -> robot -> program file
    QList<int> pythonRobots;                        // robots whose default language is Python
    QString runtimeFolder;                          // headers from here are cut to their names
    QJsonObject record;                             // the description record to rewrite
    // Content of a circuit project as the open workspace holds it; empty for the file's bytes.
    std::function<QByteArray(const QString &normalizedPath)> circuitContent;
};

// Limits of one bundle.
constexpr qint64 kBundleMaxFileBytes = 128LL * 1024 * 1024;
constexpr qint64 kBundleMaxTotalBytes = 512LL * 1024 * 1024;
constexpr int kBundleMaxFiles = 4096;

// Writes the bundle at path; false with one text in error.
bool writeProjectBundleFile(const QString &path, const BundleInputs &inputs, QString *error);

} // namespace studio
