// PNG files of RGB pictures: screen dumps are written with these, and tests
// read them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display.h"

namespace quavel {

// Writes an 8-bit RGB PNG. The file is written beside `path` and renamed into
// place, so an existing file is either replaced whole or left as it was.
// false (and a reason in *error) when the picture is malformed or the file
// cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);

// The largest picture ReadPng accepts: 40 million pixels (120 MB of RGB).
inline constexpr std::uint64_t kMaxPngPixels = 40'000'000;

// Reads a PNG of any colour type as 8-bit RGB (alpha composited on black);
// nullopt (and a reason in *error) when it cannot be read or is larger than
// kMaxPngPixels.
std::optional<RgbImage> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace quavel
