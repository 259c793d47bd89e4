/*
 * Replaces a file by filling a temporary file in the target's own folder and renaming it over the
 * target, so a reader sees either the old content or the new. prepareFile walks to the folder by
 * descriptors, fills the temporary and parks the state in a PendingFile; commit then renames it,
 * while discard or the destructor removes it. replaceFile joins both steps, and the write and copy
 * helpers wrap it with their choice of root, content producer, folder making and syncing. Making
 * folders, syncing one and renaming without overwriting are separate operations alongside.
 */
#include "core/FileWrite.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace studio {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString reasonText(int osError)
{
    return qt_error_string(osError);
}

QString linkRefusal(const QString &path)
{
    return Localization::tr("Запись через символическую ссылку запрещена: «%1».").arg(native(path));
}

QString folderErrorText(const QString &folder, int osError)
{
    return Localization::tr("Не удалось создать папку «%1».").arg(native(folder)) + QLatin1Char(' ')
           + reasonText(osError);
}

// Closes a descriptor once, when the scope ends.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {}
    ~Descriptor() { reset(); }
    // Two owners of one number would close it twice, and the second close could hit an unrelated
    // file that had been given the number since.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd; }
    // Closes what is held, then takes over the new descriptor; without an argument it only closes.
    // Passing the descriptor already held would leave a closed number inside.
    void reset(int other = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    // Hands the descriptor over, for a close whose result matters.
    int release() { return std::exchange(fd, -1); }

private:
    // Negative means nothing is held.
    int fd;
};

// Looks at the entry itself, relative to dirfd, without following it. A failed look counts as "not
// a link", so callers keep their original error.
bool isLink(int dirfd, const QByteArray &name)
{
    struct stat st
    {};
    return ::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The nearest folder above path that exists (path's own folder first); a
// dangling link on the way is returned as it is, to be refused.
QString nearestExisting(const QString &folder)
{
    QString at = folder;
    for (;;) {
        struct stat st
        {};
        // lstat also succeeds on a dangling link, which stops the climb there. For /a/b/c with
        // only /a present, the loop tries /a/b/c, then /a/b, and returns /a.
        if (::lstat(QFile::encodeName(at).constData(), &st) == 0)
            return at;
        const QString up = QFileInfo(at).absolutePath();
        // The root is its own parent, so this ends the loop even if nothing could be looked at.
        if (up == at)
            return at;
        at = up;
    }
}

QByteArray temporaryName(const QByteArray &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The cut keeps the result short for long names: 200 bytes of stem, a leading dot, the 8-byte
    // marker and 8 random characters make 217 at most, below the usual 255-byte name limit. A
    // target a.txt gives .a.txt.kvsave- plus the random part.
    QByteArray stem = name.left(200);
    QByteArray out = "." + stem + ".kvsave-";
    // The array's size counts its terminating zero, hence the minus one; bounded() excludes its
    // upper end, so the index runs from 0 to 35.
    for (int i = 0; i < 8; ++i)
        out += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return out;
}

// Goes deepest first, since the list runs from parent to child. rmdir refuses a folder that is not
// empty, so one that someone else has put a file into survives, and so do its parents.
void removeFolders(const QStringList &folders)
{
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Hands everything over in one call; the write callback loops over partial writes itself.
bool bytesWriter(const QByteArray &bytes, const std::function<bool(const char *, qint64)> &write)
{
    return write(bytes.constData(), bytes.size());
}

// Reduces a result to the bool and text form; the caller's error string is left alone on success.
bool finish(const FileWriteResult &result, QString *error)
{
    if (!result.ok)
        setError(error, result.error);
    return result.ok;
}

// 0, or the errno of a failed fsync; a file system that cannot sync a
// folder (EINVAL) counts as synced.
int syncDescriptor(int fd)
{
    int done;
    do
        done = ::fsync(fd);
    while (done != 0 && errno == EINTR);
    return done == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
}

int syncFolderAt(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int failed = syncDescriptor(fd);
    ::close(fd);
    return failed;
}

} // namespace

QString fileWriteErrorText(const QString &path, int osError)
{
    return Localization::tr("Не удалось записать файл «%1»: %2").arg(native(path), reasonText(osError));
}

// Existing links to folders are followed here, unlike in openFolders. Folders made before a later
// level fails are left in place, and none of them are reported to the caller.
bool makeFolder(const QString &folder, QString *error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // Made level by level, so the reason of the first level that fails is known.
    QStringList missing;
    // exists() follows links and so reports a dangling one as absent; the isSymLink test stops the
    // climb there instead of trying to make a folder over it. With only /p present, /p/a/b gives
    // the list /p/a, /p/a/b.
    for (QString at = absolute; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    if (missing.isEmpty()) {
        // Another writer may have made it since the first look.
        if (QFileInfo(absolute).isDir())
            return true;
        // Something other than a folder holds the name: a link that leads nowhere is reported as
        // ENOENT, anything else as ENOTDIR.
        if (error)
            *error = folderErrorText(absolute, QFileInfo(absolute).isSymLink() ? ENOENT : ENOTDIR);
        return false;
    }
    for (const QString &level : std::as_const(missing)) {
        // EEXIST is accepted because another writer may have made the level meanwhile. If what
        // exists is not a folder, the next mkdir or the final isDir check catches it.
        if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0 && errno != EEXIST) {
            // Saved at once, since building the message may make calls that change errno.
            const int why = errno;
            if (error)
                *error = folderErrorText(absolute, why);
            return false;
        }
    }
    if (!QFileInfo(absolute).isDir()) {
        if (error)
            *error = folderErrorText(absolute, ENOTDIR);
        return false;
    }
    return true;
}

PendingFile::~PendingFile()
{
    discard();
}

// The source's dirfd becomes -1, which marks it empty, so its destructor removes neither the
// temporary file nor the folders that now belong to this object.
PendingFile::PendingFile(PendingFile &&other) noexcept
    : dirfd(std::exchange(other.dirfd, -1))
    , temporary(std::move(other.temporary))
    , name(std::move(other.name))
    , target(std::move(other.target))
    , createdFolders(std::move(other.createdFolders))
    , sync(other.sync)
{}

PendingFile &PendingFile::operator=(PendingFile &&other) noexcept
{
    // Without the self check, discard() would delete the very file being moved. For a different
    // source, discard() first clears away this object's own uncommitted file.
    if (this != &other) {
        discard();
        dirfd = std::exchange(other.dirfd, -1);
        temporary = std::move(other.temporary);
        name = std::move(other.name);
        target = std::move(other.target);
        createdFolders = std::move(other.createdFolders);
        sync = other.sync;
    }
    return *this;
}

// Does nothing once dirfd is negative, so it may be called repeatedly and after commit. The
// temporary file goes before the folders, because rmdir works only on empty ones.
void PendingFile::discard()
{
    if (dirfd < 0)
        return;
    ::unlinkat(dirfd, temporary.constData(), 0);
    ::close(dirfd);
    dirfd = -1;
    removeFolders(createdFolders);
    createdFolders.clear();
}

// Works once per prepared file: success and failure both leave dirfd at -1, and a further call
// returns EBADF.
FileWriteResult PendingFile::commit()
{
    FileWriteResult result;
    if (dirfd < 0) {
        result.osError = EBADF;
        result.error = fileWriteErrorText(target, EBADF);
        return result;
    }
    // Both names are relative to the open folder, so the rename stays in the folder that was
    // checked even if its path has been moved or replaced since.
    if (::renameat(dirfd, temporary.constData(), dirfd, name.constData()) != 0) {
        result.osError = errno;
        result.error = fileWriteErrorText(target, result.osError);
        discard();
        return result;
    }
    // The data was synced before the rename; syncing the folder makes the
    // rename itself last, so after a crash the name holds the new file.
    const int folderSync = sync ? syncDescriptor(dirfd) : 0;
    ::close(dirfd);
    dirfd = -1;
    // The rename has already happened, so ok is false although the target holds the new content.
    // The created folders are handed to the caller and not removed, as the file now lives in them.
    if (folderSync != 0) {
        result.osError = folderSync;
        result.error = fileWriteErrorText(target, folderSync);
        result.createdFolders = std::exchange(createdFolders, {});
        return result;
    }
    result.ok = true;
    result.createdFolders = std::exchange(createdFolders, {});
    return result;
}

FileWriteResult replaceFile(const QString &root, const QString &path, const FileContentWriter &content,
                            bool makeFolders, bool sync)
{
    // If preparation fails, pending is still empty and its destructor has nothing to do, as
    // prepareFile clears up its own leftovers.
    PendingFile pending;
    const FileWriteResult prepared = prepareFile(root, path, content, &pending, makeFolders, sync);
    if (!prepared.ok)
        return prepared;
    return pending.commit();
}

namespace {

// The steps below return this on failure and nullopt on success. The text travels with the errno
// because it may name a folder or a link, not just the target.
struct WriteFailure
{
    int osError;
    QString text;
};

// Opens the folder the walk starts from: the nearest existing folder above target, or root (made when missing)
// when target must lie inside it.
std::optional<WriteFailure> openBase(const QString &root, const QString &target, bool makeFolders, Descriptor &dir,
                                     QString &base)
{
    if (root.isEmpty()) {
        // Without a root, links among the folders that already exist are followed, and only what
        // lies below this point is walked by openFolders.
        base = nearestExisting(QFileInfo(target).absolutePath());
    } else {
        base = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        // The slash is part of the comparison so that a root /p/ab does not accept /p/abc/x. The
        // target has been through cleanPath, so no ".." is left to step out of the root by its
        // spelling.
        if (!target.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')) || target == base)
            return WriteFailure{EINVAL, Localization::tr("Файл «%1» лежит вне папки проекта.").arg(native(target))};
        if (!makeFolders && !QFileInfo(base).isDir())
            return WriteFailure{ENOENT, fileWriteErrorText(target, ENOENT)};
        QString error;
        // Folders made for the root are not entered in createdFolders, so a later failure does not
        // remove them.
        if (!makeFolder(base, &error))
            return WriteFailure{ENOENT, error};
    }
    dir.reset(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        // The open's errno is kept before lstat can overwrite it. A dangling link found by
        // nearestExisting fails to open with ENOENT, and the look below turns that into a refusal
        // of the link.
        const int why = errno;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(base).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return WriteFailure{ELOOP, linkRefusal(base)};
        return WriteFailure{why, folderErrorText(QFileInfo(target).absolutePath(), why)};
    }
    return std::nullopt;
}

// Each folder below the base is opened without following a link; a missing one is made (and listed in
// createdFolders). Leaves dir at target's folder and name at target's file name.
std::optional<WriteFailure> openFolders(Descriptor &dir, const QString &base, const QString &target, bool makeFolders,
                                        QStringList &createdFolders, QByteArray &name)
{
    // For base /p and target /p/a/f.txt this yields a/f.txt; for base / there is no extra slash to
    // skip.
    const QString below = base.endsWith(QLatin1Char('/')) ? target.mid(base.size()) : target.mid(base.size() + 1);
    const QStringList parts = below.split(QLatin1Char('/'));
    // A base of / becomes an empty string, so appending "/a" gives /a and not //a.
    QString at = base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
    // Stops before the last part, which is the file name; a target directly in the base opens no
    // further folder.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts.at(i);
        const QByteArray folder = QFile::encodeName(parts.at(i));
        int next = ::openat(dir.get(), folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && !makeFolders)
            return WriteFailure{ENOENT, fileWriteErrorText(target, ENOENT)};
        if (next < 0 && errno == ENOENT) {
            // Only a folder this call really made is recorded. On EEXIST another writer made it,
            // and a cleanup must not count it as ours.
            if (::mkdirat(dir.get(), folder.constData(), 0777) == 0) {
                createdFolders << at;
            } else if (errno != EEXIST) {
                const int why = errno;
                return WriteFailure{why, folderErrorText(at, why)};
            }
            // Opened again with O_NOFOLLOW, because the name may have been taken by a link since
            // the first attempt.
            next = ::openat(dir.get(), folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int why = errno;
            // Opening a link with both O_DIRECTORY and O_NOFOLLOW can report ENOTDIR instead of
            // ELOOP, so the entry is looked at to name the real cause.
            if (why == ELOOP || isLink(dir.get(), folder))
                return WriteFailure{ELOOP, linkRefusal(at)};
            return WriteFailure{why, folderErrorText(at, why)};
        }
        // Closes the parent only after the child is open, as openat and isLink above still needed
        // it.
        dir.reset(next);
    }
    name = QFile::encodeName(parts.last());
    return std::nullopt;
}

// Refuses a link or a folder in the target's place; an existing file's mode is kept.
std::optional<WriteFailure> inspectTarget(const Descriptor &dir, const QByteArray &name, const QString &target,
                                          mode_t &mode, bool &keepMode)
{
    struct stat old
    {};
    // When the look finds nothing, mode and keepMode stay as the caller set them, and the new file
    // gets ordinary creation permissions.
    if (::fstatat(dir.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(old.st_mode))
            return WriteFailure{ELOOP, linkRefusal(target)};
        if (S_ISDIR(old.st_mode))
            return WriteFailure{EISDIR, fileWriteErrorText(target, EISDIR)};
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100755
        // becomes 0755.
        mode = old.st_mode & 07777;
        keepMode = true;
    }
    return std::nullopt;
}

// Creates a new temporary file beside the target, under a fresh name.
std::optional<WriteFailure> createTemporary(const Descriptor &dir, const QByteArray &name, const QString &target,
                                            QByteArray &temporary, Descriptor &file)
{
    // O_EXCL makes a taken name fail with EEXIST, which leads to another random name, up to 100
    // tries; any other error ends the search at once.
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temporary = temporaryName(name);
        file.reset(
            ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.get() < 0 && errno != EEXIST) {
            const int why = errno;
            return WriteFailure{why, fileWriteErrorText(target, why)};
        }
    }
    if (file.get() < 0)
        return WriteFailure{EEXIST, fileWriteErrorText(target, EEXIST)};
    return std::nullopt;
}

// Gives the temporary file the kept mode, writes the content into it and syncs it; the file stays open.
std::optional<WriteFailure> fillTemporary(const Descriptor &file, bool keepMode, mode_t mode,
                                          const FileContentWriter &content, bool sync, const QString &target)
{
    // fchmod is not subject to the umask, unlike the mode given at creation, so the old file's
    // bits carry over exactly.
    if (keepMode && ::fchmod(file.get(), mode) != 0) {
        const int why = errno;
        return WriteFailure{why, fileWriteErrorText(target, why)};
    }

    // Remembers a failed write, so that it can be told apart from a producer that gave up for its
    // own reasons.
    int writeError = 0;
    const auto write = [&](const char *data, qint64 size) {
        while (size > 0) {
            // One call is capped at 1 GiB, so a 3 GiB buffer takes at least three; data and size
            // advance by what was really written.
            const ssize_t n = ::write(file.get(), data, size_t(qMin<qint64>(size, 1 << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes no bytes sets no errno and would otherwise repeat for ever;
                // it is reported as a full disk.
                writeError = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    };
    QString producerError;
    // The write errno wins over the producer's text, and a producer that fails without a text gets
    // a general EIO message.
    if (!content(write, &producerError)) {
        if (writeError)
            return WriteFailure{writeError, fileWriteErrorText(target, writeError)};
        return WriteFailure{EIO, producerError.isEmpty() ? fileWriteErrorText(target, EIO) : producerError};
    }
    int synced = 0;
    // Repeats only when interrupted; with sync off, fsync is never called and synced stays 0.
    while (sync && (synced = ::fsync(file.get())) != 0 && errno == EINTR) {}
    if (synced != 0) {
        const int why = errno;
        return WriteFailure{why, fileWriteErrorText(target, why)};
    }
    return std::nullopt;
}

} // namespace

// On failure pending is untouched, and the temporary file and the folders made below the base are
// taken back. On success the target itself is still unchanged until commit.
FileWriteResult prepareFile(const QString &root, const QString &path, const FileContentWriter &content,
                            PendingFile *pending, bool makeFolders, bool sync)
{
    FileWriteResult result;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Shared exit for failures. Any temporary file must be gone before this runs, or rmdir could
    // not remove the folder that holds it.
    const auto fail = [&](int osError, const QString &text) {
        result.ok = false;
        result.osError = osError;
        result.error = text;
        removeFolders(result.createdFolders);
        result.createdFolders.clear();
        return result;
    };
    const auto failWith = [&](const WriteFailure &failure) { return fail(failure.osError, failure.text); };

    // A path the system cannot name whole is refused before any folder is
    // made: walking by descriptors could make one, but nothing could remove it.
    if (QFile::encodeName(target).size() >= PATH_MAX)
        return fail(ENAMETOOLONG, fileWriteErrorText(target, ENAMETOOLONG));

    Descriptor dir;
    QString base;
    if (const auto failure = openBase(root, target, makeFolders, dir, base))
        return failWith(*failure);
    QByteArray name;
    if (const auto failure = openFolders(dir, base, target, makeFolders, result.createdFolders, name))
        return failWith(*failure);
    mode_t mode = 0666;
    bool keepMode = false;
    if (const auto failure = inspectTarget(dir, name, target, mode, keepMode))
        return failWith(*failure);

    QByteArray temporary;
    Descriptor file;
    if (const auto failure = createTemporary(dir, name, target, temporary, file))
        return failWith(*failure);
    if (const auto failure = fillTemporary(file, keepMode, mode, content, sync, target)) {
        file.reset();
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return failWith(*failure);
    }
    // close can report a write error that was delayed until now. Ownership is released first so
    // that the destructor does not close the number again, and an interrupted close is not treated
    // as a failure.
    if (::close(file.release()) != 0 && errno != EINTR) {
        const int why = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return fail(why, fileWriteErrorText(target, why));
    }
    // Drops whatever an earlier preparation left in pending; overwriting its fields would leak a
    // descriptor and leave a temporary file behind.
    pending->discard();
    pending->dirfd = dir.release();
    pending->temporary = temporary;
    pending->name = name;
    pending->target = target;
    // Cleanup of the folders passes to pending, so the returned list is empty here; commit gives
    // it back.
    pending->createdFolders = std::exchange(result.createdFolders, {});
    pending->sync = sync;
    result.ok = true;
    return result;
}

// The empty root means no containment check: the path may lie anywhere.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool makeFolders)
{
    return finish(
        replaceFile(
            QString(), path, [&bytes](const auto &write, QString *) { return bytesWriter(bytes, write); }, makeFolders),
        error);
}

bool writeFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error)
{
    return finish(replaceFile(root, path, [&bytes](const auto &write, QString *) { return bytesWriter(bytes, write); }),
                  error);
}

// The last argument turns syncing off: the swap by rename remains, but the content is not forced
// to disk, so a crash soon afterwards may lose it.
bool writeScratchFileInside(const QString &root, const QString &path, const QByteArray &bytes, QString *error)
{
    return finish(
        replaceFile(
            root, path, [&bytes](const auto &write, QString *) { return bytesWriter(bytes, write); }, true, false),
        error);
}

// A path below the project folder is written with that folder as root, so links on the way are
// refused. Any other path, or an empty projectFolder, is written without a root and not rejected.
bool writeFileInProject(const QString &projectFolder, const QString &path, const QByteArray &bytes, QString *error,
                        bool makeFolders)
{
    const QString root =
        projectFolder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool inside = !root.isEmpty() && target.startsWith(root + QLatin1Char('/'));
    return finish(replaceFile(
                      inside ? root : QString(), target,
                      [&bytes](const auto &write, QString *) { return bytesWriter(bytes, write); }, makeFolders),
                  error);
}

bool copyFileInside(const QString &root, const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    // Opened before anything is prepared at the destination, so an unreadable source creates no
    // folder and no temporary file.
    if (!source.open(QIODevice::ReadOnly)) {
        setError(error,
                 Localization::tr("Не удалось прочитать файл «%1»: %2").arg(nativeName(from), source.errorString()));
        return false;
    }
    const auto copy = [&](const auto &write, QString *why) {
        // Streams in pieces of up to 1 MiB, so memory use does not grow with the file. A read
        // error midway fails the producer, and the old destination stays in place.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = source.read(chunk.data(), chunk.size());
            if (n < 0) {
                *why =
                    Localization::tr("Не удалось прочитать файл «%1»: %2").arg(nativeName(from), source.errorString());
                return false;
            }
            if (n == 0)
                return true;
            // why is left empty here, because fillTemporary already holds the errno of the failed
            // write.
            if (!write(chunk.constData(), n))
                return false;
        }
    };
    return finish(replaceFile(root, to, copy), error);
}

bool syncFolder(const QString &folder, QString *error)
{
    const int failed = syncFolderAt(QFile::encodeName(folder));
    if (failed != 0)
        setError(error, Localization::tr("Не удалось записать папку «%1» на диск.").arg(native(folder))
                            + QLatin1Char(' ') + reasonText(failed));
    return failed == 0;
}

// Moves from to to without replacing anything already there, then syncs the folders. A false
// result can also come from that sync, with the rename already done.
bool renameSynced(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int done = -1;
#if defined(RENAME_NOREPLACE)
    done = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // EINVAL and ENOSYS mean the flag or the call is not supported here, so the plain path below
    // is tried; other errors, such as EEXIST for a taken name, are final.
    if (done != 0 && errno != EINVAL && errno != ENOSYS) {
        setError(error, fileWriteErrorText(to, errno));
        return false;
    }
#endif
    if (done != 0) {
        struct stat st;
        // lstat makes a dangling link count as a taken name too.
        if (::lstat(target.constData(), &st) == 0) {
            setError(error, fileWriteErrorText(to, EEXIST));
            return false;
        }
        if (::rename(source.constData(), target.constData()) != 0) {
            setError(error, fileWriteErrorText(to, errno));
            return false;
        }
    }
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    // A move between folders changes both entries, so both are synced, the destination first;
    // within one folder a single sync is enough.
    return syncFolder(toFolder, error) && (fromFolder == toFolder || syncFolder(fromFolder, error));
}

} // namespace studio
