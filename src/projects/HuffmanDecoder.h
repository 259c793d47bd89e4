#pragma once
// Canonical Huffman code of a deflate block, decoded through lookup tables:
// one root table indexed by the next rootBits input bits, and second-level
// tables for the longer codes. Each entry already carries what the symbol
// means (literal, match length base, distance base, end of block, invalid),
// so the decoder's inner loop needs one or two lookups per symbol.

#include "projects/DeflateBitReader.h"

#include <QtGlobal>

#include <array>

namespace studio {

class HuffmanDecoder
{
public:
    // What a code's symbols stand for.
    enum class Alphabet { CodeLengths, LiteralLength, Distance };

    enum EntryKind : quint32 {
        Literal = 0,
        Length = 1,
        EndOfBlock = 2,
        Invalid = 3,
        SubTable = 4,
        DistanceCode = 5,
        Plain = 6, // a code-length symbol
    };

    // Entry layout: bits 0-4 code length (or, for SubTable, the number of
    // index bits of the sub-table), 5-7 kind, 8-11 extra bits, 16-31 value.
    static constexpr quint32 entryBits(quint32 e) { return e & 31; }
    static constexpr quint32 entryKind(quint32 e) { return (e >> 5) & 7; }
    static constexpr quint32 entryExtra(quint32 e) { return (e >> 8) & 15; }
    static constexpr quint32 entryValue(quint32 e) { return e >> 16; }

    // Builds the code from per-symbol lengths (the symbol is the index).
    // Throws DeflateError for a length above 15 or an oversubscribed code;
    // incomplete codes are accepted, their unused bit patterns decode as
    // Invalid and fail only when met.
    void build(const quint8 *lengths, int count, Alphabet alphabet);

    // Looks up the entry for the buffered bits; the caller must still check
    // that the entry's code length is available.
    inline quint32 lookup(quint64 bits) const
    {
        quint32 e = m_table[bits & m_rootMask];
        if (entryKind(e) == SubTable) {
            const quint32 sub = entryBits(e);
            e = m_table[entryValue(e) + ((bits >> m_rootBits) & ((1u << sub) - 1))];
        }
        return e;
    }

    // Decodes one symbol entry from the reader (refilling as needed).
    quint32 decode(DeflateBitReader &reader) const
    {
        if (reader.available() < 15)
            reader.refill();
        const quint32 e = lookup(reader.peek());
        const int n = int(entryBits(e));
        if (entryKind(e) == Invalid)
            throw DeflateError{"invalid huffman symbol"};
        if (n > reader.available())
            throw DeflateError{"truncated deflate"};
        reader.consume(n);
        return e;
    }

private:
    // Root table plus room for every second-level table a code can need:
    // at most one sub-table per symbol longer than the root, each of at most
    // 2^(15 - rootBits) entries.
    static constexpr int kMaxEntries = 1024 + 288 * 32;

    int m_rootBits = 0;
    quint32 m_rootMask = 0;
    std::array<quint32, kMaxEntries> m_table;
};

} // namespace studio
