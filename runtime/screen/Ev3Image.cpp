/*
 * Turns EV3, BMP and PBM image files into one-bit images. loadMonoImage tries several paths and
 * reads a file whole; readMonoImage picks a reader by the leading bytes, and that reader checks
 * sizes before it touches pixels. Images share one layout: rows padded to whole bytes, leftmost
 * pixel in the lowest bit, a set bit meaning dark. Bad content is reported as std::runtime_error,
 * which loadMonoImage catches in order to try its next path.
 */
#include "Ev3Image.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace studio {

namespace {

// Being noreturn lets functions that yield a value end in a call to it without a return statement.
[[noreturn]] void fail(const std::string &message)
{
    throw std::runtime_error(message);
}

MonoImage blankImage(int width, int height)
{
    MonoImage image;
    image.width = width;
    image.height = height;
    // Rows round up to whole bytes and start all light: 10 by 2 pixels take 2 bytes a row, 4 in
    // all.
    image.bits.assign(std::size_t((width + 7) / 8) * std::size_t(height), 0);
    return image;
}

// Does no range check, so callers must keep x and y inside the image. With width 10, x = 10 - 1
// and y = 1 give byte 1 * 2 + 1 = 3 and mask 1 << 1 = 2.
void setDark(MonoImage &image, int x, int y)
{
    image.bits[std::size_t(y) * std::size_t((image.width + 7) / 8) + std::size_t(x / 8)] |= std::uint8_t(1u << (x % 8));
}

MonoImage readEv3(const std::vector<std::uint8_t> &bytes)
{
    const int width = int(readLe16(bytes, 4));
    const int height = int(readLe16(bytes, 6));
    if (width < 1 || width > 4096 || height < 1 || height > 4096)
        fail("Invalid EV3 image dimensions");
    // The size must match exactly, so extra bytes are refused too. For 178 by 128 pixels: 8 + 23 *
    // 128 = 2952.
    const std::uint64_t expected = 8 + std::uint64_t((width + 7) / 8) * std::uint64_t(height);
    if (bytes.size() != expected)
        fail("Truncated EV3 image data");
    MonoImage image;
    image.width = width;
    image.height = height;
    // Copied without conversion, so the file's rows must already have the layout that setDark
    // writes.
    image.bits.assign(bytes.begin() + 8, bytes.end());
    return image;
}

MonoImage readBmp(const std::vector<std::uint8_t> &bytes)
{
    // Offsets and sizes stay in 64 bits so no header value can wrap past a check.
    const std::uint64_t size = bytes.size();
    if (size < 54)
        fail("Unsupported BMP header");
    const std::uint64_t dataOffset = readLe32(bytes, 10);
    const std::uint64_t infoSize = readLe32(bytes, 14);
    if (infoSize < 40)
        fail("Unsupported BMP header");
    const std::int32_t width = std::int32_t(readLe32(bytes, 18));
    // Signed on purpose: a negative height marks rows stored from the top down. The range check
    // below comes before the negation, which would overflow for the smallest 32-bit value.
    const std::int32_t height = std::int32_t(readLe32(bytes, 22));
    const std::uint32_t planes = readLe16(bytes, 26);
    const std::uint32_t bpp = readLe16(bytes, 28);
    const std::uint32_t compression = readLe32(bytes, 30);
    if (width < 1 || width > 4096 || height == 0 || height < -4096 || height > 4096 || planes != 1)
        fail("Invalid BMP dimensions");
    if ((bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) || compression != 0)
        fail("BMP must use uncompressed 1, 8, 24 or 32-bit pixels");
    const int rows = height < 0 ? -height : height;
    // BMP rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes.
    const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (size < dataOffset || size - dataOffset < std::uint64_t(rows) * stride)
        fail("Truncated BMP pixel data");
    // The palette follows the 14-byte file header and the info header, so a 40-byte info header
    // puts entry 1 at 54 + 4 = 58.
    const std::uint64_t palette = 14 + infoSize;
    MonoImage image = blankImage(width, rows);
    for (int i = 0; i < rows; ++i) {
        // With a positive height the bottom row is stored first: of 3 rows, output row 0 comes
        // from stored row 2.
        const int source = height < 0 ? i : rows - 1 - i;
        const std::uint64_t row = dataOffset + std::uint64_t(source) * stride;
        for (int x = 0; x < width; ++x) {
            bool dark = false;
            if (bpp == 1 || bpp == 8) {
                std::uint64_t index = 0;
                if (bpp == 1)
                    index = (bytes[row + x / 8] >> (7 - x % 8)) & 1;
                else
                    index = bytes[row + x];
                const std::uint64_t entry = palette + index * 4;
                if (entry + 2 >= size)
                    fail("Truncated BMP palette");
                dark = isDarkBmpColour(bytes, std::size_t(entry));
            } else {
                dark = isDarkBmpColour(bytes, std::size_t(row + std::uint64_t(x) * (bpp / 8)));
            }
            if (dark)
                setDark(image, x, i);
        }
    }
    return image;
}

bool parseInt(const std::string &token, int &value)
{
    if (token.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    // ERANGE catches overflow of long itself; the INT limits matter where long is wider than int.
    if (end == token.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

// Expects the caller to have checked the two signature bytes. The header tokens are read left to
// right, each moving pos on, so width must come before height.
MonoImage readPbm(const std::vector<std::uint8_t> &bytes)
{
    const bool ascii = bytes[1] == '1';
    std::size_t pos = 2;
    int width = 0, height = 0;
    if (!parseInt(nextPbmToken(bytes, pos), width) || !parseInt(nextPbmToken(bytes, pos), height))
        fail("Invalid PBM header");
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        fail("Invalid PBM dimensions");
    MonoImage image = blankImage(width, height);
    if (ascii) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // At the end of the data the token is empty, neither "1" nor "0", so a short file
                // fails here.
                const std::string t = nextPbmToken(bytes, pos);
                if (t == "1")
                    setDark(image, x, y);
                else if (t != "0")
                    fail("Truncated PBM pixels");
            }
        return image;
    }
    if (pos >= bytes.size())
        fail("Truncated PBM pixels");
    // pos still stands on the separator after the height. Only that one is skipped, with CR LF
    // counted as one, because later bytes are pixels even if they look like spaces.
    if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
        pos += 2;
    else
        pos += 1;
    const std::size_t stride = std::size_t(width + 7) / 8;
    if (bytes.size() < pos || bytes.size() - pos < stride * std::size_t(height))
        fail("Truncated PBM pixels");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((bytes[pos + std::size_t(y) * stride + std::size_t(x / 8)] >> (7 - x % 8)) & 1)
                setDark(image, x, y);
    return image;
}

} // namespace

std::uint32_t readLe16(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    // Comparing the offset first keeps the subtraction from wrapping. The exception is a
    // logic_error, which loadMonoImage does not catch, so readers check the file size beforehand.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        throw std::out_of_range("Read past the end of the image");
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8;
}

std::uint32_t readLe32(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        throw std::out_of_range("Read past the end of the image");
    return readLe16(bytes, offset) | readLe16(bytes, offset + 2) << 16;
}

bool isDarkBmpColour(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    if (offset + 2 >= bytes.size())
        fail("Truncated BMP palette");
    const int blue = bytes[offset], green = bytes[offset + 1], red = bytes[offset + 2];
    // The weights add up to 256, so the limit is mid-grey: grey 127 gives 32512 and is dark, 128
    // gives 32768 and is light.
    return 77 * red + 150 * green + 29 * blue < 32768;
}

// Skips whitespace and # comments in any mixture, then leaves position on the character that ended
// the token. Returns an empty string when no data is left.
std::string nextPbmToken(const std::vector<std::uint8_t> &bytes, std::size_t &position)
{
    auto space = [](std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    const std::size_t n = bytes.size();
    for (;;) {
        while (position < n && space(bytes[position]))
            ++position;
        if (position < n && bytes[position] == '#') {
            while (position < n && bytes[position] != '\n')
                ++position;
            continue;
        }
        break;
    }
    std::string token;
    while (position < n && !space(bytes[position]) && bytes[position] != '#')
        token.push_back(char(bytes[position++]));
    return token;
}

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::FILE *openFileForReading(const std::string &path, const char *)
{
    return std::fopen(path.c_str(), "rb");
}

MonoImage readMonoImage(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < 2)
        fail("Image file is empty or truncated");
    // The length test covers the size fields that readEv3 reads at offsets 4 and 6.
    if (bytes.size() >= 8 && bytes[0] == 'E' && bytes[1] == 'V' && bytes[2] == '3' && bytes[3] == 'I')
        return readEv3(bytes);
    if (bytes[0] == 'B' && bytes[1] == 'M')
        return readBmp(bytes);
    if (bytes[0] == 'P' && (bytes[1] == '1' || bytes[1] == '4'))
        return readPbm(bytes);
    fail("Unsupported image format; add PNG/JPEG as a project asset or use uncompressed BMP/PBM");
}

MonoImage loadMonoImage(const std::string &path)
{
    // A null byte would cut the path short when it is passed to fopen as a C string.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw std::invalid_argument("Image path must be nonempty and contain no null bytes");
    // The order decides which file wins: for "cat", first cat, then cat.ev3img, then the same two
    // in the asset directory with .ev3img first.
    std::vector<std::string> candidates{path, path + ".ev3img"};
    const std::string assets = environmentValue("PELLAMY_ASSET_DIR");
    if (!assets.empty()) {
        candidates.push_back(assets + "/" + path + ".ev3img");
        candidates.push_back(assets + "/" + path);
    }
    // Holds the latest failure. A candidate that cannot be opened leaves it alone, so an earlier
    // decoding error is not hidden by a missing file.
    std::string message = "Image not found: " + path;
    for (const std::string &candidate : candidates) {
        std::FILE *file = openFileForReading(candidate, "rb");
        if (!file)
            continue;
        std::vector<std::uint8_t> bytes;
        bool read = false;
        if (std::fseek(file, 0, SEEK_END) != 0) {
            message = "Cannot seek image: " + candidate;
        } else {
            const long size = std::ftell(file);
            if (size < 0 || size > kMonoImageFileLimit) {
                message = "Image file exceeds 16 MiB";
            } else {
                std::rewind(file);
                bytes.resize(std::size_t(size));
                if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                    message = "Cannot read image: " + candidate;
                else
                    read = true;
            }
        }
        // Closed before decoding, so an exception from readMonoImage cannot leak the handle.
        std::fclose(file);
        if (!read)
            continue;
        try {
            return readMonoImage(bytes);
        } catch (const std::runtime_error &error) {
            message = error.what();
        }
    }
    fail(message);
}

} // namespace studio
