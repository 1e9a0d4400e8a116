// Colour PNG output through the fast encoder (png_stream.h), scaling through
// the stb resizer as for grey pictures (grey_picture.cpp).
#include "store/formats/rgb_picture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/file_error.h"
#include "store/formats/png_stream.h"
#include "stb_image_resize.h"

namespace quavel {

std::vector<std::uint8_t> RgbPngBytes(const std::string& path, const RgbImage& image) {
  std::optional<std::vector<std::uint8_t>> bytes;
  // FastPngBytes gets a bare pointer and reads width * height * 3 bytes, so a buffer of another
  // size must not reach it. A mismatch leaves the optional empty and ends in the same error as a
  // failed encoding.
  if (image.rgb.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    bytes = FastPngBytes(image.width, image.height, 3, image.rgb.data());
  if (!bytes) throw FileError("Cannot write " + path + " (PNG encoding failed)");
  return *std::move(bytes);
}

RgbImage FitRgbInto(const RgbImage& image, int boxWidth, int boxHeight) {
  // The smaller ratio lets both sides fit: 320x200 within 160x160 scales by 0.5 to 160x100. A
  // picture smaller than the box is enlarged.
  const double scale =
      std::min(static_cast<double>(boxWidth) / image.width, static_cast<double>(boxHeight) / image.height);
  RgbImage scaled;
  // Rounding could give 0 for a very thin picture; the clamp keeps at least one dot and never
  // passes the box.
  scaled.width = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, boxWidth);
  scaled.height = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, boxHeight);
  scaled.rgb.assign(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height) * 3, 0);
  // At an unchanged size the pixels are copied without resampling.
  if (scaled.width == image.width && scaled.height == image.height) {
    scaled.rgb = image.rgb;
  } else if (!stbir_resize_uint8(image.rgb.data(), image.width, image.height, 0, scaled.rgb.data(), scaled.width,
                                 scaled.height, 0, 3)) {
    throw FileError("Cannot scale the picture");
  }
  return scaled;
}

}  // namespace quavel
