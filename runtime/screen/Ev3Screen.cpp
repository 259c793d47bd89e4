/*
 * Draws into a fixed-size EV3 screen frame held by the caller and converts that frame to and from
 * hex text. Lines, rectangles, ellipses, text, images and icons all reach the frame through
 * setScreenPixel, which ignores positions off the screen, so shapes may hang over any edge. Loops
 * are clipped first to keep huge shapes cheap. Font data flows from the glyph tables through
 * fontInfo and glyphPixel into drawScreenText. The six unused bits that end each row are kept at
 * zero by the fill, the decoder and the pixel writer.
 */
#include "Ev3Screen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace studio {

namespace {

// The glyph tables, made from Ev3Glyphs.txt by make-glyphs.py.
#include "Ev3Glyphs.inc"

// Metrics and glyph tables of one font. The cell is width by height, while advance and lineStep
// are the distances to the next character and line, so they may exceed the cell: Tiny is 5 wide
// but advances 6.
struct FontInfo
{
    int width;
    int height;
    int advance;
    int lineStep;
    const std::uint8_t *ascii;
    const std::uint8_t *cyrillic;
};

const FontInfo &fontInfo(ScreenFont font)
{
    // Indexed by the numeric value of ScreenFont, so the rows must stay in the order Normal,
    // Small, Large, Tiny.
    static const FontInfo fonts[4] = {
        { 8, 9, 8, 10, kAsciiNormal, kCyrillicNormal },
        { 8, 8, 8, 9, kAsciiSmall, kCyrillicSmall },
        { 16, 16, 16, 16, kAsciiLarge, kCyrillicLarge },
        { 5, 7, 6, 8, kAsciiTiny, kCyrillicTiny },
    };
    // An enum class can hold a value outside its named ones after a cast, hence the range check
    // before indexing.
    const int index = static_cast<int>(font);
    if (index < 0 || index > 3)
        throw std::invalid_argument("Unknown screen font");
    return fonts[index];
}

// Limits both coordinates to one million either way, ends included, so that callers can add
// offsets and negate them in int without overflow.
void checkCoordinates(long long x, long long y, const char *message)
{
    if (x < -1000000 || x > 1000000 || y < -1000000 || y > 1000000)
        throw std::invalid_argument(message);
}

void checkShape(int width, int height)
{
    if (width < 0 || width > 2000000 || height < 0 || height > 2000000)
        throw std::invalid_argument("Screen shape dimensions must be between 0 and 2000000");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

long roundHalfAway(double v)
{
    // The sign is handled separately because floor alone would round halves upward: 2.5 gives 3
    // and -2.5 gives -3.
    return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// Bit mask of the sides on which a point lies outside: 1 left, 2 right, 4 above, 8 below, and 0
// when it is on the screen. The limits are the last pixel centres, 177 and 127. Two masks with a
// common bit mean both points lie beyond the same side.
int regionCode(double x, double y)
{
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x > kEv3ScreenWidth - 1)
        code |= 2;
    if (y < 0)
        code |= 4;
    else if (y > kEv3ScreenHeight - 1)
        code |= 8;
    return code;
}

void filledRect(Ev3ScreenFrame &frame, long long x, long long y, long long w, long long h,
                PixelMode mode)
{
    const long long xr = x + w - 1;
    const long long yb = y + h - 1;
    for (long long row = std::max(0LL, y); row <= std::min(127LL, yb); ++row)
        for (long long col = std::max(0LL, x); col <= std::min(177LL, xr); ++col)
            setScreenPixel(frame, int(col), int(row), mode);
}

} // namespace

bool MonoImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const std::size_t stride = std::size_t(width + 7) / 8;
    const std::size_t index = std::size_t(y) * stride + std::size_t(x) / 8;
    // The size test comes first, so a picture whose bits are shorter than its dimensions promise
    // reads as light there instead of past the end.
    return index < bits.size() && (bits[index] >> (x % 8)) & 1;
}

bool decodeScreenRows(Ev3ScreenFrame &frame, const std::string &text)
{
    if (text.size() != std::size_t(kEv3ScreenHexLength))
        return false;
    // Decoding goes into a scratch frame, so bad text returns false and leaves the caller's frame
    // as it was.
    Ev3ScreenFrame scratch;
    for (int i = 0; i < kEv3ScreenBytes; ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        scratch.bytes[i] = std::uint8_t(hi << 4 | lo);
    }
    // Byte 22 holds columns 176 and 177 in its two low bits. The other six bits belong to no pixel
    // and are dropped, so equal pictures have equal bytes.
    for (int row = 0; row < kEv3ScreenHeight; ++row)
        scratch.bytes[row * kEv3ScreenStride + 22] &= 0x03;
    frame = scratch;
    return true;
}

std::string encodeScreenRows(const Ev3ScreenFrame &frame)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(kEv3ScreenHexLength);
    for (std::uint8_t b : frame.bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool screenPixel(const Ev3ScreenFrame &frame, int x, int y)
{
    if (x < 0 || x >= kEv3ScreenWidth || y < 0 || y >= kEv3ScreenHeight)
        return false;
    return (frame.bytes[y * kEv3ScreenStride + x / 8] >> (x % 8)) & 1;
}

void setScreenPixel(Ev3ScreenFrame &frame, int x, int y, PixelMode mode)
{
    if (x < 0 || x >= kEv3ScreenWidth || y < 0 || y >= kEv3ScreenHeight)
        return;
    std::uint8_t &b = frame.bytes[y * kEv3ScreenStride + x / 8];
    const std::uint8_t bit = std::uint8_t(1u << (x % 8));
    if (mode == PixelMode::Draw)
        b |= bit;
    else if (mode == PixelMode::Erase)
        b &= std::uint8_t(~bit);
    else
        b ^= bit;
}

void fillScreen(Ev3ScreenFrame &frame, bool black)
{
    frame.bytes.fill(black ? 0xFF : 0);
    // Filling with 0xFF also set the unused bits of each row's last byte; writing 3 leaves just
    // columns 176 and 177 black.
    if (black)
        for (int row = 0; row < kEv3ScreenHeight; ++row)
            frame.bytes[row * kEv3ScreenStride + 22] = 3;
}

// Positive values move the picture up and negative ones down, and the uncovered rows turn white.
// With 10, row 0 takes old row 10 and rows 118 to 127 become empty.
void scrollScreen(Ev3ScreenFrame &frame, int pixels)
{
    // A shift of 128 rows or more either way leaves nothing visible. Returning here also keeps i +
    // pixels below from overflowing.
    if (pixels >= kEv3ScreenHeight || pixels < -(kEv3ScreenHeight - 1)) {
        frame.bytes.fill(0);
        return;
    }
    // Rows are read from a copy because a downward scroll would otherwise read rows already
    // overwritten.
    const Ev3ScreenFrame old = frame;
    for (int i = 0; i < kEv3ScreenHeight; ++i) {
        const int source = i + pixels;
        for (int k = 0; k < kEv3ScreenStride; ++k)
            frame.bytes[i * kEv3ScreenStride + k] =
                (source >= 0 && source < kEv3ScreenHeight) ? old.bytes[source * kEv3ScreenStride + k] : 0;
    }
}

void drawScreenLine(Ev3ScreenFrame &frame, int x1i, int y1i, int x2i, int y2i, PixelMode mode)
{
    double x1 = x1i, y1 = y1i, x2 = x2i, y2 = y2i;
    int c1 = regionCode(x1, y1), c2 = regionCode(x2, y2);
    bool accepted = false;
    // Each round moves one outside end onto a screen border. The count is bounded so that
    // rounding, which may leave an end marginally outside, cannot loop forever.
    for (int round = 0; round < 12; ++round) {
        if (!(c1 | c2)) {
            accepted = true;
            break;
        }
        // Both ends lie beyond the same side, so no part of the line can be visible.
        if (c1 & c2)
            return;
        const int code = c1 ? c1 : c2;
        double x = 0, y = 0;
        if (code & 8) {
            y = kEv3ScreenHeight - 1;
            // The divisor cannot be zero: this end is below the screen and the other is not, or
            // the shared-side test would have returned. The same reasoning covers the other
            // borders. For example, (-10, 0) to (10, 20) is cut at x = 0, giving y = 0 + 20 * 10 /
            // 20 = 10.
            x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
        } else if (code & 4) {
            y = 0;
            x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
        } else {
            x = (code & 2) ? kEv3ScreenWidth - 1 : 0;
            y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
        }
        if (code == c1) {
            x1 = x;
            y1 = y;
            c1 = regionCode(x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = regionCode(x2, y2);
        }
    }
    if (!accepted)
        return;
    long ax = roundHalfAway(x1), ay = roundHalfAway(y1);
    const long bx = roundHalfAway(x2), by = roundHalfAway(y2);
    // Integer stepping with dy held negative, so err balances both axes. From (0, 0) to (2, 1), dx
    // = 2, dy = -1 and err = 1, which visits (0, 0), (1, 1) and (2, 1). Each pixel is visited
    // once, so Invert does not cancel itself.
    const long dx = std::labs(bx - ax), sx = ax < bx ? 1 : -1;
    const long dy = -std::labs(by - ay), sy = ay < by ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        setScreenPixel(frame, int(ax), int(ay), mode);
        if (ax == bx && ay == by)
            break;
        // Both tests must use this saved value, since err changes in the first one. When both
        // pass, the step is diagonal.
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

void drawScreenRect(Ev3ScreenFrame &frame, int x, int y, int width, int height, bool filled,
                    PixelMode mode)
{
    checkShape(width, height);
    if (width == 0 || height == 0)
        return;
    // The true far edges, computed in 64 bits because x + width can exceed int. The outline test
    // compares with these and not with the clipped loop limits, so a rectangle running off the
    // screen gets no false border at the screen's edge.
    const long long xr = (long long)x + width - 1;
    const long long yb = (long long)y + height - 1;
    for (long long row = std::max(0LL, (long long)y); row <= std::min(127LL, yb); ++row)
        for (long long col = std::max(0LL, (long long)x); col <= std::min(177LL, xr); ++col)
            if (filled || col == x || col == xr || row == y || row == yb)
                setScreenPixel(frame, int(col), int(row), mode);
}

void drawScreenEllipse(Ev3ScreenFrame &frame, int x, int y, int width, int height, bool filled,
                       PixelMode mode)
{
    checkShape(width, height);
    if (width == 0 || height == 0)
        return;
    // A width or height of 1 would make a radius zero and divide by it below. Such thin shapes
    // become solid rectangles, even when an outline was asked for.
    if (width < 3 || height < 3) {
        filledRect(frame, x, y, width, height, mode);
        return;
    }
    const double rx = (width - 1) / 2.0, ry = (height - 1) / 2.0;
    const double cx = x + rx, cy = y + ry;
    auto inside = [&](long long px, long long py) {
        const double u = (px - cx) / rx, v = (py - cy) / ry;
        // The small excess over 1 keeps the outermost pixels, whose sum should be exactly 1, from
        // being lost to rounding.
        return u * u + v * v <= 1.00000001;
    };
    const long long bottom = (long long)y + height - 1, right = (long long)x + width - 1;
    for (long long row = std::max(0LL, (long long)y); row <= std::min(127LL, bottom); ++row)
        for (long long col = std::max(0LL, (long long)x); col <= std::min(177LL, right); ++col) {
            if (!inside(col, row))
                continue;
            // An outline pixel is an inside pixel with at least one of its four direct neighbours
            // outside. Neighbours are tested against the shape and not the screen, so clipping
            // adds no edge.
            if (filled || !inside(col - 1, row) || !inside(col + 1, row) || !inside(col, row - 1)
                || !inside(col, row + 1))
                setScreenPixel(frame, int(col), int(row), mode);
        }
}

FontCell fontCellSize(ScreenFont font)
{
    const FontInfo &f = fontInfo(font);
    return { f.width, f.height };
}

int fontAdvance(ScreenFont font)
{
    return fontInfo(font).advance;
}

int fontLineStep(ScreenFont font)
{
    return fontInfo(font).lineStep;
}

bool glyphPixel(char32_t c, ScreenFont font, int gx, int gy)
{
    const FontInfo &f = fontInfo(font);
    if (gx < 0 || gy < 0 || gx >= f.width || gy >= f.height)
        return false;
    // Bytes per glyph row: 1 for widths up to 8, 2 for the 16-wide font.
    const int e = (f.width + 7) / 8;
    int cyr = -1;
    // Cyrillic slots run U+0401 at 0, U+0410 to U+044F at 1 to 64, and U+0451 at 65, because the
    // two outliers lie outside the continuous range.
    if (c == 0x0401)
        cyr = 0;
    else if (c >= 0x0410 && c <= 0x044F)
        cyr = int(c - 0x0410) + 1;
    else if (c == 0x0451)
        cyr = 65;
    // These glyphs are stored one after another, each taking height * e bytes.
    if (cyr >= 0)
        return (f.cyrillic[cyr * f.height * e + gy * e + gx / 8] >> (gx % 8)) & 1;
    if (c < 32 || c > 127)
        c = '?';
    const int a = int(c) - 32;
    // ASCII glyphs form a sheet of 16 per band, so one pixel row spans all 16 glyphs. 'A' gives a
    // = 33, column 1 of band 2; its top row in the Normal font is byte 1 + 18 * 16 = 289.
    return (f.ascii[gx / 8 + e * ((a % 16) + (gy + (a / 16) * f.height) * 16)] >> (gx % 8)) & 1;
}

std::vector<char32_t> decodeUtf8(const std::string &bytes)
{
    std::vector<char32_t> out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
        }
        // Lead bytes that cannot start a sequence leave extra at 0, and a sequence cut off by the
        // end of the text fails the length test.
        bool valid = extra > 0 && i + extra < n;
        if (valid) {
            for (int k = 1; k <= extra; ++k) {
                const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
                if (c < 0x80 || c > 0xBF) {
                    valid = false;
                    break;
                }
                value = (value << 6) | (c & 0x3F);
            }
        }
        if (valid) {
            static const char32_t minimum[4] = { 0, 0x80, 0x800, 0x10000 };
            // Rejects overlong forms, values past U+10FFFF and surrogates. The bytes D0 81 pass:
            // 0x10 << 6 | 1 is 0x401, above the two-byte minimum of 0x80.
            if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                valid = false;
        }
        if (valid) {
            out.push_back(value);
            i += extra + 1;
        } else {
            out.push_back(U'?');
            ++i;
        }
    }
    return out;
}

void drawScreenText(Ev3ScreenFrame &frame, int x, int y, const std::string &utf8, ScreenFont font,
                    bool inverse)
{
    checkCoordinates(x, y, "Text coordinates are too large");
    const FontInfo &f = fontInfo(font);
    const int x0 = x;
    long long cy = y;
    long long cx = x;
    const PixelMode ink = inverse ? PixelMode::Erase : PixelMode::Draw;
    // Text is opaque: unset pixels are painted in the opposite mode, so new text replaces old text
    // beneath it without a separate erase.
    const PixelMode paper = inverse ? PixelMode::Draw : PixelMode::Erase;
    for (char32_t c : decodeUtf8(utf8)) {
        if (c == U'\n') {
            cx = x0;
            cy += f.lineStep;
            continue;
        }
        if (c == U'\r')
            continue;
        if (c == U'\t') {
            cx += 4LL * f.advance;
            continue;
        }
        // Cells wholly off the screen are skipped but still advance, and the casts to int below
        // see only small values.
        if (cx <= 177 && cx + f.advance > 0 && cy <= 127 && cy + f.height > 0) {
            for (int gy = 0; gy < f.height; ++gy)
                for (int gx = 0; gx < f.advance; ++gx) {
                    // Columns from width up to advance are the gap between letters and are painted
                    // as paper.
                    const bool on = gx < f.width && glyphPixel(c, font, gx, gy);
                    setScreenPixel(frame, int(cx + gx), int(cy + gy), on ? ink : paper);
                }
        }
        if (cx + f.advance > INT_MAX)
            break;
        cx += f.advance;
    }
}

// Width of the widest line in whole advances, using the same newline, carriage return and tab
// rules as drawScreenText. "ab\nabc" in the Normal font gives 3 * 8 = 24.
int screenTextWidth(const std::string &utf8, ScreenFont font)
{
    const FontInfo &f = fontInfo(font);
    long long w = 0, m = 0;
    for (char32_t c : decodeUtf8(utf8)) {
        if (c == U'\n') {
            m = std::max(m, w);
            w = 0;
        } else if (c == U'\r') {
        } else if (c == U'\t') {
            w += 4LL * f.advance;
        } else {
            w += f.advance;
        }
        // Stops measuring very long lines, which also keeps the result within int.
        if (w > 1000000)
            break;
    }
    return int(std::max(m, w));
}

void drawScreenImage(Ev3ScreenFrame &frame, int x, int y, const MonoImage &image, bool inverted)
{
    checkCoordinates(x, y, "Image coordinates are too large");
    // Starts at the first visible picture row: with y = -5 that is row 5.
    for (int i = std::max(0, -y); i < image.height; ++i) {
        if (y + i >= kEv3ScreenHeight)
            break;
        for (int j = std::max(0, -x); j < image.width && x + j < kEv3ScreenWidth; ++j) {
            // Comparing with != flips the picture when inverted is true. Light pixels are erased,
            // so the image covers what was there.
            const bool dark = image.pixel(j, i) != inverted;
            setScreenPixel(frame, x + j, y + i, dark ? PixelMode::Draw : PixelMode::Erase);
        }
    }
}

void drawScreenIcon(Ev3ScreenFrame &frame, int x, int y, ScreenIcon icon, int size)
{
    checkCoordinates(x, y, "Icon coordinates are too large");
    if (size < 8 || size > 128)
        throw std::invalid_argument("Icon size must be 8..128");
    const int id = static_cast<int>(icon);
    if (id < 0 || id > 11)
        throw std::invalid_argument("Unknown screen icon");
    // All shapes scale from s, with t as the margin. At size 16, t is 2 and the cross runs between
    // offsets 2 and 13.
    const int s = size, cx = x + s / 2, cy = y + s / 2, t = std::max(1, s / 8);
    const PixelMode D = PixelMode::Draw;
    auto line = [&](int a, int b, int c, int d) { drawScreenLine(frame, a, b, c, d, D); };
    auto cross = [&] {
        line(x + t, y + t, x + s - t - 1, y + s - t - 1);
        line(x + s - t - 1, y + t, x + t, y + s - t - 1);
    };
    switch (icon) {
    case ScreenIcon::Info:
        drawScreenEllipse(frame, x, y, s, s, false, D);
        line(cx, y + 2 * s / 5, cx, y + 3 * s / 4);
        setScreenPixel(frame, cx, y + s / 4, D);
        break;
    case ScreenIcon::Warning:
        line(cx, y, x, y + s - 1);
        line(x, y + s - 1, x + s - 1, y + s - 1);
        line(x + s - 1, y + s - 1, cx, y);
        line(cx, y + s / 3, cx, y + 2 * s / 3);
        setScreenPixel(frame, cx, y + 4 * s / 5, D);
        break;
    case ScreenIcon::Error:
        cross();
        drawScreenEllipse(frame, x, y, s, s, false, D);
        break;
    case ScreenIcon::Check:
        line(x + t, cy, cx - t, y + s - t - 1);
        line(cx - t, y + s - t - 1, x + s - t - 1, y + t);
        break;
    case ScreenIcon::Cross:
        cross();
        break;
    case ScreenIcon::ArrowUp:
        line(cx, y + t, cx, y + s - t - 1);
        line(cx, y + t, x + t, cy);
        line(cx, y + t, x + s - t - 1, cy);
        break;
    case ScreenIcon::ArrowDown:
        line(cx, y + t, cx, y + s - t - 1);
        line(cx, y + s - t - 1, x + t, cy);
        line(cx, y + s - t - 1, x + s - t - 1, cy);
        break;
    case ScreenIcon::ArrowLeft:
        line(x + t, cy, x + s - t - 1, cy);
        line(x + t, cy, cx, y + t);
        line(x + t, cy, cx, y + s - t - 1);
        break;
    case ScreenIcon::ArrowRight:
        line(x + t, cy, x + s - t - 1, cy);
        line(x + s - t - 1, cy, cx, y + t);
        line(x + s - t - 1, cy, cx, y + s - t - 1);
        break;
    case ScreenIcon::Question:
        drawScreenEllipse(frame, x + t, y, s - 2 * t, 2 * s / 3, false, D);
        // Opens the lower left of the ring to form the hook. It must come before the stem, whose
        // column lies inside the erased block.
        drawScreenRect(frame, x + t, cy, s / 2, s / 3, true, PixelMode::Erase);
        line(cx, y + s / 2, cx, y + 3 * s / 4);
        setScreenPixel(frame, cx, y + s - 1, D);
        break;
    case ScreenIcon::Heart: {
        const double half = s / 2.0;
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j) {
                const double u = (j - half) / (0.46 * s);
                // Negated because rows grow downward while the heart curve (u² + v² - 1)³ - u²v³
                // <= 0 has its lobes at positive v. At the centre the left side is -1, so the
                // inside is filled.
                const double v = -(i - 0.43 * s) / (0.46 * s);
                const double a = u * u + v * v - 1;
                if (a * a * a - u * u * v * v * v <= 0)
                    setScreenPixel(frame, x + j, y + i, D);
            }
        break;
    }
    case ScreenIcon::Robot:
        drawScreenRect(frame, x + t, y + s / 4, s - 2 * t, 5 * s / 8, false, D);
        drawScreenRect(frame, x + s / 4, cy, t, t, true, D);
        // Subtracting t makes this eye mirror the left one: at size 16 they cover columns 4 to 5
        // and 10 to 11.
        drawScreenRect(frame, x + 3 * s / 4 - t, cy, t, t, true, D);
        line(cx, y, cx, y + s / 4);
        line(x + s / 3, y + 3 * s / 4, x + 2 * s / 3, y + 3 * s / 4);
        break;
    }
}

} // namespace studio
