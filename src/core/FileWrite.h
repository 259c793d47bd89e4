#pragma once
// The one way the studio replaces a file: a temporary file beside the
// target, every write and the fsync checked, then one rename. Folders are
// walked with O_NOFOLLOW from a root (or from the nearest existing folder),
// so no write follows a symbolic link below it. On failure the temporary
// file and the folders made are removed and the old file stays as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace studio {

// Feeds the content: calls write(bytes, size) until done; false stops it.
// It returns false itself when it could not produce the content (its own
// text in error); a failed write is reported by the writer.
using FileContentWriter = std::function<bool(const std::function<bool(const char *, qint64)> &write, QString *error)>;

struct FileWriteResult
{
    bool ok = false;
    int osError = 0;            // errno of the failed call, 0 when none
    QString error;              // names the file (or folder) and the system's reason
    QStringList createdFolders; // folders this write made, outermost first
};

// A written and synced temporary file that waits for its rename, so that a
// save of several files changes none of them until all are written. Going
// out of scope without commit() removes it.
class PendingFile
{
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile &&other) noexcept;
    PendingFile &operator=(PendingFile &&other) noexcept;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Renames it over the target; on failure it is removed.
    FileWriteResult commit();
    void discard();

private:
    friend FileWriteResult prepareFile(const QString &, const QString &, const FileContentWriter &, PendingFile *, bool,
                                       bool);
    int dirfd = -1;
    QByteArray temporary;
    QByteArray name;
    QString target;
    QStringList createdFolders;
    bool sync = true;
};

// Writes the content into a temporary file beside path and syncs it (unless
// sync is false: a scratch file that lives only as long as the call making
// it); the rename waits for pending->commit(), which syncs the folder too.
FileWriteResult prepareFile(const QString &root, const QString &path, const FileContentWriter &content,
                            PendingFile *pending, bool makeFolders = true, bool sync = true);

// Replaces path by the content (prepareFile, then commit). root, when not
// empty, is the folder below which no component may be a link (the project
// or build folder); the path must lie inside it. Missing folders are made on
// the way unless makeFolders is false (then a missing folder fails the
// write, as a save into a folder that went away must).
FileWriteResult replaceFile(const QString &root, const QString &path, const FileContentWriter &content,
                            bool makeFolders = true, bool sync = true);

// Creates the missing folders of path, then replaces the file (replaceFile).
// A target that is a symbolic link, or a link among the folders it makes, is
// refused; the old file stays on every failure, and the text names the file
// and the system's reason.
// With makeFolders false a missing folder fails the write (a file the user
// chose a place for).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool makeFolders = true);
// As writeFileAtomically for a path inside root (the project or build
// folder): no component below root may be a symbolic link.
bool writeFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error);
// writeFileInside for a scratch file that lives only as long as the call
// making it (a staging folder removed on return): every write is checked,
// nothing is synced to the disk.
bool writeScratchFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error);
// writeFileInside with the project folder as root when path lies in it,
// else writeFileAtomically. With makeFolders false a missing folder fails
// the write instead of being made.
bool writeFileInProject(const QString &projectFolder, const QString &path, const QByteArray &bytes, QString *error,
                        bool makeFolders = true);
// Copies the file from into to (inside root) the same way, read in pieces.
bool copyFileInside(const QString &root, const QString &from, const QString &to, QString *error);

// Makes folder and its missing parents; the text names the folder and the
// system's reason.
bool makeFolder(const QString &folder, QString *error);

// Renames the file or folder from to the name to (on one file system),
// never over something that stands there, then syncs the folders that held
// and now hold it, so the new name survives a crash. The text names to and
// the system's reason.
bool renameSynced(const QString &from, const QString &to, QString *error);
// Syncs a folder's entries (after a rename or a removal in it).
bool syncFolder(const QString &folder, QString *error);

// The text of a failed write of path.
QString fileWriteErrorText(const QString &path, int osError);

} // namespace studio
