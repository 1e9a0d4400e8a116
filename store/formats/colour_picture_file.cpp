// Colour pictures: decoding through the stb reader (PNG and JPEG), scaling
// through the stb resizer.
#include "store/formats/colour_picture_file.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/fifo_wait.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "stb_image.h"
#include "stb_image_resize.h"

namespace quavel {
namespace {

// 256 * 1,048,576 = 268,435,456 bytes, the limit handed to files::ReadFile. It is below the int
// range in which the stb calls take a length.
constexpr std::size_t kMostPictureBytes = std::size_t{256} << 20;

// Tests the leading bytes, not the file name. The size checks come first because std::equal reads
// as many bytes as the signature has. Other formats that stb could decode are turned away here.
bool IsPngOrJpeg(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'}, kJpeg[] = {0xFF, 0xD8, 0xFF};
  return (bytes.size() >= 4 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) ||
         (bytes.size() >= 3 && std::equal(std::begin(kJpeg), std::end(kJpeg), bytes.begin()));
}

RgbImage Blank(int width, int height) {
  // The width is widened before multiplying so that the product is not formed in int. The vector
  // starts zeroed, which is the black that FitPicture pads with.
  return RgbImage{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
}

RgbImage Resized(const RgbImage& picture, int width, int height) {
  if (width == picture.width && height == picture.height) return picture;
  RgbImage out = Blank(width, height);
  // A stride of 0 tells stb that the rows are packed without gaps, as Blank lays them out; 3 is
  // the channel count.
  if (!stbir_resize_uint8(picture.rgb.data(), picture.width, picture.height, 0, out.rgb.data(), width, height, 0, 3))
    throw FileError("Cannot scale the picture");
  return out;
}

// The part of `picture` from (left, top), `width` x `height`.
RgbImage Cut(const RgbImage& picture, int left, int top, int width, int height) {
  // The rectangle must lie inside the picture, as nothing here checks it; FitPicture's clamps and
  // centring see to that.
  RgbImage out = Blank(width, height);
  for (int y = 0; y < height; ++y) {
    const auto* from = picture.rgb.data() + (static_cast<std::size_t>(top + y) * picture.width + left) * 3;
    std::copy(from, from + static_cast<std::size_t>(width) * 3,
              out.rgb.data() + static_cast<std::size_t>(y) * width * 3);
  }
  return out;
}

}  // namespace

RgbImage ReadColourPicture(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  {
    // The inner block ends the FifoWait once the bytes are in, before the decoding starts.
    const FifoWait wait(path, FifoWait::End::Reading, "quavel-pic");
    bytes = files::ReadFile(path, kMostPictureBytes);
  }
  if (!IsPngOrJpeg(bytes)) throw FileError("Cannot read " + path + " (not a PNG or JPEG picture)");
  int width = 0, height = 0, channels = 0;
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
  // This reads only the header, so the dot count below is checked before the decoder allocates the
  // whole picture.
  if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) || width <= 0 || height <= 0)
    throw FileError("Cannot read " + path + " (" + (stbi_failure_reason() ? stbi_failure_reason() : "damaged") + ")");
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPngPixels)
    throw FileError("Cannot read " + path + " (more than 40 million dots)");
  // Four channels are requested whatever the file holds, so the loop can count on an alpha byte,
  // 255 where the file has none. The pointer frees the pixels on every way out, also when Blank
  // throws.
  const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), stbi_image_free);
  if (!rgba)
    throw FileError("Cannot read " + path + " (" + (stbi_failure_reason() ? stbi_failure_reason() : "damaged") + ")");
  RgbImage picture = Blank(width, height);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // Adding 127 rounds the division: 200 at alpha 128 gives 25,727 / 255 = 100, and alpha 255
    // leaves a value as it was.
    const unsigned alpha = rgba.get()[4 * i + 3];
    for (int c = 0; c < 3; ++c)
      picture.rgb[3 * i + c] = static_cast<std::uint8_t>((rgba.get()[4 * i + c] * alpha + 127) / 255);
  }
  return picture;
}

RgbImage FitPicture(const RgbImage& picture, int width, int height, PictureFit fit) {
  if (fit == PictureFit::Stretch) return Resized(picture, width, height);
  // Compares the aspects without dividing: wide > tall means the picture is broader than the
  // target. For 400x200 into 320x200 they are 80,000 and 64,000, so Crop keeps 64,000 / 200 = 320
  // columns, starting at column 40.
  const double wide = static_cast<double>(picture.width) * height, tall = static_cast<double>(picture.height) * width;
  if (fit == PictureFit::Crop) {
    // The middle of the picture with the size's aspect.
    int cutWidth = picture.width, cutHeight = picture.height;
    if (wide > tall) cutWidth = std::clamp(static_cast<int>(std::lround(tall / height)), 1, picture.width);
    else cutHeight = std::clamp(static_cast<int>(std::lround(wide / width)), 1, picture.height);
    return Resized(Cut(picture, (picture.width - cutWidth) / 2, (picture.height - cutHeight) / 2, cutWidth, cutHeight),
                   width, height);
  }
  // Pad takes the smaller factor so that both sides fit: 400x200 into 320x200 scales by 0.8 to
  // 320x160, with 20 black rows above and below.
  const double scale =
      std::min(static_cast<double>(width) / picture.width, static_cast<double>(height) / picture.height);
  // The clamp keeps a very thin picture from rounding to nothing: 1000x1 scaled by 0.32 still gets
  // one row.
  const int inner = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
  const int innerHeight = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
  const RgbImage scaled = Resized(picture, inner, innerHeight);
  RgbImage out = Blank(width, height);
  const int left = (width - inner) / 2, top = (height - innerHeight) / 2;
  for (int y = 0; y < innerHeight; ++y)
    std::copy(scaled.rgb.begin() + static_cast<std::ptrdiff_t>(y) * inner * 3,
              scaled.rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * inner * 3,
              out.rgb.begin() + (static_cast<std::ptrdiff_t>(top + y) * width + left) * 3);
  return out;
}

}  // namespace quavel
