#pragma once
// The one way the studio reads a file a user or a program names: links are
// followed, but only a regular file is opened (a FIFO, a device, a folder or
// a socket is refused before any read, so none can block or feed bytes
// without end), and what is read is bounded by the bytes read, not by the
// size the file system reports.

#include <QByteArray>
#include <QString>

class QFile;

namespace studio {

// What a read does with a file longer than its limit.
enum class FileReadLimit {
    Refuse, // fails with tooLarge
    Prefix, // gives the first bytes up to the limit
};

struct FileReadResult
{
    bool ok = false;
    bool tooLarge = false;   // longer than the limit (Refuse)
    bool notRegular = false; // a FIFO, device, folder or socket
    int osError = 0;         // errno of the failed call, 0 when none
    QString error;           // names the file and the reason
    QByteArray bytes;
};

// Reads at most maxBytes of the regular file at path (links resolved).
FileReadResult readRegularFile(const QString &path, qint64 maxBytes, FileReadLimit limit = FileReadLimit::Refuse);

// Opens file (read-only) on the regular file at path (links resolved); a
// FIFO is refused without waiting for a writer. The text names the file;
// notRegular tells a FIFO, device, folder or socket from a missing file.
// A reader that seeks (a sound or an archive) reads through the QFile, with
// its own bounds on what it reads.
bool openRegularFile(QFile &file, const QString &path, QString *error, bool *notRegular = nullptr);

// Whether path names (after links) a regular file, looked at without
// opening it; the text says what it is instead, naming the file.
bool checkRegularFile(const QString &path, QString *error);

// "«name» is not a regular file: it is a folder." and the like, for a file
// whose mode (st_mode) is not a regular file's.
QString notRegularFileText(const QString &path, unsigned mode);
// "The file «name» is larger than N bytes."
QString fileTooLargeText(const QString &path, qint64 maxBytes);

} // namespace studio
