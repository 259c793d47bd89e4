/*
 * Reads the fixed 52-byte ELF header, then the type word of each program header, and returns false
 * at the first mismatch, failed seek or short read.
 */
#include "builds/Ev3Executable.h"

#include <QFile>

#include <cstring>

namespace studio {

namespace {

quint32 little32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

quint16 little16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

} // namespace

bool isEv3Executable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(52);
    // Class 1 is 32-bit, data 1 little-endian, machine 40 ARM. The size test runs first and keeps
    // the indexing in bounds.
    if (header.size() != 52
        || !header.startsWith("\x7f"
                              "ELF")
        || header[4] != 1 || header[5] != 1 || little16(header, 18) != 40)
        return false;
    // The top byte is the EABI version; 0x200 marks soft-float and 0x400 hard-float.
    const quint32 flags = little32(header, 36);
    if ((flags >> 24) != 5 || !(flags & 0x200) || (flags & 0x400))
        return false;
    const quint16 entrySize = little16(header, 42);
    const quint16 count = little16(header, 44);
    if (entrySize < 32 || count > 128)
        return false;
    const quint32 table = little32(header, 28);
    for (quint16 i = 0; i < count; ++i) {
        if (!file.seek(qint64(table) + qint64(i) * entrySize))
            return false;
        const QByteArray type = file.read(4);
        // Type 3 (PT_INTERP) names a dynamic loader, which a static program has no use for.
        if (type.size() != 4 || little32(type, 0) == 3)
            return false;
    }
    return true;
}

} // namespace studio
