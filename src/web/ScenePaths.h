#pragma once

#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>

namespace studio {

// What a saving walk over the 3D project state carries: the page's
// temporary folder (canonical) and the files to copy into the project,
// by their path relative to the project folder.
struct SnapshotCollector
{
    QString scratchFolder;
    QMap<QString, QString> *copies = nullptr;
};

// Program paths under "reference" and "programReference" objects made
// relative to the folder (relative true) or resolved against it; paths
// outside the folder keep their form and "robotAssets" is never entered.
QJsonValue rewriteProjectPaths(const QJsonValue &value, const QString &folder, bool relative, bool isReference,
                               SnapshotCollector *collector);

// A regular file of the temporary folder under a "scene-" path becomes
// "programs/3d/<path>", recorded in the collector; otherwise empty.
QString snapshotReference(SnapshotCollector &collector, const QString &path);

// Every non-empty "glbRef" outside "robotAssets".
void collectGlbReferences(const QJsonValue &value, QSet<QString> &references);

// Two paths of one program file: the same file when both exist, else the
// same cleaned absolute path (two missing files are not one file).
bool sameProgramFile(const QString &a, const QString &b);

} // namespace studio
