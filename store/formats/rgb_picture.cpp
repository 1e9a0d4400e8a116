// Colour PNG output through the stb writer, scaling through the stb resizer,
// as for grey pictures (grey_picture.cpp).
#include "store/formats/rgb_picture.h"

#include <algorithm>
#include <cmath>

#include "platform/file_error.h"
#include "stb_image_resize.h"
#include "stb_image_write.h"

namespace quavel {

std::vector<std::uint8_t> RgbPngBytes(const std::string& path, const RgbImage& image) {
  std::vector<std::uint8_t> bytes;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  };
  if (image.width <= 0 || image.height <= 0 ||
      !stbi_write_png_to_func(append, &bytes, image.width, image.height, 3, image.rgb.data(), 3 * image.width))
    throw FileError("Cannot write " + path + " (PNG encoding failed)");
  return bytes;
}

RgbImage FitRgbInto(const RgbImage& image, int boxWidth, int boxHeight) {
  const double scale =
      std::min(static_cast<double>(boxWidth) / image.width, static_cast<double>(boxHeight) / image.height);
  RgbImage scaled;
  scaled.width = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, boxWidth);
  scaled.height = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, boxHeight);
  scaled.rgb.assign(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height) * 3, 0);
  if (scaled.width == image.width && scaled.height == image.height) {
    scaled.rgb = image.rgb;
  } else if (!stbir_resize_uint8(image.rgb.data(), image.width, image.height, 0, scaled.rgb.data(), scaled.width,
                                 scaled.height, 0, 3)) {
    throw FileError("Cannot scale the picture");
  }
  return scaled;
}

}  // namespace quavel
