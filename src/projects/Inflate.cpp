/*
 * Decodes raw deflate data into a caller's buffer, or only counts the bytes it would give. inflate
 * checks the arguments and hands a State to inflateRange, which walks the blocks: stored ones are
 * copied, Huffman ones go to decodeSymbols with the shared fixed codes or with codes read from the
 * block. State carries the output position from block to block, so a match may reach back into an
 * earlier block. Failures surface as false or as a thrown DeflateError, which inflate turns into
 * false.
 */
#include "projects/Inflate.h"

#include "projects/DeflateBitReader.h"
#include "projects/HuffmanDecoder.h"

#include <cstring>
#include <memory>

namespace studio {

namespace {

// Empty blocks add no output, so the expected size alone would not stop a long run of them; this
// count does.
constexpr int kMaxBlocks = 1000000;
constexpr qint64 kBoundedLimit = 2097152;

constexpr quint8 kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Two tables of 10240 four-byte entries, about 80 KiB together. inflateRange keeps one on the heap
// and rebuilds it for each dynamic block.
struct Codes
{
    HuffmanDecoder literals;
    HuffmanDecoder distances;
};

// produced never passes expected, because the space left is checked before each write. When out is
// set, it must have room for expected bytes.
struct State
{
    qint64 produced = 0;
    qint64 expected = 0;
    uchar *out = nullptr; // null when only counting
};

Codes *makeFixedCodes()
{
    auto *codes = new Codes;
    quint8 lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    codes->literals.build(lengths, 288, HuffmanDecoder::Alphabet::LiteralLength);
    std::memset(lengths, 5, 32);
    codes->distances.build(lengths, 32, HuffmanDecoder::Alphabet::Distance);
    return codes;
}

// Built once per process and kept for its lifetime.
const Codes &fixedCodes()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const Codes *codes = makeFixedCodes();
    return *codes;
}

// False for the format failures that need no text; DeflateError otherwise.
bool readDynamicCodes(DeflateBitReader &in, Codes &codes)
{
    const int hlit = 257 + int(in.readBits(5));
    const int hdist = 1 + int(in.readBits(5));
    const int hclen = 4 + int(in.readBits(4));
    if (hlit > 286)
        return false;

    // Lengths that are not sent stay zero: with hclen 4, only symbols 16, 17, 18 and 0 can have a
    // code.
    quint8 clLengths[19] = {};
    for (int i = 0; i < hclen; ++i)
        clLengths[kCodeLengthOrder[i]] = quint8(in.readBits(3));
    HuffmanDecoder clCode;
    clCode.build(clLengths, 19, HuffmanDecoder::Alphabet::CodeLengths);

    // Literal and distance lengths form one sequence in the stream, so a repeat may begin among
    // the first and run on into the second.
    quint8 lengths[286 + 32];
    const int total = hlit + hdist;
    int n = 0;
    while (n < total) {
        const int symbol = int(HuffmanDecoder::entryValue(clCode.decode(in)));
        if (symbol < 16) {
            lengths[n++] = quint8(symbol);
            continue;
        }
        int repeat = 0;
        quint8 value = 0;
        if (symbol == 16) {
            if (n == 0)
                return false;
            value = lengths[n - 1];
            repeat = 3 + int(in.readBits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.readBits(3));
        } else if (symbol == 18) {
            repeat = 11 + int(in.readBits(7));
        } else {
            return false;
        }
        // Tested before the memset, this keeps the writes inside the array: with total 258 and n
        // 250, a repeat of 11 is refused.
        if (repeat > total - n)
            return false;
        std::memset(lengths + n, value, size_t(repeat));
        n += repeat;
    }
    // Without a code for symbol 256 the block could never signal its end. The element is always
    // filled, since hlit is at least 257.
    if (lengths[256] == 0)
        return false;
    codes.literals.build(lengths, hlit, HuffmanDecoder::Alphabet::LiteralLength);
    codes.distances.build(lengths + hlit, hdist, HuffmanDecoder::Alphabet::Distance);
    return true;
}

// The caller must have checked that distance <= pos and length <= capacity - pos.
inline void copyMatch(uchar *out, qint64 pos, qint64 distance, qint64 length, qint64 capacity)
{
    uchar *dst = out + pos;
    const uchar *src = dst - distance;
    // Whole chunks can write up to 7 bytes past the match: a length of 10 writes 16. Without 8
    // spare bytes, the paths below write exactly length bytes.
    if (distance >= 8 && pos + length + 8 <= capacity) {
        // Chunks of 8 never overlap their own source when distance >= 8;
        // the overshoot lands inside the buffer and is overwritten later.
        uchar *const end = dst + length;
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
        return;
    }
    if (distance == 1) {
        std::memset(dst, *src, size_t(length));
        return;
    }
    // Going forward byte by byte lets the copy read what it has just written: distance 3 and
    // length 7 after abc give abcabca.
    for (qint64 i = 0; i < length; ++i)
        dst[i] = src[i];
}

// Decodes the symbols of one Huffman-coded block. Returns false for the
// failures that need no text, true at the end of block.
template <bool WithOutput> bool decodeSymbols(DeflateBitReader &in, const Codes &codes, State &st)
{
    using H = HuffmanDecoder;
    qint64 produced = st.produced;
    const qint64 expected = st.expected;
    uchar *const out = st.out;
    for (;;) {
        in.refill();
        quint32 e = codes.literals.lookup(in.peek());
        int bits = int(H::entryBits(e));
        quint32 kind = H::entryKind(e);
        if (kind == H::Literal) {
            if (bits > in.available())
                throw DeflateError{"truncated deflate"};
            in.consume(bits);
            if (produced == expected)
                return false;
            if constexpr (WithOutput)
                out[produced] = uchar(H::entryValue(e));
            ++produced;
            // A second literal usually fits in the bits already buffered.
            if (in.available() >= 15) {
                e = codes.literals.lookup(in.peek());
                // With 15 bits buffered even the longest code fits, so no availability check is
                // needed. An entry of another kind is not consumed and is looked up again on the
                // next pass.
                if (H::entryKind(e) == H::Literal) {
                    in.consume(int(H::entryBits(e)));
                    if (produced == expected)
                        return false;
                    if constexpr (WithOutput)
                        out[produced] = uchar(H::entryValue(e));
                    ++produced;
                }
            }
            continue;
        }
        if (kind == H::EndOfBlock) {
            if (bits > in.available())
                throw DeflateError{"truncated deflate"};
            in.consume(bits);
            st.produced = produced;
            return true;
        }
        if (kind != H::Length)
            throw DeflateError{"invalid huffman symbol"};
        if (bits > in.available())
            throw DeflateError{"truncated deflate"};
        in.consume(bits);
        const qint64 length = qint64(H::entryValue(e)) + in.take(int(H::entryExtra(e)));

        // A distance takes at most 15 code bits and 13 extra bits, hence 28.
        if (in.available() < 28)
            in.refill();
        e = codes.distances.lookup(in.peek());
        bits = int(H::entryBits(e));
        if (H::entryKind(e) != H::DistanceCode)
            return false; // distance symbols 30 and 31, or bits of no code
        if (bits > in.available())
            throw DeflateError{"truncated deflate"};
        in.consume(bits);
        const qint64 distance = qint64(H::entryValue(e)) + in.take(int(H::entryExtra(e)));
        // A match may neither start before the first output byte nor run past the expected end;
        // copyMatch relies on both.
        if (distance > produced || length > expected - produced)
            return false;
        if constexpr (WithOutput)
            copyMatch(out, produced, distance, length, expected);
        produced += length;
    }
}

bool inflateRange(const uchar *data, qint64 start, qint64 end, State &st)
{
    DeflateBitReader in(data, start, end);
    auto codes = std::make_unique<Codes>();
    int blocks = 0;
    bool final = false;
    while (!final) {
        if (++blocks > kMaxBlocks)
            return false;
        final = in.readBits(1) != 0;
        const quint32 type = in.readBits(2);
        if (type == 0) {
            in.skipToByteBoundary();
            const quint32 len = in.readBits(16);
            const quint32 nlen = in.readBits(16);
            // The second length must be the bitwise complement of the first: 0x0005 goes with
            // 0xFFFA.
            if ((len ^ nlen) != 0xFFFF)
                return false;
            const uchar *bytes = in.takeBytes(len);
            if (qint64(len) > st.expected - st.produced)
                return false;
            if (st.out)
                std::memcpy(st.out + st.produced, bytes, len);
            st.produced += len;
            continue;
        }
        const Codes *blockCodes = &fixedCodes();
        if (type == 2) {
            if (!readDynamicCodes(in, *codes))
                return false;
            blockCodes = codes.get();
        } else if (type != 1) {
            return false;
        }
        const bool ok = st.out ? decodeSymbols<true>(in, *blockCodes, st) : decodeSymbols<false>(in, *blockCodes, st);
        if (!ok)
            return false;
    }
    in.skipToByteBoundary();
    return st.produced == st.expected && in.atEnd();
}

} // namespace

bool inflate(const QByteArray &input, qint64 startOffset, qint64 endOffset, qint64 expectedSize, QByteArray *output)
{
    if (startOffset < 0 || endOffset < startOffset || endOffset > input.size() || expectedSize < 0)
        return false;
    State st;
    st.expected = expectedSize;
    if (output) {
        if (output->size() < expectedSize)
            return false;
        st.out = reinterpret_cast<uchar *>(output->data());
    }
    try {
        return inflateRange(reinterpret_cast<const uchar *>(input.constData()), startOffset, endOffset, st);
    } catch (const DeflateError &) {
        return false;
    }
}

bool zlibUncompress(const QByteArray &data, qint64 expectedSize)
{
    // Prefix, zlib header and Adler-32 take 4 + 2 + 4 bytes, so 10 is the least size; it also
    // keeps the end offset from falling below 6.
    if (data.size() <= 9)
        return false;
    const quint32 cmf = uchar(data[4]);
    const quint32 flg = uchar(data[5]);
    // Requires method 8 (deflate), a window of at most 32 KiB, a header divisible by 31 (0x78DA is
    // 30938, or 31 * 998) and no preset dictionary.
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0)
        return false;
    return inflate(data, 6, data.size() - 4, expectedSize, nullptr);
}

QByteArray inflateBounded(const QByteArray &data, qint64 expectedSize)
{
    // A size of zero is refused, so an empty result always means failure.
    if (data.isEmpty() || data.size() > kBoundedLimit || expectedSize < 1 || expectedSize > kBoundedLimit)
        return {};
    QByteArray buffer(qsizetype(expectedSize), '\0');
    if (!inflate(data, 0, data.size(), expectedSize, &buffer))
        return {};
    return buffer;
}

} // namespace studio
