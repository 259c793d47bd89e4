// Inflate decoder on arbitrary input. The first three bytes give the
// expected size; the rest is raw deflate data. Decoding with and without an
// output buffer must agree, and the zlib-form test and the bounded entry
// point must never crash.

#include "projects/Inflate.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qint64 expected = (qint64(data[0]) | (qint64(data[1]) << 8) | (qint64(data[2]) << 16)) & 0x1FFFF;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    QByteArray out(qsizetype(expected), '\0');
    const bool withOutput = studio::inflate(input, 0, input.size(), expected, &out);
    const bool counting = studio::inflate(input, 0, input.size(), expected);
    if (withOutput != counting)
        std::abort();

    const QByteArray bounded = studio::inflateBounded(input, expected);
    if (!bounded.isEmpty() && (!withOutput || bounded != out))
        std::abort();
    if (withOutput && expected > 0 && bounded.isEmpty())
        std::abort();

    // The same bytes read as a qCompress document.
    studio::zlibUncompress(input, expected);
    return 0;
}
