#pragma once
// Failed writes for the save tests: the LD_PRELOAD library write_faults.c
// (KV_WRITE_FAULTS_LIBRARY, given by the build) armed for one folder, and,
// where the test runs as root and may mount, a small tmpfs that is really full.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace studio::faults {

// Starts the test program again with the library preloaded unless it is in
// place already; call first thing in main.
inline void preloadShim(char **argv)
{
    if (dlsym(RTLD_DEFAULT, "kv_write_faults_loaded"))
        return;
    QByteArray preload = KV_WRITE_FAULTS_LIBRARY;
    const QByteArray before = qgetenv("LD_PRELOAD");
    if (!before.isEmpty())
        preload += ':' + before;
    qputenv("LD_PRELOAD", preload);
    // Under the sanitizers the library comes before their run-time.
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    asan += asan.isEmpty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    qputenv("ASAN_OPTIONS", asan);
    ::execv("/proc/self/exe", argv);
    ::perror("execv");
    ::_exit(127);
}

enum class Fault { NoSpace, SyncFails, CloseFails, RenameFails, ReadOnly };

// Arms one fault for a folder until it goes out of scope.
class InjectedFault
{
public:
    InjectedFault(const QString &folder, Fault fault, qint64 bytesBeforeFull = 0)
    {
        static int epoch = 0;
        qputenv("KV_FAULT_EPOCH", QByteArray::number(++epoch));
        switch (fault) {
        case Fault::NoSpace: qputenv("KV_FAULT_ENOSPC_AFTER", QByteArray::number(bytesBeforeFull)); break;
        case Fault::SyncFails: qputenv("KV_FAULT_FSYNC", "EIO"); break;
        case Fault::CloseFails: qputenv("KV_FAULT_CLOSE", "EIO"); break;
        case Fault::RenameFails: qputenv("KV_FAULT_RENAME", "EIO"); break;
        case Fault::ReadOnly: qputenv("KV_FAULT_READONLY", "EROFS"); break;
        }
        qputenv("KV_FAULT_DIR", QFile::encodeName(QDir(folder).canonicalPath()));
    }
    ~InjectedFault()
    {
        for (const char *name : {"KV_FAULT_DIR", "KV_FAULT_ENOSPC_AFTER", "KV_FAULT_FSYNC", "KV_FAULT_CLOSE",
                                 "KV_FAULT_RENAME", "KV_FAULT_READONLY"})
            qunsetenv(name);
    }
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;
};

// The expected system text of each fault.
inline QString faultReason(Fault fault)
{
    switch (fault) {
    case Fault::NoSpace: return qt_error_string(ENOSPC);
    case Fault::SyncFails:
    case Fault::CloseFails:
    case Fault::RenameFails: return qt_error_string(EIO);
    case Fault::ReadOnly: return qt_error_string(EROFS);
    }
    return {};
}

// A 256 KiB tmpfs mounted on a folder of its own; usable() is false where the
// test may not mount. fillLeaving() occupies all but about the given bytes.
class SmallTmpfs
{
public:
    SmallTmpfs()
    {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;
    bool usable() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    qint64 freeBytes() const
    {
        struct statvfs s
        {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }
    // Fills the file system up to a free space of at most leave bytes
    // (whole pages: tmpfs counts in pages).
    bool fillLeaving(qint64 leave)
    {
        QFile filler(QDir(m_dir.path()).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const qint64 excess = freeBytes() - leave;
        if (excess > 0 && filler.write(QByteArray(excess, 'f')) != excess)
            return false;
        return freeBytes() <= leave;
    }
    void release() { QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The cases the fault tables walk, over every kind of write.
enum class Case { NoSpace, SyncFails, CloseFails, RenameFails, ReadOnly, TmpfsFull, FolderInPlace, LinkOut };

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Text that does not shrink much when packed, as a real program's would not.
inline QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray raw(size * 3 / 4 + 3, Qt::Uninitialized);
    for (char &c : raw)
        c = char(random.bounded(256));
    return raw.toBase64().left(size);
}

} // namespace studio::faults
