/* An LD_PRELOAD library that makes writes below one folder fail, for the
 * tests of the studio's saves. Read from the environment at every call, so a
 * test process changes the fault between cases:
 *
 *   KV_FAULT_DIR           the folder (absolute, canonical); nothing happens without it
 *   KV_FAULT_ENOSPC_AFTER  write/writev/pwrite* fail with ENOSPC once this many
 *                          bytes went into files opened below the folder (a
 *                          write that crosses the limit is cut short)
 *   KV_FAULT_FSYNC         "EIO": fsync/fdatasync of those files fail
 *   KV_FAULT_CLOSE         "EIO": close of those files fails (after closing it,
 *                          as the kernel does when a deferred write fails)
 *   KV_FAULT_RENAME        "EIO": rename* from or to a path below the folder fail
 *   KV_FAULT_RENAME_ONTO   a file name: rename* onto a file of that name below
 *                          the folder fails with EIO (the others go through)
 *   KV_FAULT_READONLY      "EROFS": opening for writing and mkdir below it fail
 *   KV_FAULT_EPOCH         any change starts the byte count again
 *
 * kv_write_faults_loaded() lets a test see that the library is in place.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define KV_MAX_FDS 65536

/* One mark per descriptor, set by opened() and dropped by close(). It is read and written with
   atomic operations and without the lock, because the write, sync and close wrappers all look here
   first. */
static unsigned char tracked[KV_MAX_FDS];
static long long written;
/* The folder, limit and epoch that written was counted under. When one of them changes,
   allowance() starts again from zero, so two cases in one process do not add up. */
static char countKey[PATH_MAX + 64];
/* Guards written and countKey together: the check, the reset and the charge must be one step, or
   two threads could both be granted the last bytes. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

/* preloadShim() looks for this symbol by name, so it must stay external; if it could not be found,
   the test program would start itself again and again. */
int kv_write_faults_loaded(void)
{
    return 1;
}

static void *next(const char *name)
{
    /* Finds the definition that comes after this library in load order, normally the C library's.
       A wrapper that called its own name instead would come back to itself and never end. */
    return dlsym(RTLD_NEXT, name);
}

static const char *faultDir(void)
{
    /* A missing, empty or relative folder counts as no folder. below() and isTracked() both ask
       here, so removing the variable disarms every fault at once, also for descriptors already
       marked. */
    const char *dir = getenv("KV_FAULT_DIR");
    return dir && *dir == '/' ? dir : NULL;
}

static int flag(const char *name, const char *value)
{
    const char *set = getenv(name);
    return set && strcmp(set, value) == 0;
}

/* The absolute form of path as seen from dirfd (no cleaning: the studio
 * hands over clean paths, and descriptors come back canonical). */
static int absolutePath(int dirfd, const char *path, char *out, size_t size)
{
    if (!path)
        return 0;
    /* An absolute path ignores dirfd, as it does for openat itself. snprintf returns the length it
       wanted, so a result of size or more means the path was cut, and the caller gets 0 rather
       than a shortened path that might match. */
    if (path[0] == '/')
        return snprintf(out, size, "%s", path) < (int)size;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        /* readlink does not end the text with a zero; one byte is held back so that base[n] stays
           inside the array. */
        ssize_t n = readlink(link, base, sizeof base - 1);
        if (n < 0)
            return 0;
        base[n] = 0;
    }
    return snprintf(out, size, "%s/%s", base, path) < (int)size;
}

/* Tells whether path is the fault folder or lies in it. A path that cannot be made absolute counts
   as outside, so the call goes on to the real function. */
static int below(int dirfd, const char *path)
{
    const char *dir = faultDir();
    char full[PATH_MAX * 2];
    if (!dir || !absolutePath(dirfd, path, full, sizeof full))
        return 0;
    size_t n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/')
        --n;
    /* The character after the prefix must be a slash or the end: with the folder /tmp/a, /tmp/a/x
       and /tmp/a match but /tmp/ab does not. */
    return strncmp(full, dir, n) == 0 && (full[n] == '/' || full[n] == 0);
}

/* A mark counts only while a folder is set. It was decided when the file was opened, so a file
   opened before the fault was armed stays untouched even if it lies in the folder. */
static int isTracked(int fd)
{
    return fd >= 0 && fd < KV_MAX_FDS && __atomic_load_n(&tracked[fd], __ATOMIC_SEQ_CST) && faultDir();
}

static void track(int fd, int on)
{
    if (fd >= 0 && fd < KV_MAX_FDS)
        __atomic_store_n(&tracked[fd], (unsigned char)on, __ATOMIC_SEQ_CST);
}

/* How many of count bytes may still go out; -1 when no limit applies. */
static long long allowance(long long count)
{
    const char *limit = getenv("KV_FAULT_ENOSPC_AFTER");
    if (!limit || !*limit)
        return -1;
    const char *epoch = getenv("KV_FAULT_EPOCH");
    char key[sizeof countKey];
    snprintf(key, sizeof key, "%s|%s|%s", faultDir(), limit, epoch ? epoch : "");
    long long max = atoll(limit);
    pthread_mutex_lock(&lock);
    if (strcmp(key, countKey) != 0) {
        snprintf(countKey, sizeof countKey, "%s", key);
        written = 0;
    }
    /* With a limit of 100 and 80 bytes written, a request for 50 is granted 20 and written becomes
       100; the next request is granted 0. */
    long long left = max - written;
    if (left < 0)
        left = 0;
    long long take = count < left ? count : left;
    /* The grant is charged before the real write runs, so a write that then fails or comes up
       short still uses up its share. */
    written += take;
    pthread_mutex_unlock(&lock);
    return take;
}

/* O_RDONLY is zero on Linux, so the access mode is masked and compared instead of tested as a bit.
   O_CREAT and O_TRUNC count as writing even with O_RDONLY, since they change the folder or the
   file. */
static int writesTo(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
}

/* Takes the real open's result and hands it back. A successful open sets the mark to 0 or 1, which
   also wipes a stale mark if the number was used before; a failed one leaves the table and errno
   alone. */
static int opened(int fd, int dirfd, const char *path, int flags)
{
    if (fd >= 0)
        track(fd, writesTo(flags) && below(dirfd, path));
    return fd;
}

/* Asked before the real open, because with O_CREAT or O_TRUNC the disk would already have changed
   by the time a refusal came. */
static int refusedOpen(int dirfd, const char *path, int flags)
{
    if (writesTo(flags) && flag("KV_FAULT_READONLY", "EROFS") && below(dirfd, path)) {
        errno = EROFS;
        return 1;
    }
    return 0;
}

#define MODE_ARG(flags)                                                                                                \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                             \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        mode = (mode_t)va_arg(ap, int);                                                                                \
        va_end(ap);                                                                                                    \
    }

/* Makes one wrapper per name, each with its own cached pointer; #name turns the macro argument
   into the string that next() looks up. The order is refusal, real open, mark. */
#define OPEN_FUNCTION(name)                                                                                            \
    int name(const char *path, int flags, ...)                                                                         \
    {                                                                                                                  \
        MODE_ARG(flags)                                                                                                \
        static int (*real)(const char *, int, ...);                                                                    \
        if (!real)                                                                                                     \
            real = (int (*)(const char *, int, ...))next(#name);                                                       \
        if (refusedOpen(AT_FDCWD, path, flags))                                                                        \
            return -1;                                                                                                 \
        return opened(real(path, flags, mode), AT_FDCWD, path, flags);                                                 \
    }

#define OPENAT_FUNCTION(name)                                                                                          \
    int name(int dirfd, const char *path, int flags, ...)                                                              \
    {                                                                                                                  \
        MODE_ARG(flags)                                                                                                \
        static int (*real)(int, const char *, int, ...);                                                               \
        if (!real)                                                                                                     \
            real = (int (*)(int, const char *, int, ...))next(#name);                                                  \
        if (refusedOpen(dirfd, path, flags))                                                                           \
            return -1;                                                                                                 \
        return opened(real(dirfd, path, flags, mode), dirfd, path, flags);                                             \
    }

OPEN_FUNCTION(open)
OPEN_FUNCTION(open64)
OPENAT_FUNCTION(openat)
OPENAT_FUNCTION(openat64)

int __open_2(const char *path, int flags)
{
    /* The fortified glibc headers send some opens without a mode to this name. Going on to open()
       gives them the same refusal and marking. */
    return open(path, flags);
}

int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}

int __openat_2(int dirfd, const char *path, int flags)
{
    return openat(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    return openat64(dirfd, path, flags);
}

int creat(const char *path, mode_t mode)
{
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char *path, mode_t mode)
{
    return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

FILE *fopen(const char *path, const char *how)
{
    static FILE *(*real)(const char *, const char *);
    if (!real)
        real = (FILE * (*)(const char *, const char *)) next("fopen");
    const int writing = how && (strchr(how, 'w') || strchr(how, 'a') || strchr(how, '+'));
    if (writing && flag("KV_FAULT_READONLY", "EROFS") && below(AT_FDCWD, path)) {
        errno = EROFS;
        return NULL;
    }
    return real(path, how);
}

FILE *fopen64(const char *path, const char *how)
{
    return fopen(path, how);
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("close");
    const int failing = isTracked(fd) && flag("KV_FAULT_CLOSE", "EIO");
    /* The mark goes before the real close: afterwards the number may already belong to a file
       another thread has just opened, and that file's mark would be lost. The fault is read one
       step earlier because it needs the mark. */
    track(fd, 0);
    const int result = real(fd);
    /* The descriptor is gone although -1 comes back, so a caller must not close it again. A real
       failure keeps its own errno. */
    if (result == 0 && failing) {
        errno = EIO;
        return -1;
    }
    return result;
}

int mkdir(const char *path, mode_t mode)
{
    static int (*real)(const char *, mode_t);
    if (!real)
        real = (int (*)(const char *, mode_t))next("mkdir");
    /* Only the read-only fault covers making folders; with the others armed, mkdir works as usual.
       The fault folder itself counts as below, so creating it is refused too. */
    if (flag("KV_FAULT_READONLY", "EROFS") && below(AT_FDCWD, path)) {
        errno = EROFS;
        return -1;
    }
    return real(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    static int (*real)(int, const char *, mode_t);
    if (!real)
        real = (int (*)(int, const char *, mode_t))next("mkdirat");
    if (flag("KV_FAULT_READONLY", "EROFS") && below(dirfd, path)) {
        errno = EROFS;
        return -1;
    }
    return real(dirfd, path, mode);
}

/* The part of count that may be written now; 0 with errno set when none. */
static size_t limited(int fd, size_t count, int *refuse)
{
    *refuse = 0;
    /* A count of 0 has to leave here: further down, a grant of 0 would be taken for a full disk. */
    if (!isTracked(fd) || count == 0)
        return count;
    long long take = allowance((long long)count);
    if (take < 0)
        return count;
    if (take == 0) {
        *refuse = 1;
        errno = ENOSPC;
    }
    return (size_t)take;
}

/* When the limit falls inside the data, the caller gets a short count and no error; writing the
   rest then fails with ENOSPC, as on a disk that fills up. */
ssize_t write(int fd, const void *data, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))next("write");
    int refuse;
    size_t take = limited(fd, count, &refuse);
    if (refuse)
        return -1;
    return real(fd, data, take);
}

ssize_t pwrite(int fd, const void *data, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off_t))next("pwrite");
    int refuse;
    size_t take = limited(fd, count, &refuse);
    if (refuse)
        return -1;
    return real(fd, data, take, offset);
}

ssize_t pwrite64(int fd, const void *data, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off_t))next("pwrite64");
    int refuse;
    size_t take = limited(fd, count, &refuse);
    if (refuse)
        return -1;
    return real(fd, data, take, offset);
}

/* Vectored writes go out one piece at a time through write, so the limit
 * cuts them at the same byte. */
static ssize_t gathered(int fd, const struct iovec *iov, int count, off_t offset, int positioned)
{
    /* Pieces of 10 and 10 bytes with 15 left: the first write takes 10, the second 5, and 15 is
       returned. total also shifts the offset, so positioned pieces follow each other in the file. */
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        size_t done = 0;
        while (done < iov[i].iov_len) {
            ssize_t n = positioned
                            ? pwrite(fd, (const char *)iov[i].iov_base + done, iov[i].iov_len - done, offset + total)
                            : write(fd, (const char *)iov[i].iov_base + done, iov[i].iov_len - done);
            /* An error after some progress is held back and the bytes so far are reported; the
               next call then meets the error with total at 0. */
            if (n < 0)
                return total > 0 ? total : -1;
            if (n == 0)
                return total;
            done += (size_t)n;
            total += n;
            if (done < iov[i].iov_len)
                return total;
        }
    }
    return total;
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static ssize_t (*real)(int, const struct iovec *, int);
    if (!real)
        real = (ssize_t(*)(int, const struct iovec *, int))next("writev");
    if (!isTracked(fd))
        return real(fd, iov, count);
    return gathered(fd, iov, count, 0, 0);
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    static ssize_t (*real)(int, const struct iovec *, int, off_t);
    if (!real)
        real = (ssize_t(*)(int, const struct iovec *, int, off_t))next("pwritev");
    if (!isTracked(fd))
        return real(fd, iov, count, offset);
    return gathered(fd, iov, count, offset, 1);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off_t offset)
{
    return pwritev(fd, iov, count, offset);
}

/* Copies into a watched file are refused outright: the studio's own copies
 * read and write, so only a foreign shortcut lands here. */
ssize_t copy_file_range(int in, off_t *inOffset, int out, off_t *outOffset, size_t count, unsigned flags)
{
    static ssize_t (*real)(int, off_t *, int, off_t *, size_t, unsigned);
    if (!real)
        real = (ssize_t(*)(int, off_t *, int, off_t *, size_t, unsigned))next("copy_file_range");
    /* A copy inside the kernel would get past write() and the byte count. EXDEV is an error after
       which callers usually go back to read and write, and those writes are counted. Only the
       target matters; copying out of a marked file goes through. */
    if (isTracked(out)) {
        errno = EXDEV;
        return -1;
    }
    return real(in, inOffset, out, outOffset, count, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    static ssize_t (*real)(int, int, off_t *, size_t);
    if (!real)
        real = (ssize_t(*)(int, int, off_t *, size_t))next("sendfile");
    /* EINVAL is the sendfile error after which callers are expected to fall back to plain read and
       write. */
    if (isTracked(out)) {
        errno = EINVAL;
        return -1;
    }
    return real(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off_t *offset, size_t count)
{
    return sendfile(out, in, offset, count);
}

static int failedSync(int fd)
{
    /* On a fault the real sync is not run at all; bytes written before stay in the file. */
    if (isTracked(fd) && flag("KV_FAULT_FSYNC", "EIO")) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fsync");
    return failedSync(fd) ? -1 : real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fdatasync");
    return failedSync(fd) ? -1 : real(fd);
}

static int renamesOnto(const char *to)
{
    const char *name = getenv("KV_FAULT_RENAME_ONTO");
    if (!name || !*name)
        return 0;
    /* Only the last part of the path is compared, and in full: /a/save.json and save.json both
       match the name save.json, while old-save.json does not. */
    const char *slash = strrchr(to, '/');
    return strcmp(slash ? slash + 1 : to, name) == 0;
}

static int failedRename(int fromDir, const char *from, int toDir, const char *to)
{
    /* KV_FAULT_RENAME looks at both ends, so moving a file out of the folder fails too;
       KV_FAULT_RENAME_ONTO looks at the target only. The real call is then not made, so source and
       target stay as they were. */
    if ((flag("KV_FAULT_RENAME", "EIO") && (below(fromDir, from) || below(toDir, to)))
        || (renamesOnto(to) && below(toDir, to))) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))next("rename");
    return failedRename(AT_FDCWD, from, AT_FDCWD, to) ? -1 : real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))next("renameat");
    return failedRename(fromDir, from, toDir, to) ? -1 : real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned))next("renameat2");
    return failedRename(fromDir, from, toDir, to) ? -1 : real(fromDir, from, toDir, to, flags);
}

/* Hard links are how some writers put a finished file in place. */
int link(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))next("link");
    /* Sharing the check with rename means that a writer that links its finished temporary file
       into place meets the rename faults as well. */
    return failedRename(AT_FDCWD, from, AT_FDCWD, to) ? -1 : real(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static int (*real)(int, const char *, int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, int))next("linkat");
    return failedRename(fromDir, from, toDir, to) ? -1 : real(fromDir, from, toDir, to, flags);
}
