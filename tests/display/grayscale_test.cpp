// The grey-scale test display: sixteen bars of the fax greys read back from
// the screen, the border dashed four dots black and four dots colour 7, and
// the return to the menu of the current family on any key.
#include "display/grayscale.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// The clock that the key wait may print: text row 23, from column 8.
bool UnderTheClock(int x, int y) { return y >= 352 && y <= 367 && x >= 56 && x < 56 + 5 * 8; }

// True when dot i along a side (counted from its first corner) is in a black
// run of the four-on, four-off pattern that starts black at that corner.
bool DashIsBlack(int i) { return (i / 4) % 2 == 0; }

TEST(GrayscaleDisplay, FillsTheScreenWithSixteenFaxGreyBars) {
  Rig r;
  r.program.shell.family = "SSTV";
  EXPECT_THROW(GrayscaleDisplay(r.program), KeysExhausted);
  const Display& d = r.display;
  EXPECT_EQ(d.Mode(), DisplayMode::Vga12h);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(d.ColourRegister(k), Rgb666::Grey(4 * k)) << "register " << k;
    for (int y = 1; y < 479; y += 3) {
      for (int x = 40 * k + (k == 0 ? 1 : 0); x < 40 * k + 40 && x < 639; ++x) {
        if (UnderTheClock(x, y)) continue;
        ASSERT_EQ(d.Dot(x, y), k) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(d.ColourRegister(15), Rgb666::Grey(60)) << "the brightest bar is grey 60";
}

TEST(GrayscaleDisplay, BorderIsDashedFourBlackFourColourSeven) {
  Rig r;
  EXPECT_THROW(GrayscaleDisplay(r.program), KeysExhausted);
  const Display& d = r.display;
  // Each border dot belongs to one or two sides; it is black when any of its
  // sides puts a black dash there. Top and bottom count from x = 0, left and
  // right from y = 0.
  auto expected = [](int x, int y) {
    bool black = false;
    if (y == 0 || y == 479) black = black || DashIsBlack(x);
    if (x == 0 || x == 639) black = black || DashIsBlack(y);
    return black ? 0 : 7;
  };
  for (int x = 0; x < 640; ++x) {
    EXPECT_EQ(d.Dot(x, 0), expected(x, 0)) << "top " << x;
    EXPECT_EQ(d.Dot(x, 479), expected(x, 479)) << "bottom " << x;
  }
  for (int y = 0; y < 480; ++y) {
    EXPECT_EQ(d.Dot(0, y), expected(0, y)) << "left " << y;
    EXPECT_EQ(d.Dot(639, y), expected(639, y)) << "right " << y;
  }
  // A few dots read by hand: runs start black at each side's first corner.
  EXPECT_EQ(d.Dot(3, 0), 0);
  EXPECT_EQ(d.Dot(4, 0), 7);
  EXPECT_EQ(d.Dot(7, 479), 7);
  EXPECT_EQ(d.Dot(8, 479), 0);
  EXPECT_EQ(d.Dot(639, 4), 7);
  EXPECT_EQ(d.Dot(639, 479), 7);
  // Inside the border the bars are whole.
  EXPECT_EQ(d.Dot(1, 1), 0);
  EXPECT_EQ(d.Dot(638, 1), 15);
}

TEST(GrayscaleDisplay, AnyKeyReturnsToTheMenuOfTheFamily) {
  struct Case {
    const char* family;
    Key key;
    Screen menu;
  };
  const Case cases[] = {
      {"FAX", Key{U'x'}, Screen::FaxMenu},
      {"FAX", Key{0, ExtendedKey::F10}, Screen::FaxMenu},
      {"SSTV", Key{U'g'}, Screen::SstvMenu},
      {"SSTV", Key{0, ExtendedKey::Left}, Screen::SstvMenu},
  };
  for (const Case& c : cases) {
    Rig r;
    r.program.shell.family = c.family;
    r.keyboard.Press(c.key);
    EXPECT_EQ(GrayscaleDisplay(r.program), c.menu) << c.family;
    EXPECT_EQ(r.keyboard.Left(), 0u);
  }
}

}  // namespace
}  // namespace quavel::test
