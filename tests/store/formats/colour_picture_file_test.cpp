// Colour pictures for sending: PNG and JPEG read, anything else refused;
// the three fits; the text band at the foot.
#include "store/formats/colour_picture_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_error.h"
#include "platform/png_file.h"
#include "stb_image_write.h"
#include "store/formats/text_band.h"
#include "tests/support/temp_dir.h"

namespace quavel {
namespace {

using Colour = std::array<std::uint8_t, 3>;
constexpr Colour kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

Colour At(const RgbImage& p, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// `bands` of equal width side by side (or stacked, `across` false).
RgbImage Bands(int width, int height, const std::vector<Colour>& bands, bool across = true) {
  RgbImage p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t band = across ? x * bands.size() / width : y * bands.size() / height;
      std::copy(bands[band].begin(), bands[band].end(),
                p.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 3);
    }
  return p;
}

bool Near(Colour a, Colour b, int tolerance = 8) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

TEST(ColourPictureFile, EachFitTable) {
  const RgbImage wide = Bands(200, 100, {kRed, kGreen, kBlue, kWhite});         // 2:1, four bands across
  const RgbImage tall = Bands(100, 200, {kRed, kGreen, kBlue, kWhite}, false);  // 1:2, four bands down
  struct Probe {
    int x, y;
    Colour colour;
  };
  struct Case {
    const char* what;
    const RgbImage& picture;
    PictureFit fit;
    std::vector<Probe> probes;  // in the 100 x 100 result
  };
  const Case cases[] = {
      // Pad: the whole picture, 100 x 50, centred on black.
      {"wide pad", wide, PictureFit::Pad, {{50, 10, kBlack}, {50, 90, kBlack}, {10, 50, kRed}, {90, 50, kWhite}}},
      {"tall pad", tall, PictureFit::Pad, {{10, 50, kBlack}, {90, 50, kBlack}, {50, 10, kRed}, {50, 90, kWhite}}},
      // Crop: the middle 100 x 100 (the two inner bands), whole height.
      {"wide crop", wide, PictureFit::Crop, {{10, 5, kGreen}, {10, 95, kGreen}, {90, 50, kBlue}}},
      {"tall crop", tall, PictureFit::Crop, {{5, 10, kGreen}, {95, 90, kBlue}}},
      // Stretch: all four bands, squeezed across the whole box.
      {"wide stretch", wide, PictureFit::Stretch, {{10, 5, kRed}, {35, 95, kGreen}, {60, 50, kBlue}, {90, 50, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RgbImage fitted = FitPicture(c.picture, 100, 100, c.fit);
    ASSERT_EQ(fitted.width, 100);
    ASSERT_EQ(fitted.height, 100);
    for (const Probe& p : c.probes) EXPECT_TRUE(Near(At(fitted, p.x, p.y), p.colour)) << p.x << "," << p.y;
  }
  // A picture of the size already is kept dot for dot by every fit.
  const RgbImage exact = Bands(100, 100, {kRed, kBlue});
  for (PictureFit fit : {PictureFit::Pad, PictureFit::Crop, PictureFit::Stretch})
    EXPECT_EQ(FitPicture(exact, 100, 100, fit).rgb, exact.rgb);
}

TEST(ColourPictureFile, PngAndJpegAreReadAndAnythingElseIsRefusedNamingTheFile) {
  const test::TempDir dir;
  const RgbImage picture = Bands(64, 32, {kRed, kGreen, kBlue, kWhite});
  ASSERT_TRUE(WritePng("p.png", picture));
  ASSERT_TRUE(stbi_write_jpg("p.jpg", picture.width, picture.height, 3, picture.rgb.data(), 95));
  for (const char* name : {"p.png", "p.jpg"}) {
    SCOPED_TRACE(name);
    const RgbImage read = ReadColourPicture(name);
    ASSERT_EQ(read.width, 64);
    ASSERT_EQ(read.height, 32);
    const int tolerance = std::string(name) == "p.jpg" ? 24 : 0;
    for (int band = 0; band < 4; ++band)
      EXPECT_TRUE(Near(At(read, band * 16 + 8, 16), At(picture, band * 16 + 8, 16), tolerance));
  }
  std::ofstream("notes.png") << "not a picture at all\n";
  std::ofstream("cut.png") << "\x89PNG\r\n\x1a\n";
  const std::pair<const char*, const char*> refused[] = {
      {"notes.png", "Cannot read notes.png (not a PNG or JPEG picture)"},
      {"cut.png", "Cannot read cut.png ("},
      {"missing.jpg", "Cannot read missing.jpg"},
  };
  for (const auto& [name, line] : refused) {
    SCOPED_TRACE(name);
    try {
      ReadColourPicture(name);
      ADD_FAILURE() << "read";
    } catch (const FileError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(line)) << error.what();
    }
  }
}

// The rows of `p` from `top` down that hold ink (pure white) dots.
std::pair<int, int> InkRows(const RgbImage& p, int top) {
  int first = -1, last = -1;
  for (int y = top; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (At(p, x, y) == kWhite) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

TEST(TextBand, LinesStandOnADarkBandAtTheFootScaledToThePicture) {
  for (const auto& [width, height] : {std::pair{320, 256}, std::pair{640, 496}, std::pair{160, 120}}) {
    SCOPED_TRACE(width);
    const Colour grey{200, 200, 200}, dark{40, 40, 40};
    RgbImage p = Bands(width, height, {grey});
    DrawTextBand(p, {"CQ DE N0CALL", "UR 595"});
    const int rows = TextBandRows(p, 2);
    const int scale = std::max(1, width / 320), glyph = (height < 200 ? 8 : 16) * scale;
    EXPECT_EQ(rows, 2 * glyph + glyph / 2);
    const int top = height - rows;
    // Above the band the picture is untouched; in it every dot is ink or darkened.
    for (int x = 0; x < width; ++x) EXPECT_EQ(At(p, x, top - 1), grey);
    for (int y = top; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_TRUE(At(p, x, y) == kWhite || At(p, x, y) == dark);
    const auto [first, last] = InkRows(p, top);
    ASSERT_GE(first, top);
    EXPECT_GT(last - first, glyph);  // two lines of ink
    EXPECT_LT(last - first, 2 * glyph);
    // The first line is centred: its ink starts as far from the left as it ends from the right.
    int left = width, right = -1;
    for (int y = top; y < top + glyph / 4 + glyph; ++y)
      for (int x = 0; x < width; ++x)
        if (At(p, x, y) == kWhite) left = std::min(left, x), right = std::max(right, x);
    EXPECT_NEAR(left, width - 1 - right, 8 * scale);
  }
  // A character the font lacks is drawn as "?"; no lines, no band.
  RgbImage a = Bands(320, 256, {kBlack}), b = a, none = a;
  DrawTextBand(a, {"\xe2\x98\x83"});  // a snowman
  DrawTextBand(b, {"?"});
  EXPECT_EQ(a.rgb, b.rgb);
  DrawTextBand(none, {});
  EXPECT_EQ(none.rgb, Bands(320, 256, {kBlack}).rgb);
  EXPECT_EQ(TextBandRows(none, 0), 0);
}

}  // namespace
}  // namespace quavel
