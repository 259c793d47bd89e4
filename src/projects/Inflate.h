#pragma once
// Raw DEFLATE (RFC 1951) decoding to an exactly known length. The archive
// reader proves a compressed document sound before any memory is given to
// the standard decompression; zip members of imported block projects are
// decoded into a buffer of their declared size.

#include <QByteArray>

namespace studio {

// Decodes the raw deflate data in input[startOffset, endOffset). True only
// when the data decode to exactly expectedSize bytes and end exactly at
// endOffset. With an output buffer (of at least expectedSize bytes) the
// decoded bytes are written to its start; a failed decode may leave part of
// them behind. Without one nothing is kept but the count.
bool inflate(const QByteArray &input, qint64 startOffset, qint64 endOffset, qint64 expectedSize,
             QByteArray *output = nullptr);

// Tests data in the qCompress form (4-byte length, then a zlib stream) for
// a sound zlib header and deflate data of exactly expectedSize bytes that
// end right before the Adler-32. Produces no output; neither the 4-byte
// length nor the Adler-32 is compared here.
bool zlibUncompress(const QByteArray &data, qint64 expectedSize);

// The decoded bytes of a raw deflate stream of at most 2 MiB that must
// decode to exactly expectedSize (1 .. 2 MiB) bytes; empty otherwise.
QByteArray inflateBounded(const QByteArray &data, qint64 expectedSize);

} // namespace studio
