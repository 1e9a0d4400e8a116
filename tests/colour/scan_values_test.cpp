// What each scan of a line sends: the channel, the rows and columns a dot
// stands for, the colour range.
#include "colour/scan_values.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "colour/grey_modes.h"

namespace quavel::colour {
namespace {

// Rows alternate between two colours: even rows `a`, odd rows `b`.
ColourPicture Rows(const ColourMode& mode, Rgb a, Rgb b) {
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.Set(x, y, y % 2 == 0 ? a : b);
  return p;
}

const LinePart& ScanOf(const ColourMode& mode, Channel channel) {
  for (const LinePart& part : mode.Parts())
    if (part.kind == PartKind::Scan && part.channel == channel) return part;
  ADD_FAILURE() << "no scan";
  return mode.parts[0];
}

double Mean(double a, double b) { return (a + b) / 2; }

TEST(ScanValues, EachModeSendsItsChannelsFromTheRowsItsFormNames) {
  constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255};
  const Ycc red = RgbToYcc(255, 0, 0, ColourRange::Full), blue = RgbToYcc(0, 0, 255, ColourRange::Full);
  struct Case {
    int vis, line;
    Channel channel;
    double expected;
  };
  const Case cases[] = {
      {44, 0, Channel::Red, 255},                      // Martin: the row's own red
      {44, 1, Channel::Red, 0},                        //   of row 1 (blue)
      {44, 1, Channel::Blue, 255},                     //
      {12, 1, Channel::BY, std::min(blue.by, 255.0)},  // Robot 72: the row's own differences, held to 255
      {8, 2, Channel::Y, red.y},                       // Robot 36: Y of the row
      {8, 2, Channel::Chroma, Mean(red.ry, blue.ry)},  //   R-Y of the pair on even lines
      {8, 3, Channel::Chroma, Mean(red.by, blue.by)},  //   B-Y of the same pair on odd lines
      {0, 5, Channel::Chroma, Mean(red.by, blue.by)},  // Robot 12 likewise
      {93, 3, Channel::Y, red.y},                      // PD: line 3 is rows 6 and 7
      {93, 3, Channel::YSecond, blue.y},               //
      {93, 3, Channel::RY, Mean(red.ry, blue.ry)},     //   differences of the pair
      {93, 3, Channel::BY, Mean(red.by, blue.by)},     //
      {2, 1, Channel::Y, blue.y},                      // B/W 8: luminance of the row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vis " << c.vis << " line " << c.line);
    const ColourMode& mode = *SendableModeOfVis(c.vis);
    const std::vector<double> values =
        ScanValues(Rows(mode, kRed, kBlue), mode, c.line, ScanOf(mode, c.channel), ColourRange::Full);
    ASSERT_EQ(static_cast<int>(values.size()), ScanOf(mode, c.channel).dots);
    for (double v : values) ASSERT_NEAR(v, c.expected, 1e-9);
  }
}

TEST(ScanValues, AHalfWidthScanAveragesTwoColumnsAndAFullOneKeepsEach) {
  const ColourMode& mode = *ColourModeOfVis(8);  // Robot 36: Y 320 dots, chroma 160
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < p.width; x += 2) p.Set(x, y, Rgb{255, 255, 255});
  const std::vector<double> y = ScanValues(p, mode, 0, ScanOf(mode, Channel::Y), ColourRange::Full);
  EXPECT_NEAR(y[0], 255, 1e-9);
  EXPECT_NEAR(y[1], 0, 1e-9);
  // Chroma of grey is 128 whatever the level; Y of the 2x2 block would be 127.5.
  const std::vector<double> c = ScanValues(p, mode, 0, ScanOf(mode, Channel::Chroma), ColourRange::Full);
  EXPECT_NEAR(c[0], 128, 1e-6);
}

TEST(ScanValues, StudioRangePutsBlackAt16AndWhiteAt235ButBlackAndWhiteModesStayFull) {
  struct Case {
    int vis;
    ColourRange range;
    double black, white;
  };
  const Case cases[] = {{97, ColourRange::Studio, 16, 235},
                        {97, ColourRange::Full, 0, 255},
                        {12, ColourRange::Studio, 16, 235},
                        {14, ColourRange::Studio, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vis);
    const ColourMode& mode = *SendableModeOfVis(c.vis);
    const ColourPicture p = Rows(mode, Rgb{0, 0, 0}, Rgb{255, 255, 255});
    EXPECT_NEAR(ScanValues(p, mode, 0, ScanOf(mode, Channel::Y), c.range)[0], c.black, 1e-9);
    const double white = mode.form == ColourForm::YChromaPaired
                             ? ScanValues(p, mode, 0, ScanOf(mode, Channel::YSecond), c.range)[0]
                             : ScanValues(p, mode, 1, ScanOf(mode, Channel::Y), c.range)[0];
    EXPECT_NEAR(white, c.white, 1e-9);
  }
}

TEST(GreyModes, TheBlackAndWhiteModesHaveTheirCodesLinesAndLineTimes) {
  struct Case {
    int vis, width, lines;
    double lineMs, seconds;
  };
  const Case cases[] = {{2, 160, 120, 66.9, 8.028}, {10, 320, 240, 100, 24}, {14, 320, 240, 150, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vis);
    const ColourMode* mode = SendableModeOfVis(c.vis);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(ColourModeOfVis(c.vis), nullptr);  // not among the colour rows
    EXPECT_TRUE(IsGrey(*mode));
    EXPECT_EQ(mode->width, c.width);
    EXPECT_EQ(mode->lines, c.lines);
    EXPECT_NEAR(LineMs(*mode), c.lineMs, 1e-9);
    EXPECT_NEAR(PictureSeconds(*mode), c.seconds, 1e-9);
    EXPECT_EQ(SyncOffsetMs(*mode), 0);
  }
  for (const ColourMode& mode : kColourModes) EXPECT_FALSE(IsGrey(mode)) << mode.visCode;
}

}  // namespace
}  // namespace quavel::colour
