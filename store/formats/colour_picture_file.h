// Colour pictures for sending: any PNG or JPEG read as 8-bit RGB, and fitted
// to a mode's size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace quavel {

// Any PNG or JPEG (colour or grey, alpha composited on black) as 8-bit RGB.
// Throws FileError naming the file when it cannot be read, is neither, or
// has more than kMaxPngPixels dots.
RgbImage ReadColourPicture(const std::string& path);

enum class PictureFit : std::uint8_t {
  Pad,      // scaled whole into the size keeping its aspect, centred on black
  Crop,     // scaled to cover the size keeping its aspect, the middle kept
  Stretch,  // scaled to the size in each direction on its own
};

// `picture` at `width` x `height` as `fit` says.
RgbImage FitPicture(const RgbImage& picture, int width, int height, PictureFit fit);

}  // namespace quavel
