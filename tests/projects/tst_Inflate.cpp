/*
 * Exercises a deflate decoder from two sides: streams packed by zlib from seeded sample data must
 * unpack to the same bytes, and streams built bit by bit must be accepted or refused as their rows
 * say. sample() feeds rawDeflate(), whose result goes to inflate() with and without an output
 * buffer; BitWriter builds the blocks that zlib would not emit. The rule checked throughout is
 * exactness: the stream has to yield the expected number of bytes and end with the given input.
 * The zlib-wrapped form, the bounded entry point and the bit reader have tests of their own. Test
 * functions share no state, so each can run alone.
 */
#include "projects/DeflateBitReader.h"
#include "projects/Inflate.h"

#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

using namespace studio;

namespace {

// Writes a deflate bit stream: plain values least significant bit first,
// Huffman codes most significant bit first.
class BitWriter
{
public:
    // Takes the low n bits of value, lowest first: bits(2, 2) appends 0 and then 1. Header fields
    // and extra bits use this order.
    void bits(quint32 value, int n)
    {
        for (int i = 0; i < n; ++i)
            bit((value >> i) & 1);
    }
    // Walks down from bit n - 1, so code(1, 2) appends 0 and then 1, the reverse of bits(1, 2).
    // Swapping the two calls yields a different stream without any error here.
    void code(quint32 code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((code >> i) & 1);
    }
    // A symbol of the fixed literal/length code.
    void fixedSymbol(int s)
    {
        // The four ranges follow the fixed code of deflate: 'a' (97) becomes 0x30 + 97 = 0x91 in 8
        // bits, end of block (256) seven zero bits, and 285 becomes 0xC0 + 5 = 0xC5. 286 and 287
        // also get codes, which lets a test write symbols that stand for no length.
        if (s < 144)
            code(0x30 + s, 8);
        else if (s < 256)
            code(0x190 + (s - 144), 9);
        else if (s < 280)
            code(s - 256, 7);
        else
            code(0xC0 + (s - 280), 8);
    }
    // Fixed distance codes are plain five-bit numbers, so 30 and 31 can be written although
    // deflate gives them no distance. Extra bits are not added; a caller using symbol 4 or above
    // must append them with bits().
    void fixedDistance(int s) { code(s, 5); }
    QByteArray bytes() const { return m_bytes; }

private:
    // Fills each byte from its lowest bit upwards, the packing order of deflate.
    void bit(quint32 b)
    {
        // A fresh byte starts as zero, so unused high bits at the end of the stream are zero
        // padding and a 0 bit needs no write below.
        if (m_used == 0)
            m_bytes.append('\0');
        // The uchar cast keeps a byte with its top bit set from being sign-extended before the OR.
        if (b)
            m_bytes[m_bytes.size() - 1] = char(uchar(m_bytes.back()) | (1u << m_used));
        // Wraps from 7 to 0, which makes the next call append a byte.
        m_used = (m_used + 1) & 7;
    }
    QByteArray m_bytes;
    // Bits already taken in the last byte, 0 to 7; 0 means that the next bit opens a new byte.
    int m_used = 0;
};

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Packs data in one go and returns an empty array on failure. That mark is unambiguous, because
// even empty input packs to at least one block.
QByteArray rawDeflate(const QByteArray &data, int level, int strategy, int windowBits = 15, int memLevel = 8)
{
    z_stream zs{};
    // Negative window bits make zlib write bare deflate, without the two-byte header and the
    // Adler-32, which is the form inflate() is given here.
    if (deflateInit2(&zs, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK)
        return {};
    // deflateBound() covers the worst case, so the single deflate() call below has room to finish
    // and no output loop is needed.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size())) + 64), '\0');
    // next_in is not a pointer to const by default; deflate() only reads through it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    // Z_FINISH reports Z_STREAM_END once the final block is out; any other code would leave a
    // partial stream, which must not reach a test as valid data.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Several shapes of input: noise, text, long runs, and a mix with repeats at
// every distance range.
QByteArray sample(const QByteArray &kind, int size, quint32 seed)
{
    // A fixed seed makes the bytes repeatable, so a failing case can be reproduced from kind, size
    // and seed. The result has exactly size bytes, and an unknown kind falls through to the mixed
    // shape.
    QRandomGenerator rng(seed);
    QByteArray d;
    d.reserve(size);
    if (kind == "random") {
        for (int i = 0; i < size; ++i)
            d.append(char(rng.bounded(256)));
    } else if (kind == "text") {
        // The array has nine entries, the bound passed to rng.bounded() below; change both
        // together. The cut to size may split a word or a multi-byte character, which is harmless
        // because only bytes are compared.
        static const char *words[] = {"робот ", "motor ", "sensor(", "); ", "while ", "\n    ", "42", "{}", "EV3 "};
        while (d.size() < size)
            d.append(words[rng.bounded(9)]);
        d.truncate(size);
    } else if (kind == "runs") {
        // Runs are 1 to 599 bytes long, as the upper bound is exclusive, and use the values 0 to
        // 3. Long ones exceed 258, the longest match deflate can express, and so need several
        // matches.
        while (d.size() < size)
            d.append(QByteArray(int(rng.bounded(1, 600)), char(rng.bounded(4))));
        d.truncate(size);
    } else { // mixed
        while (d.size() < size) {
            const int pick = int(rng.bounded(3));
            // The first pass always lands here, since there is nothing to copy yet; later about
            // one pass in three adds 20 fresh random bytes.
            if (pick == 0 || d.size() < 4) {
                for (int i = 0; i < 20; ++i)
                    d.append(char(rng.bounded(256)));
            } else {
                // The + 1 makes the largest distance reachable: with 20 bytes present the range is
                // 1 to 20, and from 32768 bytes on it stays at the deflate window of 32768.
                const int dist = int(rng.bounded(1, int(qMin<qsizetype>(d.size(), 32768)) + 1));
                const int len = int(rng.bounded(3, 300));
                // The source index moves along with the growing array, so a distance smaller than
                // len repeats bytes that this same loop appended, as an overlapping deflate match
                // does.
                for (int i = 0; i < len; ++i)
                    d.append(d[d.size() - dist]);
            }
        }
        // The last run or copy can overshoot size.
        d.truncate(size);
    }
    return d;
}

} // namespace

// Qt Test calls each private slot as a test; a slot with the suffix _data fills the table for the
// slot of the same name, which then runs once per row.
class TestInflate : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void windowSizes();
    void qCompressForm();
    void handMadeStreams_data();
    void handMadeStreams();
    void exactSizeContract();
    void blockLimit();
    void zlibHeader_data();
    void zlibHeader();
    void boundedLimits();
    void bitReader();
};

void TestInflate::roundTrip_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strategy");
    // The strategies steer which block contents the decoder meets: Z_HUFFMAN_ONLY uses no matches,
    // Z_RLE only distance 1, and Z_FIXED no dynamic codes.
    const struct
    {
        const char *name;
        int value;
    } strategies[] = {
        {"default", Z_DEFAULT_STRATEGY},
        {"filtered", Z_FILTERED},
        {"huffman", Z_HUFFMAN_ONLY},
        {"rle", Z_RLE},
        {"fixed", Z_FIXED},
    };
    // Ten levels by five strategies give 50 rows, named like "level6-rle".
    for (int level = 0; level <= 9; ++level)
        for (const auto &s : strategies)
            QTest::addRow("level%d-%s", level, s.name) << level << s.value;
}

void TestInflate::roundTrip()
{
    QFETCH(int, level);
    QFETCH(int, strategy);
    const QList<QByteArray> kinds = {"random", "text", "runs", "mixed"};
    // 0 covers a stream without output; 70000 exceeds both the 32768-byte window and the 65535
    // bytes that one stored block can hold.
    const QList<int> sizes = {0, 1, 3, 257, 70000, 300000};
    // Counts from 1 to 24 over the four kinds and six sizes and restarts in each row, so all rows
    // pack the same data.
    quint32 seed = 1;
    for (const QByteArray &kind : kinds) {
        for (int size : sizes) {
            const QByteArray data = sample(kind, size, seed++);
            const QByteArray packed = rawDeflate(data, level, strategy);
            QVERIFY2(!packed.isEmpty(), "zlib failed");
            const QByteArray where = kind + " " + QByteArray::number(size);
            // Prefilled with 'x' rather than zeros, because the "runs" data contain zeros and an
            // unwritten stretch could otherwise pass as correct.
            QByteArray out(data.size(), 'x');
            QVERIFY2(inflate(packed, 0, packed.size(), data.size(), &out), where);
            QVERIFY2(out == data, where);
            // Without a buffer the decoder must reach the same verdict.
            QVERIFY2(inflate(packed, 0, packed.size(), data.size()), where);
            // One byte more or fewer expected, one byte more or fewer of input.
            QVERIFY2(!inflate(packed, 0, packed.size(), data.size() + 1), where);
            // Size 0 is skipped, as it would ask for -1 bytes, a case that exactSizeContract()
            // covers.
            if (size > 0)
                QVERIFY2(!inflate(packed, 0, packed.size(), data.size() - 1), where);
            QVERIFY2(!inflate(packed + '\0', 0, packed.size() + 1, data.size()), where);
            QVERIFY2(!inflate(packed, 0, packed.size() - 1, data.size()), where);
        }
    }
}

void TestInflate::windowSizes()
{
    const QByteArray data = sample("mixed", 200000, 77);
    for (int wbits = 9; wbits <= 15; ++wbits) {
        // Windows run from 512 to 32768 bytes, and memory level 1 makes zlib close its blocks much
        // sooner than 9. The decoder is told neither setting.
        for (int mem : {1, 9}) {
            const QByteArray packed = rawDeflate(data, 9, Z_DEFAULT_STRATEGY, wbits, mem);
            QByteArray out(data.size(), '\0');
            QVERIFY(inflate(packed, 0, packed.size(), data.size(), &out));
            QCOMPARE(out, data);
        }
    }
}

void TestInflate::qCompressForm()
{
    const QByteArray data = sample("text", 100000, 5);
    const QByteArray c = qCompress(data, 9);
    // qCompress() puts a four-byte big-endian length first, so the zlib header sits at offsets 4
    // and 5.
    QCOMPARE(uchar(c[4]), uchar(0x78));
    QCOMPARE(uchar(c[5]), uchar(0xDA));
    QVERIFY(zlibUncompress(c, data.size()));
    QVERIFY(!zlibUncompress(c, data.size() - 1));
    QVERIFY(!zlibUncompress(c, data.size() + 1));
    QVERIFY(!zlibUncompress(c + 'x', data.size())); // a byte after the Adler-32
    // The checksum's value is ignored, but a stream one byte short is still refused.
    QVERIFY(!zlibUncompress(c.left(c.size() - 1), data.size()));
    // The Adler-32 itself is not compared here.
    QByteArray badAdler = c;
    badAdler[badAdler.size() - 1] = char(badAdler.back() ^ 1);
    QVERIFY(zlibUncompress(badAdler, data.size()));
}

void TestInflate::handMadeStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("expected"); // empty with ok=false for failures
    QTest::addColumn<bool>("ok");

    QTest::newRow("empty fixed block") << hex("0300") << qint64(0) << QByteArray() << true;
    // 01 is a final stored block, 0500 the length 5 with its low byte first, faff its complement
    // 0xFFFA, then the five letters.
    QTest::newRow("stored 5") << hex("010500faff68656c6c6f") << qint64(5) << QByteArray("hello") << true;
    QTest::newRow("stored 5 as 4") << hex("010500faff68656c6c6f") << qint64(4) << QByteArray() << false;
    QTest::newRow("stored 5 as 6") << hex("010500faff68656c6c6f") << qint64(6) << QByteArray() << false;
    QTest::newRow("stored extra byte") << hex("010500faff68656c6c6f00") << qint64(5) << QByteArray() << false;
    QTest::newRow("stored cut short") << hex("010500faff68656c6c") << qint64(5) << QByteArray() << false;
    QTest::newRow("stored bad NLEN") << hex("010500fbff68656c6c6f") << qint64(5) << QByteArray() << false;
    QTest::newRow("block type 3") << hex("07") << qint64(0) << QByteArray() << false;
    // 02 opens a fixed block with the final flag clear; its end-of-block code follows, but no
    // further block does.
    QTest::newRow("no final block") << hex("0200") << qint64(0) << QByteArray() << false;
    QTest::newRow("nothing") << QByteArray() << qint64(0) << QByteArray() << false;

    {
        BitWriter w; // literal 'a', then length 258 at distance 1
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol('a');
        // Symbol 285 is length 258 with no extra bits and distance symbol 0 is distance 1, so the
        // total is 1 + 258 = 259 bytes.
        w.fixedSymbol(285);
        w.fixedDistance(0);
        w.fixedSymbol(256);
        QTest::newRow("length 258 at distance 1") << w.bytes() << qint64(259) << QByteArray(259, 'a') << true;
    }
    {
        BitWriter w; // literal, then a match reaching two bytes back
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol('a');
        // Symbol 257 is length 3 and distance symbol 1 is distance 2, with one byte written so
        // far. The expected size 1 + 3 = 4 fits, which leaves the distance as the reason for
        // refusal.
        w.fixedSymbol(257);
        w.fixedDistance(1);
        w.fixedSymbol(256);
        QTest::newRow("distance before start") << w.bytes() << qint64(4) << QByteArray() << false;
    }
    {
        BitWriter w; // overlapping copy "ab" -> "ababab"
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol('a');
        w.fixedSymbol('b');
        // Length 4 at distance 2: the last two bytes come from the copy itself.
        w.fixedSymbol(258);
        w.fixedDistance(1);
        w.fixedSymbol(256);
        QTest::newRow("overlapping copy") << w.bytes() << qint64(6) << QByteArray("ababab") << true;
    }
    for (int sym : {286, 287}) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol(sym);
        w.fixedDistance(0);
        w.fixedSymbol(256);
        QTest::addRow("fixed symbol %d", sym) << w.bytes() << qint64(3) << QByteArray() << false;
    }
    for (int dsym : {30, 31}) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol('a');
        w.fixedSymbol(257);
        w.fixedDistance(dsym);
        w.fixedSymbol(256);
        QTest::addRow("distance symbol %d", dsym) << w.bytes() << qint64(4) << QByteArray() << false;
    }
    {
        BitWriter w; // literal past the expected size
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedSymbol('a');
        w.fixedSymbol('b');
        w.fixedSymbol(256);
        QTest::newRow("literal beyond size") << w.bytes() << qint64(1) << QByteArray() << false;
    }

    // Dynamic blocks. The code-length code gives symbols 0, 1, 8 and 18 two
    // bits each (codes 00, 01, 10, 11 in symbol order).
    auto dynamicHeader = [](BitWriter &w, int hlitBits, int hdist) {
        w.bits(1, 1);
        w.bits(2, 2);
        // The two counts are passed differently: hlitBits is the raw field, to which deflate adds
        // 257, while hdist is the real count and is stored less 1.
        w.bits(quint32(hlitBits), 5);
        w.bits(quint32(hdist - 1), 5);
        w.bits(15, 4); // all 19 code-length lengths
        // Deflate fixes this order for the code-length lengths; another order would assign them to
        // the wrong symbols.
        const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int s : order)
            w.bits((s == 0 || s == 1 || s == 8 || s == 18) ? 2 : 0, 3);
    };
    // Any symbol other than 0, 1 or 8 is written as 18, and the caller must then add the seven
    // extra bits of 18 itself.
    auto cl = [](BitWriter &w, int s) { w.code(s == 0 ? 0 : s == 1 ? 1 : s == 8 ? 2 : 3, 2); };
    {
        BitWriter w; // 256 literals of length 8, end of block with length 0
        dynamicHeader(w, 0, 1);
        for (int i = 0; i < 256; ++i)
            cl(w, 8);
        // 256 codes of length 8 already fill the code space, and 256 + 1 + 1 lengths match the 257
        // + 1 announced by the header, so the missing end-of-block code is what remains wrong.
        cl(w, 0);
        cl(w, 1);
        QTest::newRow("end of block without code") << w.bytes() << qint64(0) << QByteArray() << false;
    }
    {
        BitWriter w; // a sound dynamic block: literals 0-127 and end of block
        dynamicHeader(w, 0, 1);
        for (int i = 0; i < 128; ++i)
            cl(w, 8);
        // 128 zeros (18 with 7 extra bits: 11 + 117) then end of block = 1
        cl(w, 18);
        w.bits(117, 7);
        // End of block takes half of the code space and 128 codes of length 8 the other half
        // (128/256), so the literal code is complete.
        cl(w, 1);
        cl(w, 1); // one distance code of length 1 (incomplete, allowed)
        // literals 0..127 of length 8 and symbol 256 of length 1: codes are
        // 256 -> "0", literal i -> 1 followed by 7 bits... build them:
        // canonical: length 1: 256 = 0; length 8: i = 0b10000000 + i.
        w.code(0x80 + 'h', 8);
        w.code(0x80 + 'i', 8);
        w.code(0, 1);
        QTest::newRow("dynamic incomplete distance code") << w.bytes() << qint64(2) << QByteArray("hi") << true;
    }
    // The counts become 287 and 288, above the 286 literal/length codes deflate permits.
    for (int hlitBits : {30, 31}) {
        BitWriter w;
        dynamicHeader(w, hlitBits, 1);
        QTest::addRow("HLIT %d", 257 + hlitBits) << w.bytes() << qint64(0) << QByteArray() << false;
    }
    {
        BitWriter w; // repeat code 16 with nothing before it
        w.bits(1, 1);
        w.bits(2, 2);
        w.bits(0, 5);
        w.bits(0, 5);
        w.bits(0, 4); // four lengths: 16, 17, 18, 0
        w.bits(1, 3);
        w.bits(1, 3);
        w.bits(0, 3);
        w.bits(0, 3);
        // 16 and 17 both have length 1, so 16 gets code 0. It asks for the previous length to be
        // repeated, and it is the first symbol.
        w.code(0, 1); // symbol 16
        w.bits(0, 2);
        QTest::newRow("repeat without previous length") << w.bytes() << qint64(0) << QByteArray() << false;
    }
    {
        BitWriter w; // code-length code with three codes of length 1
        w.bits(1, 1);
        w.bits(2, 2);
        w.bits(0, 5);
        w.bits(0, 5);
        w.bits(0, 4);
        // Three codes of length 1 claim 3/2 of the code space.
        w.bits(1, 3);
        w.bits(1, 3);
        w.bits(1, 3);
        w.bits(0, 3);
        w.bits(0, 32);
        QTest::newRow("oversubscribed code") << w.bytes() << qint64(0) << QByteArray() << false;
    }
    {
        BitWriter w; // incomplete code-length code (one code "0"); the input meets the missing "1"
        w.bits(1, 1);
        w.bits(2, 2);
        w.bits(0, 5);
        w.bits(0, 5);
        w.bits(0, 4);
        w.bits(0, 3);
        w.bits(0, 3);
        w.bits(0, 3);
        w.bits(1, 3);
        w.code(1, 1);
        w.bits(0, 16);
        QTest::newRow("bits of no code") << w.bytes() << qint64(0) << QByteArray() << false;
    }
    {
        BitWriter w; // a zero run running past HLIT + HDIST
        dynamicHeader(w, 0, 1);
        // Each run stands for 11 + 127 = 138 zeros, so the second already reaches 276, past the
        // 257 + 1 = 258 lengths announced.
        for (int i = 0; i < 3; ++i) {
            cl(w, 18);
            w.bits(127, 7);
        }
        QTest::newRow("length run too long") << w.bytes() << qint64(0) << QByteArray() << false;
    }
}

void TestInflate::handMadeStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, size);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ok);
    QByteArray out(qsizetype(size), '\0');
    QCOMPARE(inflate(stream, 0, stream.size(), size, &out), ok);
    // The verdict must not depend on a buffer being given; its content is compared only for
    // accepted streams.
    QCOMPARE(inflate(stream, 0, stream.size(), size), ok);
    if (ok)
        QCOMPARE(out, expected);
}

void TestInflate::exactSizeContract()
{
    // The range limits what is read; data outside it are ignored.
    const QByteArray stored = hex("ffff010500faff68656c6c6fffff");
    // The third argument is an end offset, not a length: the range 2 to 12 holds exactly the ten
    // bytes of the stored stream. The next two calls move that end onto a stray byte and then
    // beyond the array.
    QVERIFY(inflate(stored, 2, stored.size() - 2, 5));
    QVERIFY(!inflate(stored, 2, stored.size() - 1, 5));
    QVERIFY(!inflate(stored, 2, stored.size() + 1, 5));
    QVERIFY(!inflate(stored, -1, stored.size(), 5));
    QVERIFY(!inflate(stored, 2, stored.size() - 2, -1));
    // Four bytes cannot hold five, and the call must fail rather than write past the buffer.
    QByteArray tooSmall(4, '\0');
    QVERIFY(!inflate(stored, 2, stored.size() - 2, 5, &tooSmall));
    // Empty output is allowed for the unbounded entry point only.
    QVERIFY(inflate(hex("0300"), 0, 2, 0));
    // An empty array is also how inflateBounded() reports failure, so a stream without output
    // cannot be told apart from one.
    QVERIFY(inflateBounded(hex("0300"), 0).isEmpty());
    QCOMPARE(inflateBounded(hex("010500faff68656c6c6f"), 5), QByteArray("hello"));
    QVERIFY(inflateBounded(hex("010500faff68656c6c6f"), 4).isEmpty());
}

void TestInflate::blockLimit()
{
    // Empty fixed blocks of 10 bits: 1000000 blocks pass, one more fails.
    auto blocks = [](int count) {
        BitWriter w;
        for (int i = 0; i < count; ++i) {
            // Only the last block carries the final flag; set earlier, it would end the stream too
            // soon. Such blocks yield no output, so the expected size alone puts no bound on the
            // work.
            w.bits(i == count - 1 ? 1 : 0, 1);
            w.bits(1, 2);
            w.fixedSymbol(256);
        }
        return w.bytes();
    };
    const QByteArray ok = blocks(1000000);
    QVERIFY(inflate(ok, 0, ok.size(), 0));
    const QByteArray tooMany = blocks(1000001);
    QVERIFY(!inflate(tooMany, 0, tooMany.size(), 0));
}

void TestInflate::zlibHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("ok");
    // The two bytes, read as one big-endian number, must be divisible by 31: 0x78DA is 30938 = 31
    // * 998, while 0x78DB leaves 1.
    QTest::newRow("78 DA") << hex("78da") << true;
    QTest::newRow("78 9C") << hex("789c") << true;
    QTest::newRow("78 01") << hex("7801") << true;
    QTest::newRow("08 1D small window") << hex("081d") << true;
    QTest::newRow("78 DB not divisible") << hex("78db") << false;
    QTest::newRow("79 9C method 9") << hex("799c") << false;
    // 0x8898 passes the division by 31 and names method 8, so the window field, one above the
    // largest allowed value 7, has to cause the refusal.
    QTest::newRow("88 98 window 8") << hex("8898") << false;
    // 0x7820 is divisible by 31 too; bit 5 of the second byte announces a dictionary.
    QTest::newRow("78 20 preset dictionary") << hex("7820") << false;
}

void TestInflate::zlibHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, ok);
    // Laid out like qCompress() output: length 5, the header under test, the stored "hello" and
    // its Adler-32.
    const QByteArray doc = hex("00000005") + header + hex("010500faff68656c6c6f") + hex("062c0215");
    QCOMPARE(zlibUncompress(doc, 5), ok);
    // Nine bytes leave three after the length and header, fewer than the checksum alone needs.
    QVERIFY(!zlibUncompress(doc.left(9), 0));
}

void TestInflate::boundedLimits()
{
    const QByteArray data = rawDeflate(QByteArray(2097152, 'z'), 9, Z_DEFAULT_STRATEGY);
    // 2097152 bytes is 2 MiB; the sizes one above and one below must both give an empty result.
    QCOMPARE(inflateBounded(data, 2097152), QByteArray(2097152, 'z'));
    QVERIFY(inflateBounded(data, 2097153).isEmpty());
    QVERIFY(inflateBounded(data, 2097151).isEmpty());
    QVERIFY(inflateBounded(QByteArray(), 1).isEmpty());
    // A stored stream padded to one byte over the input limit.
    QByteArray big = hex("010500faff68656c6c6f");
    big.append(QByteArray(2097153 - big.size(), '\0'));
    QVERIFY(inflateBounded(big, 5).isEmpty());
}

void TestInflate::bitReader()
{
    const QByteArray bytes = hex("b5a10f0102030405060708090a");
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    DeflateBitReader r(p, 0, bytes.size());
    // 0xB5 is 10110101 in binary: the lowest bit is 1, the next three read 010 = 2, and the
    // remaining 0xB becomes the low part of 0xA1B, with 0xA1 above it.
    QCOMPARE(r.readBits(1), 1u);
    QCOMPARE(r.readBits(3), 2u);
    QCOMPARE(r.readBits(0), 0u);
    QCOMPARE(r.readBits(12), 0xA1Bu);
    QCOMPARE(r.bitPosition(), qint64(16));
    bool threw = false;
    try {
        // 88 bits are still left, so the count of 25 itself is refused, not a lack of input.
        r.readBits(25);
    } catch (const DeflateError &) {
        threw = true;
    }
    QVERIFY(threw);
    r.readBits(3);
    threw = false;
    try {
        // Three bits into a byte, whole bytes cannot be taken although plenty follow.
        r.takeBytes(1);
    } catch (const DeflateError &e) {
        threw = QByteArray(e.text) == "truncated stored block";
    }
    QVERIFY(threw);
    // The position goes from 16 + 3 = 19 up to 24; the failed calls before must not have moved it.
    r.skipToByteBoundary();
    QCOMPARE(r.bitPosition(), qint64(24));
    QCOMPARE(*r.takeBytes(2), uchar(1));
    QCOMPARE(r.readBits(8), 3u);
    // Six of the 13 bytes are used by now, so seven more reach the end exactly.
    r.takeBytes(7);
    QVERIFY(r.atEnd());
    threw = false;
    try {
        r.readBits(1);
    } catch (const DeflateError &e) {
        threw = QByteArray(e.text) == "truncated deflate";
    }
    QVERIFY(threw);
}

// Runs the slots under a QCoreApplication, without a GUI. The moc include has to follow because a
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestInflate)
#include "tst_Inflate.moc"
