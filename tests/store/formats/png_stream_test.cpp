// The monitor's fast PNG: read back by an independent decoder, every pixel
// is the one written, at sizes that catch a row or stride slip.
#include "store/formats/png_stream.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_error.h"
#include "store/formats/colour_picture_file.h"
#include "store/formats/rgb_picture.h"
#include "tests/support/temp_dir.h"

namespace quavel {
namespace {

// Pixels that change across, down and between channels, so a wrong filter,
// stride or channel order shows.
RgbImage Varied(int width, int height) {
  RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  return image;
}

TEST(FastPng, RgbReadsBackPixelForPixel) {
  const test::TempDir dir;
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {320, 256}, {3, 200}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const RgbImage image = Varied(width, height);
    const std::vector<std::uint8_t> bytes = RgbPngBytes("p.png", image);
    std::ofstream("p.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    const RgbImage read = ReadColourPicture("p.png");
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    EXPECT_EQ(read.rgb, image.rgb);
  }
}

TEST(FastPng, GreyReadsBackAndAnEmptyOrShortPictureIsRefused) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> grey = {0, 128, 255, 7, 9, 11};
  const auto bytes = FastPngBytes(3, 2, 1, grey.data());
  ASSERT_TRUE(bytes);
  std::ofstream("g.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                 static_cast<std::streamsize>(bytes->size()));
  const RgbImage read = ReadColourPicture("g.png");
  ASSERT_EQ(read.rgb.size(), grey.size() * 3);
  for (std::size_t i = 0; i < grey.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(read.rgb[i * 3 + c], grey[i]) << "pixel " << i;
  EXPECT_FALSE(FastPngBytes(0, 2, 3, grey.data()));
  EXPECT_FALSE(FastPngBytes(2, 2, 4, grey.data()));
  EXPECT_THROW(RgbPngBytes("short.png", RgbImage{4, 4, std::vector<std::uint8_t>(5)}), FileError);
}

}  // namespace
}  // namespace quavel
