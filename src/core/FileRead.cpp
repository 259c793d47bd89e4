/*
 * Opens and reads regular files only, reporting a refusal or a failed system call as an errno plus
 * a translated sentence. openRegular is the shared gate: readRegularFile pulls bounded bytes
 * through its descriptor, while openRegularFile hands that descriptor to a QFile. checkRegularFile
 * makes the same type test by path without opening anything.
 */
#include "core/FileRead.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString openErrorText(const QString &path, int osError)
{
    return Localization::tr("Не удалось открыть «%1»: %2").arg(native(path), qt_error_string(osError));
}

// A descriptor on the regular file at path, or -1 with the reason in result.
// A look first keeps devices unopened (opening some has effects); then
// O_NONBLOCK keeps open() of a FIFO that took the name meanwhile from waiting
// for a writer, and fstat checks what was opened; O_NONBLOCK is cleared once
// it is a regular file.
int openRegular(const QString &path, FileReadResult *result)
{
    // An empty path is reported as a missing file before any system call is made.
    if (path.isEmpty()) {
        result->osError = ENOENT;
        result->error = openErrorText(path, ENOENT);
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat first;
    // A failed stat is not an error yet: open() below meets the same path and supplies the errno
    // to report.
    if (::stat(name.constData(), &first) == 0 && !S_ISREG(first.st_mode)) {
        result->notRegular = true;
        result->osError = S_ISDIR(first.st_mode) ? EISDIR : EINVAL;
        result->error = notRegularFileText(path, first.st_mode);
        return -1;
    }
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result->osError = errno;
        result->error = openErrorText(path, result->osError);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result->osError = errno;
        result->error = openErrorText(path, result->osError);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        result->notRegular = true;
        result->osError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        result->error = notRegularFileText(path, st.st_mode);
        ::close(fd);
        return -1;
    }
    // The current flags are read first so that only O_NONBLOCK is dropped and the other status
    // flags stay as they were.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        result->osError = errno;
        result->error = openErrorText(path, result->osError);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Takes the whole st_mode, type bits included; character and block devices share one text, and an
// unrecognised type gets the general sentence at the end.
QString notRegularFileText(const QString &path, unsigned mode)
{
    const QString name = native(path);
    if (S_ISDIR(mode))
        return Localization::tr("«%1» — не обычный файл, а папка.").arg(name);
    if (S_ISFIFO(mode))
        return Localization::tr("«%1» — не обычный файл, а именованный канал.").arg(name);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Localization::tr("«%1» — не обычный файл, а файл устройства.").arg(name);
    if (S_ISSOCK(mode))
        return Localization::tr("«%1» — не обычный файл, а сокет.").arg(name);
    return Localization::tr("«%1» — не обычный файл.").arg(name);
}

QString fileTooLargeText(const QString &path, qint64 maxBytes)
{
    return Localization::tr("Файл «%1» больше %2 байт.").arg(native(path)).arg(maxBytes);
}

// ok is set only at the very end, so on each failure bytes stays empty, even when part of the file
// had been read. A negative maxBytes counts as 0: Refuse then accepts only an empty file, and
// Prefix returns no bytes without reading.
FileReadResult readRegularFile(const QString &path, qint64 maxBytes, FileReadLimit limit)
{
    FileReadResult result;
    const int fd = openRegular(path, &result);
    if (fd < 0)
        return result;
    maxBytes = qMax<qint64>(0, maxBytes);
    // One byte past the limit tells a longer file from one of exactly the limit.
    const qint64 wanted = limit == FileReadLimit::Refuse ? maxBytes + 1 : maxBytes;
    QByteArray bytes;
    qint64 got = 0;
    constexpr qint64 kChunk = 64 * 1024;
    while (got < wanted) {
        // With Refuse and maxBytes 100000, wanted is 100001: the first step asks for 65536 bytes
        // and, if that is filled, the next for 34465.
        const qint64 step = qMin(kChunk, wanted - got);
        // Capacity at least doubles when it runs out, capped at wanted, so memory follows the
        // bytes really read and not the limit.
        if (bytes.capacity() < got + step)
            bytes.reserve(qMin(wanted, qMax(2 * bytes.capacity(), got + step)));
        bytes.resize(got + step);
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(step));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.osError = errno;
            result.error = Localization::tr("Не удалось прочитать файл «%1»: %2")
                               .arg(native(path), qt_error_string(result.osError));
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        // A short read is normal; the next pass continues at the new offset, and the final resize
        // cuts off the unfilled tail.
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    // Only Refuse can get here with more than maxBytes, because Prefix never asks for more than
    // that.
    if (got > maxBytes) {
        result.tooLarge = true;
        result.osError = EFBIG;
        result.error = fileTooLargeText(path, maxBytes);
        return result;
    }
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

// Follows links through stat. The answer describes the moment of the look, so code that goes on to
// read still needs the checks made on the open descriptor.
bool checkRegularFile(const QString &path, QString *error)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = openErrorText(path, path.isEmpty() ? ENOENT : errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = notRegularFileText(path, st.st_mode);
        return false;
    }
    return true;
}

// On success the QFile owns the descriptor and closes it. On failure error and notRegular are
// filled if given; on success neither is written, so a caller should initialise them.
bool openRegularFile(QFile &file, const QString &path, QString *error, bool *notRegular)
{
    FileReadResult result;
    const int fd = openRegular(path, &result);
    // Opening by descriptor carries no name, so it is set beforehand. A QFile that is already open
    // keeps its name, its open() fails, and the caller gets EIO.
    if (fd >= 0 && !file.isOpen())
        file.setFileName(path);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            result.error = openErrorText(path, EIO);
        }
        if (error)
            *error = result.error;
        if (notRegular)
            *notRegular = result.notRegular;
        return false;
    }
    return true;
}

} // namespace studio
