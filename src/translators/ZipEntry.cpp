/*
 * Extracts one named entry from a ZIP archive held in memory and checks it on the way.
 * readZipEntry() starts from the end record, walks the central directory it points to, compares
 * the matching entry with its local header, then unpacks the data and tests size and CRC. Any
 * mismatch gives an empty array, with no reason and no partial data.
 */
#include "translators/ZipEntry.h"

#include "projects/Inflate.h"

#include <array>

namespace studio {

namespace {

const std::array<quint32, 256> &crcTable()
{
    // Built on the first call and shared afterwards; C++ makes this initialisation thread-safe.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Little-endian reads; callers test the bounds first.
quint32 u16(const QByteArray &d, qint64 at)
{
    // The quint8 cast prevents sign extension: where char is signed, a byte 0xFF would otherwise
    // widen to 0xFFFFFFFF and spoil the higher bits.
    return quint32(quint8(d[at])) | quint32(quint8(d[at + 1])) << 8;
}

quint32 u32(const QByteArray &d, qint64 at)
{
    return u16(d, at) | u16(d, at + 2) << 16;
}

} // namespace

quint32 zipCrc32(const QByteArray &data)
{
    const std::array<quint32, 256> &table = crcTable();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray readZipEntry(const QByteArray &archive, const QByteArray &name)
{
    const qint64 size = archive.size();
    if (size < 22)
        return {};
    qint64 end = -1;
    // The record is 22 bytes plus a comment of up to 65535, hence 65557. A signature is accepted
    // when its comment length ends exactly at the end of the archive.
    for (qint64 at = size - 22; at >= 0 && at >= size - 65557; --at) {
        if (u32(archive, at) == 0x06054B50u && at + 22 + qint64(u16(archive, at + 20)) == size) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return {};
    const quint32 entries = u16(archive, end + 10);
    const qint64 directorySize = u32(archive, end + 12);
    const qint64 directory = u32(archive, end + 16);
    // Requires a single-disk archive whose directory ends right where the end record begins.
    if (u16(archive, end + 4) != 0 || u16(archive, end + 6) != 0 || u16(archive, end + 8) != entries
        || directory + directorySize != end)
        return {};

    QByteArray found;
    bool seen = false;
    qint64 at = directory;
    for (quint32 k = 0; k < entries; ++k) {
        if (at + 46 > end || u32(archive, at) != 0x02014B50u)
            return {};
        const quint32 flags = u16(archive, at + 8);
        const quint32 method = u16(archive, at + 10);
        const quint32 crc = u32(archive, at + 16);
        const qint64 compressed = u32(archive, at + 20);
        const qint64 uncompressed = u32(archive, at + 24);
        const qint64 nameLength = u16(archive, at + 28);
        const qint64 next = at + 46 + nameLength + u16(archive, at + 30) + u16(archive, at + 32);
        const qint64 local = u32(archive, at + 42);
        if (next > end || u16(archive, at + 34) != 0)
            return {};
        if (nameLength == name.size() && archive.mid(at + 46, nameLength) == name) {
            // The walk goes on after a match, so a second entry of that name is still found and
            // refused.
            if (seen)
                return {};
            seen = true;
            // The mask lets flag bits 1, 2, 3 and 11 through and refuses the rest, including
            // encryption (bit 0). Empty entries are refused too, so an empty result means failure.
            if ((flags & 0xF7F1u) != 0 || (method != 0 && method != 8) || compressed < 1 || compressed > zipMaxEntrySize
                || uncompressed < 1 || uncompressed > zipMaxEntrySize || local + 30 > directory)
                return {};
            if (u32(archive, local) != 0x04034B50u || u16(archive, local + 6) != flags
                || u16(archive, local + 8) != method || u16(archive, local + 26) != quint32(nameLength))
                return {};
            // With a data descriptor (bit 3) the local CRC and sizes may be zeros.
            if (!(flags & 0x8u)
                && (u32(archive, local + 14) != crc || u32(archive, local + 18) != compressed
                    || u32(archive, local + 22) != uncompressed))
                return {};
            // The extra field may differ in length between the two headers, so the local length
            // locates the data.
            const qint64 data = local + 30 + nameLength + u16(archive, local + 28);
            if (data + compressed > directory || archive.mid(local + 30, nameLength) != name)
                return {};
            const QByteArray raw = archive.mid(data, compressed);
            const QByteArray bytes = method == 0 ? raw : inflateBounded(raw, uncompressed);
            if (bytes.size() != uncompressed || zipCrc32(bytes) != crc)
                return {};
            found = bytes;
        }
        at = next;
    }
    if (at != end)
        return {};
    return found;
}

} // namespace studio
