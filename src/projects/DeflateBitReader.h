#pragma once
// Bit reader over a byte range for the inflate decoder. Bits are taken from
// each byte least significant first. A 64-bit buffer is refilled a word at a
// time so the decoder can look ahead up to 56 bits with one refill; the
// buffered bits always come from bytes inside the range, so the position
// arithmetic stays exact.

#include <QtGlobal>

#include <cstdint>
#include <cstring>

namespace studio {

// Raised inside the decoder only; inflate() turns it into a plain false.
struct DeflateError
{
    const char *text;
};

class DeflateBitReader
{
public:
    DeflateBitReader(const uchar *data, qint64 startByte, qint64 endByte)
        : m_begin(data)
        , m_next(data + startByte)
        , m_end(data + endByte)
    {}

    // Reads n bits (0..24); the first bit read is the least significant one.
    quint32 readBits(int n)
    {
        if (n < 0 || n > 24)
            throw DeflateError{"truncated deflate"};
        if (m_count < n) {
            refill();
            if (m_count < n)
                throw DeflateError{"truncated deflate"};
        }
        const quint32 v = quint32(m_buf & ((quint64(1) << n) - 1));
        consume(n);
        return v;
    }

    void skipToByteBoundary()
    {
        // m_next is always byte aligned, so the position's bit offset within
        // its byte is what the buffer holds beyond whole bytes.
        consume(m_count & 7);
    }

    // Whole bytes at the current position (byte boundary only); returns a
    // pointer into the input and advances past them.
    const uchar *takeBytes(qint64 n)
    {
        if ((m_count & 7) != 0)
            throw DeflateError{"truncated stored block"};
        // Give the buffered whole bytes back to the input.
        m_next -= m_count >> 3;
        m_buf = 0;
        m_count = 0;
        if (n < 0 || n > m_end - m_next)
            throw DeflateError{"truncated stored block"};
        const uchar *p = m_next;
        m_next += n;
        return p;
    }

    bool atEnd() const { return m_next == m_end && m_count == 0; }

    qint64 bitPosition() const { return (m_next - m_begin) * 8 - m_count; }

    // --- fast path used by the decoder's inner loop ---

    // Makes at least 56 bits available unless the input ends first.
    inline void refill()
    {
        if (m_end - m_next >= 8) {
            quint64 w;
            std::memcpy(&w, m_next, 8);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
            w = __builtin_bswap64(w);
#endif
            m_buf |= w << m_count;
            m_next += 7 - (m_count >> 3);
            m_count |= 56;
        } else {
            while (m_count <= 56 && m_next < m_end) {
                m_buf |= quint64(*m_next++) << m_count;
                m_count += 8;
            }
        }
    }

    quint64 peek() const
    {
        return m_buf;
    }
    int available() const
    {
        return m_count;
    }

    inline void consume(int n)
    {
        m_buf >>= n;
        m_count -= n;
    }

    // Takes n bits that the caller knows are available (n may be 0).
    inline quint32 take(int n)
    {
        if (n > m_count)
            throw DeflateError{"truncated deflate"};
        const quint32 v = quint32(m_buf & ((quint64(1) << n) - 1));
        consume(n);
        return v;
    }

private:
    const uchar *m_begin;
    const uchar *m_next;
    const uchar *m_end;
    quint64 m_buf = 0;
    int m_count = 0;
};

} // namespace studio
