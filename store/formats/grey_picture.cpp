// Grey pictures: PNG input through the platform's reader, grey PNG output
// through the stb writer, scaling through the stb resizer (Mitchell filter
// down, cubic spline up, edges clamped).
#include "store/formats/grey_picture.h"

#include <algorithm>
#include <cmath>

#include "platform/fifo_wait.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "stb_image_resize.h"
#include "stb_image_write.h"

namespace quavel {

namespace {

// Collects the encoder's output.
void AppendBytes(void* context, void* data, int size) {
  // The context is the vector whose address GreyPngBytes passes. Appending keeps the output in
  // order however many pieces it comes in.
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

GreyPicture BlankPicture(int width, int height, std::uint8_t grey) {
  GreyPicture picture;
  picture.width = width;
  picture.height = height;
  // The buffer gets exactly width * height bytes, which At relies on, since it does no bounds
  // check.
  picture.grey.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), grey);
  return picture;
}

GreyPicture ReadPictureAsGrey(const std::string& path) {
  std::string reason;
  std::optional<RgbImage> image;
  {
    const FifoWait wait(path, FifoWait::End::Reading, "quavel-pic");
    image = ReadPng(path, &reason);
  }
  // A missing picture and an empty one fail alike; the reader's reason is added only when it gave
  // one.
  if (!image || image->width <= 0 || image->height <= 0)
    throw FileError("Cannot read " + path + (reason.empty() ? "" : " (" + reason + ")"));
  GreyPicture picture = BlankPicture(image->width, image->height, 0);
  for (std::size_t i = 0; i < picture.grey.size(); ++i) {
    // The weights add up to 1000, so a dot with equal red, green and blue keeps its value: 80
    // gives 80,500 / 1000 = 80.
    picture.grey[i] = Luminance(image->rgb[3 * i], image->rgb[3 * i + 1], image->rgb[3 * i + 2]);
  }
  return picture;
}

std::vector<std::uint8_t> GreyPngBytes(const std::string& path, const GreyPicture& picture) {
  std::vector<std::uint8_t> bytes;
  // One channel, with the row stride equal to the width because the rows are packed. The path
  // serves only the error message; nothing is written to it here.
  if (!stbi_write_png_to_func(AppendBytes, &bytes, picture.width, picture.height, 1, picture.grey.data(),
                              picture.width)) {
    throw FileError("Cannot write " + path + " (PNG encoding failed)");
  }
  return bytes;
}

void WriteGreyPng(const std::string& path, const GreyPicture& picture) {
  // The encoding is finished before WriteFileAtomic is called, so a picture that cannot be encoded
  // leaves the file at the path untouched.
  files::WriteFileAtomic(path, GreyPngBytes(path, picture));
}

GreyPicture FitIntoBox(const GreyPicture& picture, int boxWidth, int boxHeight, std::uint8_t background) {
  // The smaller ratio decides: 640x480 into 320x200 scales by 0.4167 to 267x200. The lower clamp
  // keeps at least one dot each way.
  const double scale =
      std::min(static_cast<double>(boxWidth) / picture.width, static_cast<double>(boxHeight) / picture.height);
  const int width = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, boxWidth);
  const int height = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, boxHeight);
  GreyPicture scaled = BlankPicture(width, height, 0);
  // A picture already at its final size is copied, so its values do not pass through the resize
  // filter.
  if (width == picture.width && height == picture.height) {
    scaled.grey = picture.grey;
  } else if (!stbir_resize_uint8(picture.grey.data(), picture.width, picture.height, 0, scaled.grey.data(), width,
                                 height, 0, 1)) {
    throw FileError("Cannot scale the picture");
  }
  GreyPicture box = BlankPicture(boxWidth, boxHeight, background);
  // An odd remainder leaves the extra dot at the right or bottom: 320 - 267 = 53 gives 26 columns
  // on the left and 27 on the right.
  const int left = (boxWidth - width) / 2, top = (boxHeight - height) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) box.At(left + x, top + y) = scaled.At(x, y);
  return box;
}

}  // namespace quavel
