#pragma once

// The recent-projects lists of the settings (projects/recent and
// projects/recentControllers).

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace studio {

// Empty stays empty; else the canonical path, or the absolute path of a file
// that does not exist.
QString canonicalOrAbsolutePath(const QString &path);

// projects/recent in its order: existing project, circuit and schematic
// files, and other files recorded as "ARDUINO"; at most six.
QStringList recentProjectFiles();

struct RecentProjectKind
{
    QString key;   // "ev3", "t2", "arduino", "schematic", "water" … or empty
    QString label; // "LEGO EV3 / LEGO SPIKE" …
};
RecentProjectKind describeRecentProject(const QString &file, const QVariantMap &recentControllers);

// Records a circuit-workspace file first in projects/recent (every entry of
// the same canonical file dropped, ten kept) and, unless it is a .kvcircuit
// file, as "ARDUINO" in projects/recentControllers. Drafts and files under
// robotSketchLinks are not recorded; returns whether the file was.
bool recordRecentCircuitFile(const QString &path, const QString &robotSketchLinks);

} // namespace studio
