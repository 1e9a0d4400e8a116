// The grey palettes and the two frame screens: registers set, the others left
// at the mode's defaults, and what the frames draw.
#include "display/palettes.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/frames.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

class Palettes : public ::testing::Test {
 protected:
  std::unique_ptr<Rig> r = std::make_unique<Rig>();
  Display& d = r->display;
};

TEST_F(Palettes, FaxGreysAreFourStepsApartAndTheRestStayDefault) {
  d.SetMode(DisplayMode::Vga12h);
  SetFaxGreyPalette(d);
  const auto& defaults = DefaultPalette(DisplayMode::Vga12h);
  for (int i = 0; i < 256; ++i) {
    const Rgb666 expected = i < 16 ? Rgb666(4 * i, 4 * i, 4 * i) : defaults[i];
    EXPECT_EQ(d.ColourRegister(i), expected) << i;
  }
  EXPECT_EQ(d.ColourRegister(15).red, 60);  // fax white is not full white
}

TEST_F(Palettes, SstvGreysAreOneStepApartAndTheRestStayDefault) {
  d.SetMode(DisplayMode::Vga13h);
  SetSstvGreyPalette(d);
  const auto& defaults = DefaultPalette(DisplayMode::Vga13h);
  for (int i = 0; i < 256; ++i) {
    const Rgb666 expected = i < 64 ? Rgb666(i, i, i) : defaults[i];
    EXPECT_EQ(d.ColourRegister(i), expected) << i;
  }
}

TEST_F(Palettes, SstvFrameHasTheLegendAndABlackPicture) {
  d.SetMode(DisplayMode::Vga12h);
  d.FillBox(0, 0, 639, 479, 3);
  r->banks[kFrameBank].fill(0x21);
  DrawSstvDisplayFrame(r->program);
  EXPECT_EQ(d.Mode(), DisplayMode::Vga13h);
  const std::vector<std::string> rows{"<S>", "", "<T>", "", "<Q>", "", "<C>", "", "<R>", ""};
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(r->Row(row), rows[row - 1]) << row;
  EXPECT_EQ(d.CursorRow(), 10);
  EXPECT_EQ(d.CursorColumn(), 1);
  EXPECT_EQ(d.ColourRegister(63), Rgb666::Grey(63));
  // Right of the legend's three columns and below its nine rows: all black.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (x >= 24 || y >= 72) {
        ASSERT_EQ(r->banks[kFrameBank][320 * y + x], 0) << x << "," << y;
      }
  // The legend is drawn in colour 15 into the frame itself.
  int ink = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) ink += r->banks[kFrameBank][320 * y + x] == 15;
  EXPECT_GT(ink, 0);
}

TEST_F(Palettes, PageFrameIsAWhiteAreaOnBlack) {
  d.SetMode(DisplayMode::Vga12h);
  d.FillBox(0, 0, 639, 479, 3);
  DrawPageFrame(r->program);
  EXPECT_EQ(d.Mode(), DisplayMode::Vga12h);
  EXPECT_EQ(d.ColourRegister(7), Rgb666::Grey(28));
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t expected = (x >= 128 && y >= 200) ? 15 : 0;
      wrong += d.Dot(x, y).value_or(0xEE) != expected;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quavel::test
