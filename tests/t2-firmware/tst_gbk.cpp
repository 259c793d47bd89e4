// GBK <-> Unicode conversion against Python's gbk codec, with the tables
// laid out in the simulated SPI flash, and the upper-case table.
#include <QtTest>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
struct Pair
{
    uint16_t from, to;
};
// Filled once by initTestCase and read by the tests after it. g2u keeps ascending GBK order as the
// Python loops print it; u2g is sorted by Unicode code and leaves out targets below 0x80.
QList<Pair> g2u, u2g;
// Source codes of the pairs that did not fit their page's sector.
QSet<uint16_t> droppedU2g;

// One table: pairs sorted by source code, each page's pairs in its sector.
int layTable(const QList<Pair> &pairs, const uint16_t *page, uint32_t first, QSet<uint16_t> *droppedFrom = nullptr)
{
    int dropped = 0;
    // One fill count per sector: 22 page ranges and a last one, index 22, for codes outside every
    // range. page must hold 23 entries, because page[k + 1] is read up to k = 21.
    QVector<int> fill(23, 0);
    for (const Pair &p : pairs) {
        int i = 22;
        for (int k = 0; k < 22; ++k)
            if (page[k] <= p.from && p.from < page[k + 1]) {
                i = k;
                break;
            }
        // A 4096-byte sector holds 1024 entries of four bytes. One more would overwrite the start
        // of the next page's sector, so it is counted and left out.
        if (fill[i] >= 1024) {
            ++dropped;
            if (droppedFrom)
                droppedFrom->insert(p.from);
            continue;
        }
        // Entries follow list order, so the input must already be sorted. With i = 1 and two
        // entries laid, the next goes to (first + 1) * 4096 + 8. Both codes are stored low byte
        // first: 0xD6D0 becomes D0, D6.
        uint8_t *d = t2fake_nor + (first + uint32_t(i)) * 4096u + uint32_t(fill[i]++) * 4u;
        d[0] = uint8_t(p.from);
        d[1] = uint8_t(p.from >> 8);
        d[2] = uint8_t(p.to);
        d[3] = uint8_t(p.to >> 8);
    }
    return dropped;
}
} // namespace

class TstGbk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QProcess py;
        // Lists each two-byte code that decodes to one character, as two decimal numbers per line.
        // Lead bytes run from 0x81 to 0xFE and trail bytes from 0x40 to 0xFE, since Python ranges
        // leave out their end.
        py.start("python3", {"-c", "import sys\n"
                                   "for hi in range(0x81,0xFF):\n"
                                   "  for lo in range(0x40,0xFF):\n"
                                   "    try: u=bytes([hi,lo]).decode('gbk')\n"
                                   "    except UnicodeDecodeError: continue\n"
                                   "    if len(u)==1: print('%d %d' % (hi*256+lo, ord(u)))\n"});
        // Also fails when python3 cannot be started, so a missing interpreter stops the run here
        // and not with empty tables.
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        for (const QByteArray &line : py.readAllStandardOutput().split('\n')) {
            QList<QByteArray> f = line.split(' ');
            // The output ends in a newline, so the last piece is empty and has a single field.
            if (f.size() != 2)
                continue;
            uint16_t g = uint16_t(f[0].toUInt()), u = uint16_t(f[1].toUInt());
            g2u.append({g, u});
            if (u >= 0x80)
                u2g.append({u, g});
        }
        QVERIFY(g2u.size() > 20000);
        // The pairs arrive in GBK order, but the reverse table is looked up by Unicode code and
        // layTable does not sort.
        std::sort(u2g.begin(), u2g.end(), [](const Pair &a, const Pair &b) { return a.from < b.from; });
        // Must come before the tables are laid, as a later reset would wipe them.
        t2fake_nor_reset();
        // The forward table has to fit whole. The reverse one may lose up to 49 pairs, whose
        // Unicode codes are kept for unicodeToGbk.
        QCOMPARE(layTable(g2u, GBK2UNIPAGE, T2_GBK2UNI_SECTOR), 0);
        int dropped = layTable(u2g, UNI2GBKPAGE, T2_UNI2GBK_SECTOR, &droppedU2g);
        QVERIFY(dropped < 50);
    }
    void ascii()
    {
        // ASCII must convert in both directions without a flash access, so the read counter may
        // not move. The second argument is 1 for GBK to Unicode and 0 for the way back.
        unsigned reads = t2fake_nor_reads;
        QCOMPARE(ff_convert(0x41, 1), WCHAR(0x41));
        QCOMPARE(ff_convert(0x41, 0), WCHAR(0x41));
        QCOMPARE(t2fake_nor_reads, reads);
    }
    void gbkToUnicode()
    {
        // A step of 97 over more than 20000 pairs still gives over 200 samples spread across the
        // pages.
        for (int i = 0; i < g2u.size(); i += 97)
            QCOMPARE(ff_convert(g2u[i].from, 1), WCHAR(g2u[i].to));
        QCOMPARE(ff_convert(0xD6D0, 1), WCHAR(0x4E2D)); // 中
        QCOMPARE(GBKtoUNICODE(0x8140), uint16_t(0x4E02));
        // A code with no entry converts to 0.
        QCOMPARE(GBKtoUNICODE(0x7FFF), uint16_t(0));
    }
    void unicodeToGbk()
    {
        QCOMPARE(ff_convert(0x4E2D, 0), WCHAR(0xD6D0));
        // Every pair laid in the flash converts exactly; only a pair that did not
        // fit its sector may be missing.
        for (int i = 0; i < u2g.size(); i += 101) {
            const uint16_t got = ff_convert(u2g[i].from, 0);
            if (droppedU2g.contains(u2g[i].from))
                QCOMPARE(got, uint16_t(0));
            else
                QCOMPARE(got, u2g[i].to);
        }
        QCOMPARE(UNICODEtoGBK(0x0080), uint16_t(0));
    }
    void secondSector()
    {
        // a GBK code of the second page is found only in the table's second sector
        Pair p{0x8800, 0};
        for (const Pair &q : g2u)
            if (q.from >= 0x868A && q.from < 0x8BD4) {
                // If no code lies in the range, p.to stays 0 and the check after the loop fails.
                p = q;
                break;
            }
        QVERIFY(p.to);
        QCOMPARE(GBKtoUNICODE(p.from), p.to);
        uint8_t *s = t2fake_nor + (T2_GBK2UNI_SECTOR + 1) * 4096u;
        // QByteArray copies the bytes here, so the memset below does not touch the saved sector.
        QByteArray save(reinterpret_cast<char *>(s), 4096);
        memset(s, 0xFF, 4096);
        QCOMPARE(GBKtoUNICODE(p.from), uint16_t(0));
        // Leaves the shared flash as initTestCase laid it.
        memcpy(s, save.constData(), 4096);
    }
    void upperCase_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("a") << int('a') << int('A');
        QTest::newRow("e acute") << 0x00E9 << 0x00C9;
        QTest::newRow("fullwidth a") << 0xFF41 << 0xFF21;
        QTest::newRow("cjk") << 0x4E00 << 0x4E00;
        QTest::newRow("dotless i") << 0x0131 << 0x0130;
        QTest::newRow("cyrillic a") << 0x0430 << 0x0410;
        QTest::newRow("armenian") << 0x0561 << 0x0531;
        QTest::newRow("roman numeral") << 0x2170 << 0x2160;
        // The quirk rows pin results that differ from the Unicode capital.
        QTest::newRow("quirk 1E97") << 0x1E97 << 0x1E96;
        QTest::newRow("quirk 04C8") << 0x04C8 << 0x05C7;
        QTest::newRow("greek sigma") << 0x03C3 << 0x03A3;
        QTest::newRow("last") << 0xFF5A << 0xFF3A;
        QTest::newRow("end of Latin Extended-A") << 0x017E << 0x017D;
        // U+0180, U+01C6 and U+0219 do have Unicode capitals, but the table omits them, so they
        // come back unchanged.
        QTest::newRow("0180 is not listed") << 0x0180 << 0x0180;
        QTest::newRow("digraph dz is not listed") << 0x01C6 << 0x01C6;
        QTest::newRow("turned e") << 0x01DD << 0x018E;
        QTest::newRow("end of Latin Extended-B") << 0x0217 << 0x0216;
        QTest::newRow("beyond 0217") << 0x0219 << 0x0219;
    }
    void upperCase()
    {
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(int(ff_wtoupper(WCHAR(in))), out);
    }
    void caseTable()
    {
        // The listed letters are the only ones changed; each gets its Unicode
        // capital except the seven pairs the table keeps as they stand.
        const QMap<int, int> kept{{0x0131, 0x0130}, {0x04C8, 0x05C7}, {0x1E97, 0x1E96}, {0x1E99, 0x1E98},
                                  {0x1E9B, 0x1E9A}, {0x1E9D, 0x1E9C}, {0x1E9F, 0x1E9E}};
        int listed = 0;
        // An int counter can pass 0xFFFF and end the loop; a 16-bit one would wrap to 0.
        for (int c = 0x80; c <= 0xFFFF; ++c) {
            const int upper = ff_wtoupper(WCHAR(c));
            if (upper == c)
                continue;
            ++listed;
            const int expected = kept.value(c, QChar(char16_t(c)).toUpper().unicode());
            QVERIFY2(upper == expected, qPrintable(QString::number(c, 16)));
        }
        // Unchanged codes are skipped above, so a letter missing from the table shows only in this
        // count.
        QCOMPARE(listed, 494);
    }
};

QTEST_APPLESS_MAIN(TstGbk)
#include "tst_gbk.moc"
