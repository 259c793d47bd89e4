// LCD bus, drawing primitives, flash-font text and number formats, decoded
// from the simulated 8080 bus into a frame buffer.
#include <QtTest>
#include <cstring>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
// Both bytes of each colour are equal, so the drawing checks do not depend on byte order.
const uint16_t W = 0xFFFF, K = 0x0000;
// Our fixture font: glyph rows of ASCII c are (c * 7 + r * 13) bytes.
uint8_t glyphRow(int c, int r)
{
    // Only the low eight bits are kept: 'A' in row 0 is 65 * 7 = 455, which gives 0xC7.
    // Neighbouring characters and rows differ, so a wrong glyph or row shows up.
    return uint8_t(c * 7 + r * 13);
}
void loadFonts()
{
    // Sixteen bytes per character from sector 3637, starting at the space: 'A' is entry 33, at
    // offset 528.
    for (int c = 0x20; c < 0x80; ++c)
        for (int r = 0; r < 16; ++r)
            t2fake_nor[3637u * 4096u + uint32_t(c - 0x20) * 16u + uint32_t(r)] = glyphRow(c, r);
    // one GB2312 glyph: code B0A2 (index 1) is a hollow square
    uint8_t *g = t2fake_nor + 3584u * 4096u + 32u;
    for (int r = 0; r < 16; ++r) {
        // The lowest bit is the leftmost pixel, so 0x01 in the first byte marks column 0 and 0x80
        // in the second marks column 15.
        g[2 * r] = (r == 0 || r == 15) ? 0xFF : 0x01;
        g[2 * r + 1] = (r == 0 || r == 15) ? 0xFF : 0x80;
    }
}
// The area of a drawn text block, for comparing two renderings.
QVector<uint16_t> area(int x, int y, int w, int h)
{
    // Collected row by row, so two areas compare equal only when they have the same size and the
    // same pixels.
    QVector<uint16_t> v;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            v.append(t2fake_fb[j][i]);
    return v;
}
} // namespace

class TstLcd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        t2fake_nor_reset();
        loadFonts();
        LCD_PinInit();
        t2fake_lcd_clear(0x1234);
        LCD_Init();
    }
    void initSequence()
    {
        const uint8_t head[] = {0xB2, 0x0C, 0x0C, 0x00, 0x33, 0x33, 0xB7, 0x35, 0x36, 0x00, 0x3A, 0x55};
        // The log must be longer than the head before it is read, which also makes the look at its
        // last three bytes valid.
        QVERIFY(t2fake_lcd_log_len > sizeof head);
        QVERIFY(memcmp(t2fake_lcd_log, head, sizeof head) == 0);
        QCOMPARE(t2fake_lcd_log[t2fake_lcd_log_len - 1], uint8_t(0x2C));
        QCOMPARE(t2fake_lcd_log[t2fake_lcd_log_len - 2], uint8_t(0x29));
        QCOMPARE(t2fake_lcd_log[t2fake_lcd_log_len - 3], uint8_t(0x11));
    }
    void fillAndRect()
    {
        LCD_Pant(K);
        QCOMPARE(t2fake_fb[319][239], K);
        // Both corners are included: columns 10 to 12 and rows 20 to 21. The frame buffer is
        // indexed row first.
        LCD_DrawRectangle(10, 20, 12, 21, W);
        QCOMPARE(t2fake_fb[20][10], W);
        QCOMPARE(t2fake_fb[21][12], W);
        QCOMPARE(t2fake_fb[22][12], K);
        // A reversed rectangle and a point at column 240 must not even open a window on the bus.
        // LCD_DrawPoint has no such check and opens one.
        unsigned windows = t2fake_lcd_windows;
        LCD_DrawRectangle(10, 10, 5, 20, W);
        LCD_drawpointgrma(240, 0, W);
        QCOMPARE(t2fake_lcd_windows, windows);
        LCD_DrawPoint(240, 0, W);
        QCOMPARE(t2fake_lcd_windows, windows + 1);
    }
    void circleHalves()
    {
        LCD_Pant(K);
        // With 0 as the sixth argument the shape is filled, but only above the centre: row 130 is
        // set while row 190 is not. With 1 only the outline appears, its top at 160 - 50 = 110.
        LCD_DrawCircle(120, 160, 50, W, 0, 7);
        QCOMPARE(t2fake_fb[130][120], W); // upper half filled
        QCOMPARE(t2fake_fb[190][120], K);
        LCD_Pant(K);
        LCD_DrawCircle(120, 160, 50, W, 1, 7);
        QCOMPARE(t2fake_fb[110][120], W); // the outline point straight up
        QCOMPARE(t2fake_fb[130][120], K);
    }
    void roundRectangleRadius()
    {
        LCD_Pant(K);
        // Radius 8 does not fit a height of 10 and is cut to half of it, 5.
        QCOMPARE(LCD_DrawRoundRectangle(0, 0, 20, 10, 8, W, 0), uint8_t(1));
        QCOMPARE(t2fake_fb[5][10], W);
        QCOMPARE(t2fake_fb[0][0], K); // the corner is rounded with radius 5
    }
    void lines()
    {
        LCD_Pant(K);
        // Thickness 3 covers rows 0 to 2 and carries the line one column past its end, to 11.
        LCD_DrawLine(0, 0, 10, 0, W, 3);
        QCOMPARE(t2fake_fb[2][11], W);
        QCOMPARE(t2fake_fb[0][12], K);
        QCOMPARE(t2fake_fb[3][0], K);
        LCD_Pant(K);
        // A line of zero length draws nothing.
        LCD_DrawLine(0, 0, 0, 0, W, 1);
        QCOMPARE(t2fake_fb[0][0], K);
        // The third argument is an angle in degrees and the fourth a length: 90 points straight up
        // from row 100 to row 51. 450 is a full turn more and must give the same pixels.
        LCD_Line(100, 100, 90, 50, W, 1);
        QVector<uint16_t> a = area(90, 40, 20, 70);
        LCD_Pant(K);
        LCD_Line(100, 100, 450, 50, W, 1);
        QCOMPARE(area(90, 40, 20, 70), a);
        QCOMPARE(t2fake_fb[51][100], W);
    }
    void pictureDirections()
    {
        // 20 x 10 image whose pixel value is its index
        QVector<uint8_t> img(20 * 10 * 2);
        // All indexes stay below 200, so the low byte, stored first, holds the whole value.
        for (int k = 0; k < 200; ++k) {
            img[2 * k] = uint8_t(k);
            img[2 * k + 1] = 0;
        }
        LCD_Pant(K);
        // Direction 4 turns the image, so 20 x 10 fills a window 10 wide and 20 high.
        LCD_Picture(0, 0, 20, 10, img.constData(), 4, 0);
        QCOMPARE(t2fake_fb[19][9], uint16_t(9 * 20 + 0)); // j * nr + (nr - 1 - i), i = 19, j = 9
        QCOMPARE(t2fake_fb[0][0], uint16_t(0 * 10 + 19));
        QCOMPARE(t2fake_fb[0][10], K); // window 10 wide
        LCD_Picture(0, 0, 20, 10, img.constData(), 1, 0);
        QCOMPARE(t2fake_fb[0][0], uint16_t(19));
        // full screen: pixel indexes above 65535 must not wrap
        QVector<uint8_t> full(240 * 320 * 2);
        // Each pixel stores bits 8 to 23 of its index. The last one, 76799 or 0x12BFF, reads
        // 0x012B; an index wrapped at 16 bits would lose the 0x01.
        for (int k = 0; k < 240 * 320; ++k) {
            full[2 * k] = uint8_t(k >> 8);
            full[2 * k + 1] = uint8_t(k >> 16);
        }
        LCD_Picture(0, 0, 240, 320, full.constData(), 0, 0);
        int k = 319 * 240 + 239;
        QCOMPARE(t2fake_fb[319][239], uint16_t((k >> 8 & 0xFF) | (k >> 16 & 0xFF) << 8));
    }
    void glyphPixels()
    {
        LCD_Pant(K);
        // Clears the pixel map, so marks from earlier text cannot satisfy the check below.
        memset(FontdisXY, 0, sizeof FontdisXY);
        LCD_en(16, 32, 'A', W, K, 0);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c)
                QCOMPARE(t2fake_fb[32 + r][16 + c] == W, bool((glyphRow('A', r) >> c) & 1));
        // Looks for the first set pixel in the top row of 'A', so the check follows the fixture
        // pattern.
        int c0 = 0;
        while (!((glyphRow('A', 0) >> c0) & 1))
            ++c0;
        QCOMPARE(RedOneFontXYpixel(uint8_t(16 + c0), 32), uint8_t(1));
        // glyphs near the right edge mark no pixel outside the map
        uint8_t guard[30 * 320];
        memcpy(guard, FontdisXY, sizeof guard);
        // Eight columns from 236 and sixteen rows from 310 would reach column 243 and row 325,
        // beyond the panel's 239 and 319.
        LCD_en(236, 310, 'M', W, K, 0);
        SetOneFontXYpixel(10, 400, 1);
        QCOMPARE(RedOneFontXYpixel(10, 319), uint8_t(0));
    }
    void chineseGlyph()
    {
        LCD_Pant(K);
        LCD_String(0, 0, "\xB0\xA2", W, K, 0);
        QCOMPARE(t2fake_fb[0][0], W);
        QCOMPARE(t2fake_fb[0][15], W);
        QCOMPARE(t2fake_fb[5][15], W);
        QCOMPARE(t2fake_fb[5][7], K);
    }
    void numberFormats_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("fmt");
        QTest::addColumn<QByteArray>("text");
        // The low digit of the format is the width. 0x80 shows the sign of a decimal or the 0x of
        // a hex number, 0x40 selects hex, and 0x4000 keeps leading zeros.
        QTest::newRow("signed -5") << -5 << 0x0088 << QByteArray("      -5");
        QTest::newRow("magnitude") << -5 << 0x0008 << QByteArray("       5");
        QTest::newRow("hex prefix") << 255 << 0x00C4 << QByteArray("0x00FF");
        QTest::newRow("hex blank") << 255 << 0x0044 << QByteArray("  FF");
        QTest::newRow("zeros kept") << 42 << 0x4005 << QByteArray("00042");
    }
    void numberFormats()
    {
        QFETCH(int, num);
        QFETCH(int, fmt);
        QFETCH(QByteArray, text);
        SetFlashFontSize(0);
        LCD_Pant(K);
        LCD_DisplayNum(0, 0, num, W, K, uint16_t(fmt));
        LCD_String(0, 32, text.constData(), W, K, 0);
        // One character cell more than the text is compared, so anything drawn behind the number
        // is noticed.
        QCOMPARE(area(0, 0, 8 * text.size() + 8, 16), area(0, 32, 8 * text.size() + 8, 16));
    }
    void floatFormat()
    {
        LCD_Pant(K);
        // The high byte counts the places before the point, sign included, and the low byte the
        // decimals: 3 and 2 give " -0.50".
        LCD_DisplayFloatNum(0, 0, -0.5, W, K, 0x0302);
        LCD_String(0, 32, " -0.50", W, K, 0);
        QCOMPARE(area(0, 0, 56, 16), area(0, 32, 56, 16));
    }
    void rowsAndNames()
    {
        SetFlashFontSize(0);
        LCD_Pant(K);
        SetDisplayVar(25, 5, W, K);
        LCD_String(0, 64, "       5", W, K, 0);
        // The row number 25 is held to the last text row, 304. The eight characters start at
        // column 177, so their 64th column falls off the panel and only 63 are compared.
        QCOMPARE(area(240 - 63, 304, 63, 16), area(0, 64, 63, 16));
        LCD_Pant(K);
        // The column is cut to eight bits: 300 - 256 = 44.
        SetDisplayStr(300, 0, "Q", W, K);
        LCD_String(0, 64, "Q", W, K, 0);
        QCOMPARE(area(44, 0, 8, 16), area(0, 64, 8, 16));
        char shortName[4] = "abc";
        char guard[8] = "ZZZZZZZ";
        LCD_ProgName(0, 0, shortName, W, K, 0);
        QCOMPARE(QByteArray(guard), QByteArray("ZZZZZZZ"));
        // A longer name is cut to eight characters in the caller's own buffer, which must
        // therefore be writable.
        char longName[13] = "abcdefghijkl";
        LCD_ProgName(0, 0, longName, W, K, 0);
        QCOMPARE(QByteArray(longName), QByteArray("abcdefgh"));
        // An unknown size falls back to a width of 8.
        SetFlashFontSize(7);
        QCOMPARE(GetFontLibWidth(), uint16_t(8));
        SetFlashFontSize(1);
        QCOMPARE(GetFontLibHeight(), uint16_t(32));
        // The font size persists between calls, so it is set back to 0.
        SetFlashFontSize(0);
    }
};

QTEST_APPLESS_MAIN(TstLcd)
#include "tst_lcd.moc"
