#pragma once
// Small helpers of the project commands that need no window.

#include <QString>
#include <QStringList>

namespace studio {

// The list with path first, its other occurrences removed, at most max entries.
QStringList withRecentFirst(QStringList list, const QString &path, int max = 10);
// A new private working folder under the application's local data folder.
QString createWorkspaceDirectory();
// Whether the path names a single-file bundle by its suffix.
bool isBundlePath(const QString &path);

} // namespace studio
