/*
 * Turns the code lengths of a canonical deflate Huffman code into a lookup table of packed
 * entries. A root table resolves short codes in one step; longer ones go through subtables placed
 * behind it in the same array. Codes are stored bit-reversed because the reader delivers the first
 * bit as the lowest. Length and distance entries already carry their base and extra-bit count. Bad
 * lengths raise DeflateError, and a failure while subtables are placed leaves the table partly
 * filled.
 */
#include "projects/HuffmanDecoder.h"

namespace studio {

namespace {

// Indexed by symbol minus 257. Symbol 265 has base 11 and one extra bit, so it means 11 or 12.
constexpr quint16 kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr quint8 kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Symbol 29 reaches furthest: 24577 plus 13 extra bits gives at most 32768.
constexpr quint16 kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr quint8 kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Packs the code length in bits 0-4, the kind in 5-7, the extra-bit count in 8-15 and the value
// from 16 up. Nothing is masked, so a field that is too large would spill into the next.
constexpr quint32 makeEntry(quint32 bits, quint32 kind, quint32 extra, quint32 value)
{
    return bits | (kind << 5) | (extra << 8) | (value << 16);
}

quint32 symbolEntry(int symbol, int length, HuffmanDecoder::Alphabet alphabet)
{
    using H = HuffmanDecoder;
    switch (alphabet) {
    case H::Alphabet::CodeLengths: return makeEntry(length, H::Plain, 0, symbol);
    case H::Alphabet::LiteralLength:
        if (symbol < 256)
            return makeEntry(length, H::Literal, 0, symbol);
        if (symbol == 256)
            return makeEntry(length, H::EndOfBlock, 0, 0);
        if (symbol <= 285)
            return makeEntry(length, H::Length, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
        // Symbols past 285 still take up code space, so they get an entry with their real length,
        // marked Invalid.
        return makeEntry(length, H::Invalid, 0, symbol);
    case H::Alphabet::Distance:
        if (symbol < 30)
            return makeEntry(length, H::DistanceCode, kDistanceExtra[symbol], kDistanceBase[symbol]);
        return makeEntry(length, H::Invalid, 0, symbol);
    }
    return makeEntry(length, H::Invalid, 0, symbol);
}

// Reverses the low length bits: 110 with length 3 becomes 011.
quint32 reverseBits(quint32 code, int length)
{
    quint32 r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

} // namespace

void HuffmanDecoder::build(const quint8 *lengths, int count, Alphabet alphabet)
{
    int counts[16] = {};
    int maxLength = 0;
    for (int i = 0; i < count; ++i) {
        // Must come before the length is used as an index into the 16 counters.
        if (lengths[i] > 15)
            throw DeflateError{"invalid code length"};
        if (lengths[i] != 0) {
            ++counts[lengths[i]];
            maxLength = qMax(maxLength, int(lengths[i]));
        }
    }

    // Canonical first codes; a code whose codes of some length do not fit
    // the code space left by the shorter ones is oversubscribed.
    quint32 nextCode[16] = {};
    quint32 code = 0;
    for (int len = 1; len <= 15; ++len) {
        // Lengths {2, 1, 3, 3} give first codes 0, 10 and 110 for lengths 1, 2 and 3. At length 3,
        // 6 + 2 fills the space of 8 exactly and passes.
        code = (code + quint32(counts[len - 1] * (len > 1))) << 1;
        nextCode[len] = code;
        if (quint64(code) + quint64(counts[len]) > (quint64(1) << len))
            throw DeflateError{"oversubscribed huffman tree"};
    }

    const int preferredRoot = alphabet == Alphabet::LiteralLength ? 10 : alphabet == Alphabet::Distance ? 8 : 7;
    // The root shrinks to the longest code in use but keeps at least one bit, so a code without
    // symbols still gets a table of two invalid entries.
    m_rootBits = qMax(1, qMin(preferredRoot, maxLength));
    m_rootMask = (1u << m_rootBits) - 1;
    const int subBits = qMax(0, maxLength - m_rootBits);
    const int rootSize = 1 << m_rootBits;
    const quint32 invalid = makeEntry(0, Invalid, 0, 0);
    // Slots that an incomplete code leaves unfilled stay Invalid.
    for (int i = 0; i < rootSize; ++i)
        m_table[i] = invalid;
    int used = rootSize;

    for (int symbol = 0; symbol < count; ++symbol) {
        const int len = lengths[symbol];
        if (len == 0)
            continue;
        const quint32 rev = reverseBits(nextCode[len]++, len);
        const quint32 entry = symbolEntry(symbol, len, alphabet);
        if (len <= m_rootBits) {
            // The bits above a short code can be anything, so its entry is repeated: length 3 in a
            // 7-bit root fills 16 slots.
            for (quint32 i = rev; i < quint32(rootSize); i += 1u << len)
                m_table[i] = entry;
            continue;
        }
        const quint32 prefix = rev & m_rootMask;
        // The first long code with this prefix reserves the subtable. No short code can own the
        // slot, because the length check above keeps codes prefix-free.
        if (entryKind(m_table[prefix]) != SubTable) {
            const int size = 1 << subBits;
            if (used + size > kMaxEntries)
                throw DeflateError{"oversubscribed huffman tree"};
            for (int i = 0; i < size; ++i)
                m_table[used + i] = invalid;
            m_table[prefix] = makeEntry(subBits, SubTable, 0, used);
            used += size;
        }
        const quint32 offset = entryValue(m_table[prefix]);
        const int highLen = len - m_rootBits;
        // With a 10-bit root and a longest code of 13, a 12-bit code has two high bits and fills
        // two of eight slots. The entry keeps the full length of 12, not the two bits.
        for (quint32 j = rev >> m_rootBits; j < (1u << subBits); j += 1u << highLen)
            m_table[offset + j] = entry;
    }
}

} // namespace studio
