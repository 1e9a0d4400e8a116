// Colour pictures of the monitor: 8-bit RGB PNG bytes, and a picture scaled
// to fit a box keeping its aspect (for thumbnails).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"  // RgbImage

namespace quavel {

// The bytes of an 8-bit RGB PNG of `image`; throws FileError naming `path`
// when it cannot be encoded.
std::vector<std::uint8_t> RgbPngBytes(const std::string& path, const RgbImage& image);

// `image` scaled by one factor to the largest size within `boxWidth` x
// `boxHeight` (no box around it).
RgbImage FitRgbInto(const RgbImage& image, int boxWidth, int boxHeight);

}  // namespace quavel
