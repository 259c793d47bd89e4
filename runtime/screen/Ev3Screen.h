#pragma once

// The EV3 brick's 178 x 128 monochrome screen as one frame of bytes, and a
// small drawing library over it. Standard library only: robot programs and
// the studio's views link the same code. Misuse throws
// std::invalid_argument with an English message.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace studio {

constexpr int kEv3ScreenWidth = 178;
constexpr int kEv3ScreenHeight = 128;
constexpr int kEv3ScreenStride = 23;
constexpr int kEv3ScreenBytes = kEv3ScreenStride * kEv3ScreenHeight;   // 2944
constexpr int kEv3ScreenHexLength = kEv3ScreenBytes * 2;               // 5888

// 128 rows of 23 bytes, top row first; bit (x mod 8) of byte y*23 + x/8,
// least significant bit leftmost, 1 is black. A new frame is white.
struct Ev3ScreenFrame
{
    std::array<std::uint8_t, kEv3ScreenBytes> bytes {};
};

enum class PixelMode : int { Draw = 0, Erase = 1, Invert = 2 };

enum class ScreenFont : int { Normal = 0, Small = 1, Large = 2, Tiny = 3 };

enum class ScreenIcon : int {
    Info = 0, Warning, Error, Check, Cross, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Question, Heart, Robot
};

// A monochrome picture: height rows of (width + 7) / 8 bytes, bit (x mod 8)
// of byte y*stride + x/8, 1 is dark.
struct MonoImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    bool pixel(int x, int y) const;
};

struct FontCell
{
    int width = 0;
    int height = 0;
};

bool decodeScreenRows(Ev3ScreenFrame &frame, const std::string &text);
std::string encodeScreenRows(const Ev3ScreenFrame &frame);

bool screenPixel(const Ev3ScreenFrame &frame, int x, int y);
void setScreenPixel(Ev3ScreenFrame &frame, int x, int y, PixelMode mode);
void fillScreen(Ev3ScreenFrame &frame, bool black);
void scrollScreen(Ev3ScreenFrame &frame, int pixels);

void drawScreenLine(Ev3ScreenFrame &frame, int x1, int y1, int x2, int y2, PixelMode mode);
void drawScreenRect(Ev3ScreenFrame &frame, int x, int y, int width, int height, bool filled,
                    PixelMode mode);
void drawScreenEllipse(Ev3ScreenFrame &frame, int x, int y, int width, int height, bool filled,
                       PixelMode mode);
void drawScreenText(Ev3ScreenFrame &frame, int x, int y, const std::string &utf8, ScreenFont font,
                    bool inverse);
int screenTextWidth(const std::string &utf8, ScreenFont font);
void drawScreenImage(Ev3ScreenFrame &frame, int x, int y, const MonoImage &image, bool inverted);
void drawScreenIcon(Ev3ScreenFrame &frame, int x, int y, ScreenIcon icon, int size);

FontCell fontCellSize(ScreenFont font);
int fontAdvance(ScreenFont font);
int fontLineStep(ScreenFont font);
bool glyphPixel(char32_t codePoint, ScreenFont font, int gx, int gy);

// One code point per valid sequence; an invalid one gives '?' and decoding
// resumes at the byte after its lead byte.
std::vector<char32_t> decodeUtf8(const std::string &bytes);

} // namespace studio
