#pragma once

// Monochrome pictures for the EV3 screen from ".ev3img" (magic "EV3I"),
// uncompressed BMP and PBM files. Standard library only; failures throw
// std::runtime_error (file and format problems) or std::invalid_argument
// (a bad path) with English messages.

#include "Ev3Screen.h"

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace studio {

constexpr long long kMonoImageFileLimit = 16LL * 1024 * 1024;

MonoImage readMonoImage(const std::vector<std::uint8_t> &bytes);
// Tries the path, the path + ".ev3img", then the same two names inside
// PELLAMY_ASSET_DIR (".ev3img" first there).
MonoImage loadMonoImage(const std::string &path);

std::uint32_t readLe16(const std::vector<std::uint8_t> &bytes, std::size_t offset);
std::uint32_t readLe32(const std::vector<std::uint8_t> &bytes, std::size_t offset);
bool isDarkBmpColour(const std::vector<std::uint8_t> &bytes, std::size_t offset);
std::string nextPbmToken(const std::vector<std::uint8_t> &bytes, std::size_t &position);
std::string environmentValue(const char *name);
std::FILE *openFileForReading(const std::string &path, const char *mode);

} // namespace studio
