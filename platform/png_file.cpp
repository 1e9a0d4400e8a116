// PNG writing and reading through libpng's simplified interface, which
// reports failures in its image record instead of jumping out of our code.
#include "platform/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/file_error.h"
#include "platform/files.h"

namespace quavel {
namespace {

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    return Fail(error, "picture size does not match its pixels");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // Encoded in memory first (a size query, then the bytes), then written by
  // the file layer like every other output.
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> bytes;
  bool encoded = png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr) != 0;
  if (encoded) {
    bytes.resize(size);
    encoded = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr) != 0;
    bytes.resize(size);
  }
  const std::string message = png.message;
  png_image_free(&png);
  if (!encoded) return Fail(error, "cannot write " + path + ": " + message);
  try {
    files::WriteFileAtomic(path, bytes);
  } catch (const FileError& failure) {
    return Fail(error, failure.what());
  }
  return true;
}

std::optional<RgbImage> ReadPng(const std::string& path, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    Fail(error, "cannot read " + path + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  // A small file can claim a huge picture; refuse it before allocating.
  if (static_cast<std::uint64_t>(png.width) * png.height > kMaxPngPixels) {
    Fail(error, "cannot read " + path + ": picture too large (" + std::to_string(png.width) + "x" +
                    std::to_string(png.height) + ")");
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGB;
  RgbImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    Fail(error, "cannot read " + path + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  png_image_free(&png);
  return image;
}

}  // namespace quavel
