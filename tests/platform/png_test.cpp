// PNG screen dumps: write and read back, replacing whole files, refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/png_file.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

RgbImage Gradient(int width, int height) {
  RgbImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) image.rgb.push_back(static_cast<std::uint8_t>(x * 5 + y * 3 + k * 80));
  return image;
}

TEST(PngFile, WritesAndReadsBackTheSamePixels) {
  test::TempDir dir;
  for (const RgbImage& image : {Gradient(320, 200), Gradient(1, 1), Gradient(7, 3)}) {
    std::string error;
    ASSERT_TRUE(WritePng("dump.png", image, &error)) << error;
    const auto back = ReadPng("dump.png", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, image.width);
    EXPECT_EQ(back->height, image.height);
    EXPECT_EQ(back->rgb, image.rgb);
  }
  // The last write replaced the file whole and left nothing beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(PngFile, ReadsGreyPicturesAsRgb) {
  test::TempDir dir;
  // A grey picture written straight through libpng, not through WritePng.
  const std::uint8_t grey[6] = {0, 51, 102, 153, 204, 255};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = 3;
  png.height = 2;
  png.format = PNG_FORMAT_GRAY;
  ASSERT_TRUE(png_image_write_to_file(&png, "grey.png", 0, grey, 0, nullptr));
  const auto image = ReadPng("grey.png");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->rgb.size(), 18u);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(image->rgb[i * 3 + k], grey[i]) << i;
}

TEST(PngFile, RefusesWhatItCannotDo) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(WritePng("no-such-folder/dump.png", Gradient(4, 4), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists("no-such-folder"));

  // A malformed picture is refused and an existing file stays as it was.
  ASSERT_TRUE(WritePng("keep.png", Gradient(4, 4)));
  RgbImage shortPixels = Gradient(4, 4);
  shortPixels.rgb.pop_back();
  error.clear();
  EXPECT_FALSE(WritePng("keep.png", shortPixels, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(ReadPng("keep.png"));
  EXPECT_EQ(ReadPng("keep.png")->rgb, Gradient(4, 4).rgb);

  std::ofstream("not.png") << "plain text, not a picture";
  error.clear();
  EXPECT_FALSE(ReadPng("not.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadPng("missing.png"));
}

// A picture whose header claims 60000x60000 dots is refused from its header,
// before anything of that size is allocated.
TEST(PngFile, RefusesAPictureThatClaimsAHugeSize) {
  test::TempDir dir;
  ASSERT_TRUE(WritePng("small.png", Gradient(1, 1)));
  std::ifstream in("small.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // IHDR: length (4), "IHDR" (4), width (4), height (4), ... then the CRC over type and data.
  const std::size_t ihdr = bytes.find("IHDR");
  ASSERT_NE(ihdr, std::string::npos);
  const unsigned char huge[4] = {0x00, 0x00, 0xEA, 0x60};  // 60000, big-endian
  std::memcpy(&bytes[ihdr + 4], huge, 4);
  std::memcpy(&bytes[ihdr + 8], huge, 4);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(&bytes[ihdr]), 4 + 13));
  const unsigned char crcBytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                     static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  std::memcpy(&bytes[ihdr + 4 + 13], crcBytes, 4);
  std::ofstream("huge.png", std::ios::binary) << bytes;

  std::string error;
  EXPECT_FALSE(ReadPng("huge.png", &error));
  EXPECT_NE(error.find("too large (60000x60000)"), std::string::npos) << error;
}

}  // namespace
}  // namespace quavel
