// The EV3 screen model: frame text form, pixels, clipped lines, shapes, the
// four fonts with Cyrillic letters, icons and pictures.

#include "screen/Ev3Screen.h"

#include <QTest>

#include <stdexcept>

using namespace studio;

// The tests share no state: each draws into frames of its own, and a new frame starts out white.
class Ev3ScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void decodeAllBlack();
    void decodeRefusesBadText_data();
    void decodeRefusesBadText();
    void encode();
    void pixelsOutsideAndInvert();
    void scroll_data();
    void scroll();
    void clippedLine();
    void lines_data();
    void lines();
    void rectangles();
    void ellipses();
    void shapeDimensionErrors();
    void textCells_data();
    void textCells();
    void textLineSteps_data();
    void textLineSteps();
    void textDecoding();
    void textErrors();
    void textWidth();
    void fontTablesHaveInk();
    void icons();
    void image();
};

namespace {

int inkCount(const Ev3ScreenFrame &f)
{
    // A dark pixel adds 1, so a black screen gives 178 * 128 = 22784. Only visible pixels are
    // visited, not the spare bits at the end of a row.
    int n = 0;
    for (int y = 0; y < kEv3ScreenHeight; ++y)
        for (int x = 0; x < kEv3ScreenWidth; ++x)
            n += screenPixel(f, x, y);
    return n;
}

// Is the frame's pixel at (x, y) the glyph's cell pixel (ink, not inverse)?
bool cellMatches(const Ev3ScreenFrame &f, int x0, int y0, char32_t c, ScreenFont font)
{
    // The loop runs over the advance, which can be wider than the cell. Columns beyond the cell
    // must be white, and the width test in front keeps glyphPixel() from being asked about them.
    const FontCell cell = fontCellSize(font);
    for (int gy = 0; gy < cell.height; ++gy)
        for (int gx = 0; gx < fontAdvance(font); ++gx)
            if (screenPixel(f, x0 + gx, y0 + gy) != (gx < cell.width && glyphPixel(c, font, gx, gy)))
                return false;
    return true;
}

std::string hexOf(char digit, int count)
{
    return std::string(std::size_t(count), digit);
}

} // namespace

void Ev3ScreenTest::decodeAllBlack()
{
    Ev3ScreenFrame f;
    // A row takes 23 bytes, or 46 hex digits, and 128 rows make 5888.
    QVERIFY(decodeScreenRows(f, hexOf('f', 5888)));
    // 23 bytes hold 184 bits but a row has 178 pixels, so the last byte carries just x = 176 and
    // 177. Its value is 3 although the text said ff: the six spare bits are cleared on decoding.
    for (int row = 0; row < 128; ++row)
        QCOMPARE(int(f.bytes[row * 23 + 22]), 3);
    QCOMPARE(inkCount(f), 178 * 128);
    QVERIFY(decodeScreenRows(f, hexOf('F', 5888)));
}

void Ev3ScreenTest::decodeRefusesBadText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("5887 digits") << QByteArray(hexOf('0', 5887).c_str());
    QTest::newRow("5889 digits") << QByteArray(hexOf('0', 5889).c_str());
    std::string g = hexOf('0', 5888);
    // The bad digit stands deep in the text, after many valid rows, so a decoder that wrote while
    // reading would already have changed the frame.
    g[4000] = 'g';
    QTest::newRow("one g") << QByteArray(g.c_str());
    QTest::newRow("empty") << QByteArray();
}

void Ev3ScreenTest::decodeRefusesBadText()
{
    QFETCH(QByteArray, text);
    Ev3ScreenFrame f;
    // A marked pixel makes both a partial write and a cleared frame visible in the comparison
    // below.
    setScreenPixel(f, 7, 7, PixelMode::Draw);
    const Ev3ScreenFrame before = f;
    QVERIFY(!decodeScreenRows(f, text.toStdString()));
    QVERIFY(f.bytes == before.bytes);
}

void Ev3ScreenTest::encode()
{
    Ev3ScreenFrame f;
    QCOMPARE(encodeScreenRows(f), hexOf('0', 5888));
    setScreenPixel(f, 0, 0, PixelMode::Draw);
    // Pixel (0, 0) is the lowest bit of the first byte, and a byte is written with its high digit
    // first, so the text starts with "01".
    QCOMPARE(encodeScreenRows(f), "01" + hexOf('0', 5886));
    Ev3ScreenFrame back;
    QVERIFY(decodeScreenRows(back, encodeScreenRows(f)));
    QVERIFY(back.bytes == f.bytes);
}

void Ev3ScreenTest::pixelsOutsideAndInvert()
{
    Ev3ScreenFrame f;
    // Column 178 would fall into the spare bits of the row's last byte, and row 128 would lie
    // behind the buffer. Such writes are dropped without an error.
    setScreenPixel(f, 178, 0, PixelMode::Draw);
    setScreenPixel(f, 0, 128, PixelMode::Draw);
    setScreenPixel(f, -1, 5, PixelMode::Draw);
    QCOMPARE(inkCount(f), 0);
    QVERIFY(!screenPixel(f, 178, 0));
    setScreenPixel(f, 177, 127, PixelMode::Invert);
    QVERIFY(screenPixel(f, 177, 127));
    setScreenPixel(f, 177, 127, PixelMode::Invert);
    QVERIFY(!screenPixel(f, 177, 127));
    setScreenPixel(f, 3, 3, static_cast<PixelMode>(9)); // any other value inverts
    QVERIFY(screenPixel(f, 3, 3));
    setScreenPixel(f, 3, 3, PixelMode::Erase);
    QVERIFY(!screenPixel(f, 3, 3));
    fillScreen(f, true);
    QCOMPARE(inkCount(f), 178 * 128);
    // Filling leaves the spare bits clear as well, so a filled frame has the same bytes as a
    // decoded black one.
    QCOMPARE(int(f.bytes[22]), 3);
    fillScreen(f, false);
    QCOMPARE(inkCount(f), 0);
}

void Ev3ScreenTest::scroll_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("markedRow");
    QTest::addColumn<int>("expectedRow"); // -1: gone
    // A positive count moves the picture up: the new row is the old one minus the count, so 10
    // goes to 0, and 5 would go to -5 and is lost. A shift by the full height of 128 leaves
    // nothing either way.
    QTest::newRow("up 10") << 10 << 10 << 0;
    QTest::newRow("up 10 drops row 5") << 10 << 5 << -1;
    QTest::newRow("down 127 keeps row 0") << -127 << 0 << 127;
    QTest::newRow("128 whitens") << 128 << 127 << -1;
    QTest::newRow("-128 whitens") << -128 << 0 << -1;
}

void Ev3ScreenTest::scroll()
{
    QFETCH(int, pixels);
    QFETCH(int, markedRow);
    QFETCH(int, expectedRow);
    Ev3ScreenFrame f;
    // The whole row is marked, so the ink count shows that it moved complete and that no copy
    // stayed behind.
    for (int x = 0; x < 178; ++x)
        setScreenPixel(f, x, markedRow, PixelMode::Draw);
    scrollScreen(f, pixels);
    QCOMPARE(inkCount(f), expectedRow < 0 ? 0 : 178);
    if (expectedRow >= 0)
        QVERIFY(screenPixel(f, 100, expectedRow));
}

void Ev3ScreenTest::clippedLine()
{
    Ev3ScreenFrame f;
    drawScreenLine(f, -50, 64, 300, 64, PixelMode::Draw);
    QCOMPARE(inkCount(f), 178);
    for (int x = 0; x < 178; ++x)
        QVERIFY(screenPixel(f, x, 64));
}

void Ev3ScreenTest::lines_data()
{
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<int>("ink");
    QTest::newRow("above the screen") << 0 << -10 << 177 << -5 << 0;
    QTest::newRow("one point") << 5 << 5 << 5 << 5 << 1;
    QTest::newRow("diagonal") << 0 << 0 << 127 << 127 << 128;
    // The line is steeper than 45 degrees, so it has one pixel for each row from 0 to 50, which
    // makes 51.
    QTest::newRow("steep, both ends") << 10 << 0 << 12 << 50 << 51;
    QTest::newRow("clipped column") << 20 << -1000 << 20 << 1000 << 128;
    // The ends are 4000000000 apart, more than a 32-bit int can hold, so the distance has to be
    // computed in a wider type.
    QTest::newRow("huge far ends") << -2000000000 << 64 << 2000000000 << 64 << 178;
}

void Ev3ScreenTest::lines()
{
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(int, ink);
    Ev3ScreenFrame f;
    drawScreenLine(f, x1, y1, x2, y2, PixelMode::Draw);
    QCOMPARE(inkCount(f), ink);
    // every pixel written once: an inverted line toggles the same count
    Ev3ScreenFrame g;
    // Drawing cannot reveal a pixel that is written twice, but inverting can: the second write
    // would turn it white again and lower the count.
    drawScreenLine(g, x1, y1, x2, y2, PixelMode::Invert);
    QCOMPARE(inkCount(g), ink);
}

void Ev3ScreenTest::rectangles()
{
    Ev3ScreenFrame f;
    // A zero size is allowed and draws nothing; only a negative one is an error.
    drawScreenRect(f, 10, 10, 0, 5, true, PixelMode::Draw);
    QCOMPARE(inkCount(f), 0);
    drawScreenRect(f, 10, 10, 1, 1, false, PixelMode::Draw);
    QCOMPARE(inkCount(f), 1);
    f = {};
    drawScreenRect(f, 10, 10, 5, 4, false, PixelMode::Draw);
    // The outline of 5 x 4 has 2 * 5 + 2 * 4 = 18 pixels with the four corners counted twice, so
    // 14 remain.
    QCOMPARE(inkCount(f), 14);
    f = {};
    // 2000000 is the largest size accepted. From (170, 120) just 8 columns and 8 rows are on the
    // screen.
    drawScreenRect(f, 170, 120, 2000000, 2000000, true, PixelMode::Draw);
    QCOMPARE(inkCount(f), 8 * 8);
}

void Ev3ScreenTest::ellipses()
{
    Ev3ScreenFrame f;
    drawScreenEllipse(f, 10, 10, 2, 20, false, PixelMode::Draw);
    // At a width of 2 both columns belong to the outline, so all 20 rows have 2 pixels.
    QCOMPARE(inkCount(f), 40);
    f = {};
    drawScreenEllipse(f, 0, 0, 11, 11, true, PixelMode::Draw);
    // An 11 x 11 ellipse has its centre pixel at (5, 5), and the corner of its box lies outside
    // the curve.
    QVERIFY(screenPixel(f, 5, 5));
    QVERIFY(!screenPixel(f, 0, 0));
    const int filled = inkCount(f);
    f = {};
    drawScreenEllipse(f, 0, 0, 11, 11, false, PixelMode::Draw);
    QVERIFY(!screenPixel(f, 5, 5));
    QVERIFY(screenPixel(f, 5, 0));
    QVERIFY(inkCount(f) < filled);
}

void Ev3ScreenTest::shapeDimensionErrors()
{
    Ev3ScreenFrame f;
    // The unary plus turns each lambda into a plain function pointer. That gives both the same
    // type, which the braced list needs. The sizes -1 and 2000001 are just outside the two ends of
    // the range.
    for (auto call : {+[](Ev3ScreenFrame &g) { drawScreenRect(g, 0, 0, -1, 5, false, PixelMode::Draw); },
                      +[](Ev3ScreenFrame &g) { drawScreenEllipse(g, 0, 0, 5, 2000001, true, PixelMode::Draw); }}) {
        try {
            call(f);
            QFAIL("no exception");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromLatin1(e.what()),
                     QStringLiteral("Screen shape dimensions must be between 0 and 2000000"));
        }
    }
}

void Ev3ScreenTest::textCells_data()
{
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("height");
    QTest::newRow("Normal") << 0 << 8 << 9;
    QTest::newRow("Small") << 1 << 8 << 8;
    QTest::newRow("Large") << 2 << 16 << 16;
    QTest::newRow("Tiny") << 3 << 6 << 7;
}

void Ev3ScreenTest::textCells()
{
    QFETCH(int, font);
    QFETCH(int, advance);
    QFETCH(int, height);
    const auto f = static_cast<ScreenFont>(font);
    QCOMPARE(fontAdvance(f), advance);
    QCOMPARE(fontCellSize(f).height, height);
    Ev3ScreenFrame frame;
    fillScreen(frame, true); // opaque cells erase what lies under them
    drawScreenText(frame, 0, 0, "AB", f, false);
    QVERIFY(cellMatches(frame, 0, 0, U'A', f));
    QVERIFY(cellMatches(frame, advance, 0, U'B', f));
    // the cells' area, no more: everything around them stays black
    QVERIFY(screenPixel(frame, 2 * advance, 0));
    QVERIFY(screenPixel(frame, 0, height));
    // Tiny is left out: the blank left column is required of the other three fonts only.
    if (font != 3)
        for (int gy = 0; gy < height; ++gy)
            QVERIFY(!glyphPixel(U'W', f, 0, gy)); // leftmost column blank
    Ev3ScreenFrame inverse;
    // The frame is white here, so the black background has to come from the text itself. It covers
    // the full advance, including any column to the right of the cell.
    drawScreenText(inverse, 0, 0, "A", f, true);
    for (int gy = 0; gy < height; ++gy)
        for (int gx = 0; gx < advance; ++gx)
            QCOMPARE(screenPixel(inverse, gx, gy), !(gx < fontCellSize(f).width && glyphPixel(U'A', f, gx, gy)));
}

void Ev3ScreenTest::textLineSteps_data()
{
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("step");
    // The step is the cell height plus one blank row, 9 + 1 for Normal, except in Large, where
    // lines of 16 follow each other directly.
    QTest::newRow("Normal") << 0 << 10;
    QTest::newRow("Small") << 1 << 9;
    QTest::newRow("Large") << 2 << 16;
    QTest::newRow("Tiny") << 3 << 8;
}

void Ev3ScreenTest::textLineSteps()
{
    QFETCH(int, font);
    QFETCH(int, step);
    const auto f = static_cast<ScreenFont>(font);
    Ev3ScreenFrame frame;
    // The second x stands one advance after the first, so \r does not move the position either.
    // After \n the text returns to its starting column 4, not to the screen edge.
    drawScreenText(frame, 4, 0, "x\rx\nH", f, false);
    QVERIFY(cellMatches(frame, 4 + fontAdvance(f), 0, U'x', f)); // \r paints nothing
    QVERIFY(cellMatches(frame, 4, step, U'H', f));
    Ev3ScreenFrame tab;
    drawScreenText(tab, 0, 0, "\tH", f, false);
    QVERIFY(cellMatches(tab, 4 * fontAdvance(f), 0, U'H', f));
}

void Ev3ScreenTest::textDecoding()
{
    Ev3ScreenFrame f;
    drawScreenText(f, 0, 0, "\xC3\x28", ScreenFont::Normal, false);
    QVERIFY(cellMatches(f, 0, 0, U'?', ScreenFont::Normal));
    QVERIFY(cellMatches(f, 8, 0, U'(', ScreenFont::Normal));
    // 0xC3 announces a second byte, but 0x28 is no continuation byte. Just the lead turns into
    // '?', and the '(' is kept as a character.
    QCOMPARE(decodeUtf8("\xC3\x28"), (std::vector<char32_t>{U'?', U'('}));
    // The lead gives 0x10 << 6 = 0x400 and the second byte adds 0x16, which makes 0x416.
    QCOMPARE(decodeUtf8("\xD0\x96"), std::vector<char32_t>{0x0416});
    QCOMPARE(decodeUtf8("\xE2\x82\xAC"), std::vector<char32_t>{0x20AC});
    QCOMPARE(decodeUtf8("\xC0\xAF"), (std::vector<char32_t>{U'?', U'?'}));           // overlong lead
    QCOMPARE(decodeUtf8("\xED\xA0\x80"), (std::vector<char32_t>{U'?', U'?', U'?'})); // surrogate
    // These bytes would decode to 0x110000, one above the last Unicode code point. Each byte of a
    // refused sequence yields its own '?', so four come out.
    QCOMPARE(decodeUtf8("\xF4\x90\x80\x80"), (std::vector<char32_t>{U'?', U'?', U'?', U'?'}));
    QCOMPARE(decodeUtf8("\xE0\x80"), (std::vector<char32_t>{U'?', U'?'})); // cut short

    // Ж has a Cyrillic glyph of its own; the euro sign falls back to '?'
    bool differs = false;
    // One differing pixel in the 8 x 9 cell is enough, which is why the results are joined with
    // |=.
    for (int gy = 0; gy < 9; ++gy)
        for (int gx = 0; gx < 8; ++gx)
            differs |= glyphPixel(0x0416, ScreenFont::Normal, gx, gy) != glyphPixel(U'?', ScreenFont::Normal, gx, gy);
    QVERIFY(differs);
    Ev3ScreenFrame euro;
    drawScreenText(euro, 0, 0, "\xE2\x82\xAC", ScreenFont::Normal, false);
    QVERIFY(cellMatches(euro, 0, 0, U'?', ScreenFont::Normal));
    Ev3ScreenFrame zhe;
    drawScreenText(zhe, 0, 0, "\xD0\x96", ScreenFont::Large, false);
    QVERIFY(cellMatches(zhe, 0, 0, 0x0416, ScreenFont::Large));
}

void Ev3ScreenTest::textErrors()
{
    Ev3ScreenFrame f;
    try {
        // One above the limit; the long run below starts at 1000000, which is still accepted.
        drawScreenText(f, 1000001, 0, "a", ScreenFont::Normal, false);
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Text coordinates are too large"));
    }
    try {
        drawScreenText(f, 0, 0, "a", static_cast<ScreenFont>(4), false);
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unknown screen font"));
    }
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, screenTextWidth("a", static_cast<ScreenFont>(-1)));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fontCellSize(static_cast<ScreenFont>(4)));
    // a run towards int's end stops instead of overflowing
    drawScreenText(f, 1000000, 0, std::string(300000, 'a'), ScreenFont::Large, false);
    // The frame is shared by the calls above, so this also shows that the refused ones drew
    // nothing.
    QCOMPARE(inkCount(f), 0);
}

void Ev3ScreenTest::textWidth()
{
    // The widest line counts: "xyz" is 3 * 8 = 24, while "ab" would be 16.
    QCOMPARE(screenTextWidth("ab\nxyz", ScreenFont::Normal), 24);
    QCOMPARE(screenTextWidth("ab\nxyz", ScreenFont::Tiny), 18);
    // A tab is a fixed four advances: 1 + 4 + 1 cells of 8 make 48. Moving to the next multiple of
    // four would give 40.
    QCOMPARE(screenTextWidth("a\tb", ScreenFont::Normal), 48);
    QCOMPARE(screenTextWidth("", ScreenFont::Large), 0);
    // Unbounded, the run would measure 200000 * 16 = 3200000. It stops at the first position past
    // 1000000, at most one advance of 16 beyond it.
    QVERIFY(screenTextWidth(std::string(200000, 'a'), ScreenFont::Large) <= 1000016);
}

void Ev3ScreenTest::fontTablesHaveInk()
{
    // every letter of every font draws something; space draws nothing
    for (int font = 0; font < 4; ++font) {
        const auto f = static_cast<ScreenFont>(font);
        const FontCell cell = fontCellSize(f);
        std::vector<char32_t> codes;
        // Printable ASCII without the space, which is checked separately below.
        for (char32_t c = 33; c < 127; ++c)
            codes.push_back(c);
        // Ё and ё lie outside the block 0x0410 to 0x044F that holds the other Russian letters, so
        // they are added by hand.
        codes.push_back(0x0401);
        codes.push_back(0x0451);
        for (char32_t c = 0x0410; c <= 0x044F; ++c)
            codes.push_back(c);
        for (char32_t c : codes) {
            int ink = 0;
            for (int gy = 0; gy < cell.height; ++gy)
                for (int gx = 0; gx < cell.width; ++gx)
                    ink += glyphPixel(c, f, gx, gy);
            QVERIFY2(ink > 0, qPrintable(QStringLiteral("U+%1 font %2").arg(uint(c), 4, 16).arg(font)));
        }
        for (int gy = 0; gy < cell.height; ++gy)
            for (int gx = 0; gx < cell.width; ++gx)
                QVERIFY(!glyphPixel(U' ', f, gx, gy));
    }
}

void Ev3ScreenTest::icons()
{
    Ev3ScreenFrame f;
    // The sizes next to either end of the allowed range.
    for (int size : {7, 129})
        try {
            drawScreenIcon(f, 0, 0, ScreenIcon::Info, size);
            QFAIL("no exception");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Icon size must be 8..128"));
        }
    // The valid icons are 0 to 11, so 12 and -1 are the nearest wrong values.
    for (int icon : {12, -1})
        try {
            drawScreenIcon(f, 0, 0, static_cast<ScreenIcon>(icon), 16);
            QFAIL("no exception");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unknown screen icon"));
        }
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, drawScreenIcon(f, -1000001, 0, ScreenIcon::Heart, 16));
    QCOMPARE(inkCount(f), 0);
    for (int icon = 0; icon < 12; ++icon) {
        Ev3ScreenFrame g;
        // A 32-pixel icon at (40, 40) may use 40 to 71 in both directions. The loops below check
        // that no ink lies outside this box.
        drawScreenIcon(g, 40, 40, static_cast<ScreenIcon>(icon), 32);
        QVERIFY2(inkCount(g) > 10, qPrintable(QString::number(icon)));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 178; ++x)
                if (screenPixel(g, x, y))
                    QVERIFY(x >= 40 && x < 72 && y >= 40 && y < 72);
    }
    Ev3ScreenFrame clipped;
    // The icon would reach to (185, 135), so only its upper left 8 x 8 pixels are on the screen,
    // and they must still be drawn.
    drawScreenIcon(clipped, 170, 120, ScreenIcon::Cross, 16);
    QVERIFY(inkCount(clipped) > 0);
    Ev3ScreenFrame check;
    drawScreenIcon(check, 0, 0, ScreenIcon::Cross, 8);
    // At size 8 the arms end at 1 and 6, which leaves a margin of one pixel, so (0, 0) stays
    // white.
    QVERIFY(screenPixel(check, 1, 1));
    QVERIFY(screenPixel(check, 6, 6));
    QVERIFY(screenPixel(check, 6, 1));
    QVERIFY(!screenPixel(check, 0, 0));
}

void Ev3ScreenTest::image()
{
    MonoImage img;
    img.width = 3;
    img.height = 2;
    // One byte holds a row, with the lowest bit leftmost: 0b101 darkens x = 0 and 2, 0b010 darkens
    // x = 1. Reading beyond the width gives a light pixel.
    img.bits = {0b101, 0b010};
    QVERIFY(img.pixel(0, 0));
    QVERIFY(!img.pixel(1, 0));
    QVERIFY(img.pixel(1, 1));
    QVERIFY(!img.pixel(3, 0));
    Ev3ScreenFrame f;
    fillScreen(f, true);
    drawScreenImage(f, 176, 127, img, false); // clipped to one pixel column pair of one row
    QVERIFY(screenPixel(f, 176, 127));
    // The picture is opaque: its light pixel at (1, 0) erases the black that lay under it.
    QVERIFY(!screenPixel(f, 177, 127));
    drawScreenImage(f, -1, -1, img, true); // inverted: (1, 1) light becomes (0, 0)
    QVERIFY(!screenPixel(f, 0, 0));
    // This is the picture's pixel (2, 1), which is light and so turns dark when inverted.
    QVERIFY(screenPixel(f, 1, 0));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, drawScreenImage(f, 0, 1000001, img, false));
}

// No application object is created, since these tests need neither events nor a display.
QTEST_APPLESS_MAIN(Ev3ScreenTest)
#include "tst_ev3screen.moc"
