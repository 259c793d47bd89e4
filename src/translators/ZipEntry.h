#pragma once
// One entry of an in-memory ZIP archive (stored or deflated, at most 2 MiB),
// read only when the whole archive's structure checks out.

#include <QByteArray>

namespace studio {

constexpr qint64 zipMaxEntrySize = 2 * 1024 * 1024;

// The CRC-32 of ZIP (reflected 0xEDB88320), table driven.
quint32 zipCrc32(const QByteArray &data);

// The uncompressed bytes of the entry named exactly `name`, or empty when it
// is missing, appears twice or anything about the archive is out of order.
QByteArray readZipEntry(const QByteArray &archive, const QByteArray &name);

} // namespace studio
