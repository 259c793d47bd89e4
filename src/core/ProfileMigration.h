#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QSettings;

namespace studio {

// Brings an earlier edition's folders and settings into the current profile.
// Runs once: after a run without problems, later calls return at once.
// Returns the problem list (paths that could not be moved, settings files with
// errors, the lock folder, or "AppLocalDataLocation"); empty means success.
QStringList migrateProfile();

// Ordered (old path, new path) pairs; the longest old path is tried first once sorted.
using MigrationMapping = QList<QPair<QString, QString>>;

// What one run carries between its moves.
struct MigrationContext
{
    QStringList *problems = nullptr;
    QSettings *settings = nullptr;
    MigrationMapping *mapping = nullptr;
};

// The path moved into its new folder, or the path unchanged.
QString mapMigratedPath(const QString &path, const MigrationMapping &mapping);

// Moves or merges one folder; true when everything in it arrived (or it did not exist).
bool migrateFolderTree(const QString &source, const QString &target, QSettings &settings, MigrationMapping &mapping,
                       QStringList &problems);

// Records the move in the settings, then renames; true when the move was made.
bool recordMigratedPath(const QString &source, const QString &target, const MigrationContext &context);

// Scales the 5000 ms lock wait so tests never wait in real time.
void setMigrationWaitScaleForTests(double scale);

} // namespace studio
