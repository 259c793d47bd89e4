#pragma once
// Which files and folders a recent project takes with it to the trash.

#include <QString>
#include <QStringList>

namespace studio {

// The suffix, lower-cased, is "kelvaris", "ev3project" or "qlproject".
bool isProjectFile(const QString &path);
// The folder of a folder-project manifest that holds no other project and
// may go to the trash whole; empty otherwise. The root, the home folder, the
// standard user folders (Documents, Desktop, Downloads) and linked folders
// never qualify.
QString findFolderProject(const QString &manifestPath);
// The canonical path when the file exists, else the cleaned absolute path.
QString normalizedPath(const QString &path);

// What the trash check refuses, in the order it tests.
enum class TrashRefusal { None, Unavailable, ProjectOpen, ProjectParked, FilesOpen };

struct TrashCheckInput
{
    QString file;            // absolute path of the card
    QString key;             // its normalized path when the command began
    QString folder;          // the folder project when the command began, else empty
    QStringList openProject; // project file, standalone program, current program, active key
    QStringList parked;      // keys of the parked projects
    QStringList tabs;        // the "path" of every editor tab
};
TrashRefusal checkTrash(const TrashCheckInput &input);
QString trashRefusalText(TrashRefusal refusal);

} // namespace studio
