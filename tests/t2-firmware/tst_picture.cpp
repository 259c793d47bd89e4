// BMP and baseline-JPEG files shown through the background job onto the
// simulated screen.
#include <QtTest>
#include <QBuffer>
#include <QImage>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
// Keeps the top 5, 6 and 5 bits of red, green and blue. For example (200, 100, 50) gives 25, 25
// and 6, packed as 0xCB26.
uint16_t rgb565(QRgb c)
{
    return uint16_t((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | (qBlue(c) >> 3));
}
// The dropped low bits come back as zero, so white returns as (248, 252, 248). The JPEG comparison
// has to tolerate that loss.
QRgb from565(uint16_t v)
{
    return qRgb((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
}

// Builds a BMP in memory with a 54-byte header. px always gets picture coordinates with y = 0 at
// the top; a negative h stores the rows top-down, a positive one bottom-up.
QByteArray bmp(int w, int h, int bits, uint32_t comp, const std::function<QRgb(int, int)> &px)
{
    // Rows are padded to a multiple of 4 bytes: 101 pixels of 24 bits take 303 bytes, stored as
    // 304.
    int bpp = bits / 8, row = (w * bpp + 3) & ~3, ah = h < 0 ? -h : h;
    QByteArray d(54 + row * ah, '\0');
    auto put32 = [&](int o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[o + i] = char(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, uint32_t(d.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // The cast keeps the sign bits, so -30 is stored as 0xFFFFFFE2 and marks a top-down file.
    put32(22, uint32_t(h));
    d[26] = 1;
    d[28] = char(bits);
    put32(30, comp);
    for (int fy = 0; fy < ah; ++fy) {
        // In a bottom-up file row 0 holds the lowest picture line, ah - 1.
        int y = h < 0 ? fy : ah - 1 - fy;
        for (int x = 0; x < w; ++x) {
            QRgb c = px(x, y);
            char *p = d.data() + 54 + fy * row + x * bpp;
            if (bits == 16) {
                uint16_t v =
                    comp == 0 ? uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3)) : rgb565(c);
                p[0] = char(v);
                p[1] = char(v >> 8);
            } else {
                // BMP stores 24-bit pixels as blue, green, red.
                p[0] = char(qBlue(c));
                p[1] = char(qGreen(c));
                p[2] = char(qRed(c));
            }
        }
    }
    return d;
}
// The channels change at different rates along x and y, so a shifted, flipped or channel-swapped
// picture gives wrong colours.
QRgb pattern(int x, int y)
{
    return qRgb((x * 5) & 255, (y * 3) & 255, ((x + y) * 2) & 255);
}
void runJob()
{
    Call_DisplayPicture();
}
// The simulated file system is given raw pointers into these arrays. They outlive the cases, and
// files present together use separate entries.
QByteArray keep[8];
} // namespace

// SetDisplayPicture hands the work to the background job, and the yield hook installed in
// initTestCase runs that job while the caller waits. A case can therefore check the return code
// and the frame buffer right after the call. Each case fills an entry of keep, registers it as a
// file and clears the screen to a known colour.
class TstPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        t2fake_nor_reset();
        LCD_PinInit();
        t2fake_yield_hook = runJob; // the background task runs when the caller yields
    }
    void errors()
    {
        t2fake_fs_clear();
        keep[0] = "just some text";
        t2fake_fs_add("a.txt", reinterpret_cast<const uint8_t *>(keep[0].constData()), size_t(keep[0].size()));
        QCOMPARE(SetDisplayPicture(0, 0, "missing.bmp", 0), 10);
        t2fake_lcd_clear(0);
        QCOMPARE(SetDisplayPicture(0, 0, "a.txt", 0), 0);
        // The text file returns 0 just as a drawn picture does, so the window count is what shows
        // that nothing was drawn.
        QCOMPARE(t2fake_lcd_windows, 0u);
    }
    void bmpFormats_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("comp");
        QTest::addColumn<int>("height");
        QTest::newRow("24 bottom-up") << 24 << 0 << 30;
        QTest::newRow("24 top-down") << 24 << 0 << -30;
        QTest::newRow("16 555") << 16 << 0 << 30;
        QTest::newRow("16 565") << 16 << 3 << 30;
    }
    void bmpFormats()
    {
        QFETCH(int, bits);
        QFETCH(int, comp);
        QFETCH(int, height);
        keep[1] = bmp(101, height, bits, uint32_t(comp), pattern);
        t2fake_fs_clear();
        t2fake_fs_add("p.bmp", reinterpret_cast<const uint8_t *>(keep[1].constData()), size_t(keep[1].size()));
        // A background colour other than black makes untouched pixels recognisable at the
        // picture's edges.
        t2fake_lcd_clear(0x0841);
        QCOMPARE(SetDisplayPicture(10, 20, "p.bmp", 0), 0);
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 101; x += 9) {
                uint16_t want = rgb565(pattern(x, y));
                if (bits == 16 && comp == 0)
                    want = uint16_t(want & ~0x20); // 5-5-5 loses green's low bit
                QCOMPARE(t2fake_fb[20 + y][10 + x], want);
            }
        // The picture covers rows 20 to 49, so row 50 must keep the background.
        QCOMPARE(t2fake_fb[50][10], uint16_t(0x0841));
    }
    void bmpClipAndScale()
    {
        keep[2] = bmp(100, 40, 24, 0, pattern);
        t2fake_fs_clear();
        t2fake_fs_add("c.bmp", reinterpret_cast<const uint8_t *>(keep[2].constData()), size_t(keep[2].size()));
        t2fake_lcd_clear(0x0841);
        QCOMPARE(SetDisplayPicture(200, 0, "c.bmp", 0), 0);
        // From x = 200 just 40 of the 100 columns fit, so the last screen column, 239, shows
        // picture column 39.
        QCOMPARE(t2fake_fb[0][239], rgb565(pattern(39, 0)));
        t2fake_lcd_clear(0x0841);
        QCOMPARE(SetDisplayPicture(0, 0, "c.bmp", 5), 0);   // scale 5 acts as 3: 12 x 5
        // File rows 0, 8, 16, 24 and 32 are used; the last is the top line on screen, picture row
        // 39 - 32 = 7. Column 11 comes from 11 * 8 = 88.
        QCOMPARE(t2fake_fb[0][11], rgb565(pattern(88, 7))); // bottom-up: every 8th file row from the bottom
        QCOMPARE(t2fake_fb[0][12], uint16_t(0x0841));
        QCOMPARE(t2fake_fb[5][0], uint16_t(0x0841));
    }
    void bmpRowTooLarge()
    {
        // a width whose row size wraps in 32 bits must be refused, not read
        keep[3] = bmp(4, 20, 24, 0, pattern);
        QByteArray &d = keep[3];
        // Times 24 bits this width wraps to 24 in 32-bit arithmetic, which would pass for a row of
        // 3 bytes.
        uint32_t w = 0x40000001u;
        for (int i = 0; i < 4; ++i)
            d[18 + i] = char(w >> (8 * i));
        t2fake_fs_clear();
        t2fake_fs_add("w.bmp", reinterpret_cast<const uint8_t *>(d.constData()), size_t(d.size()));
        QCOMPARE(SetDisplayPicture(0, 0, "w.bmp", 0), 3);
        keep[4] = bmp(1100, 2, 24, 0, pattern); // 3300-byte rows exceed the 3100-byte area
        t2fake_fs_add("big.bmp", reinterpret_cast<const uint8_t *>(keep[4].constData()), size_t(keep[4].size()));
        QCOMPARE(SetDisplayPicture(0, 0, "big.bmp", 0), 3);
    }
    void jpeg_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("full") << 0;
        QTest::newRow("half") << 1;
        QTest::newRow("eighth") << 3;
    }
    void jpeg()
    {
        QFETCH(int, scale);
        QImage src(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                src.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 128 + ((x / 40 + y / 40) % 2) * 100));
        QBuffer buf(&keep[5]);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(src.save(&buf, "JPG", 92));
        // Qt decodes the same JPEG bytes, so compression loss is in both pictures and the error
        // measures the difference between the decoders.
        QImage ref = QImage::fromData(keep[5], "JPG").convertToFormat(QImage::Format_RGB32);
        t2fake_fs_clear();
        t2fake_fs_add("p.jpg", reinterpret_cast<const uint8_t *>(keep[5].constData()), size_t(keep[5].size()));
        t2fake_lcd_clear(0x0841);
        QCOMPARE(SetDisplayPicture(0, 0, "p.jpg", char(scale)), 0);
        int step = 1 << scale, w = 320 / step, h = 240 / step;
        double err = 0;
        int n = 0;
        // The screen is 240 wide and 320 high, so the full-size picture is compared on its left
        // 240 columns only.
        for (int y = 0; y < h && y < 320; ++y)
            for (int x = 0; x < w && x < 240; ++x) {
                QRgb got = from565(t2fake_fb[y][x]);
                int r = 0, g = 0, b = 0;
                // A reduced pixel is compared with the average of its source block: 4 pixels at
                // scale 1, 64 at scale 3.
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx) {
                        QRgb c = ref.pixel(x * step + dx, y * step + dy);
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                    }
                int s = step * step;
                err += qAbs(qRed(got) - r / s) + qAbs(qGreen(got) - g / s) + qAbs(qBlue(got) - b / s);
                n += 3;
            }
        QVERIFY2(err / n < 8.0, qPrintable(QString::number(err / n)));
        // At full size w is 320 and no screen column lies to the right of the picture, so that
        // check is skipped.
        if (w < 240)
            QCOMPARE(t2fake_fb[0][w], uint16_t(0x0841));
        QCOMPARE(t2fake_fb[h][0], uint16_t(0x0841));
    }
};

QTEST_APPLESS_MAIN(TstPicture)
#include "tst_picture.moc"
