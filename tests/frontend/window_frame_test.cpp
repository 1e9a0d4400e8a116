// The window's picture: its size for a display, the 4:3 picture in any
// window, and presenting only the changed rows.
#include "platform/frontend/window_frame.h"

#include <gtest/gtest.h>

namespace quavel {
namespace {

TEST(WindowFrame, TheWindowFitsTheDisplaysUsableArea) {
  const struct {
    int usableWidth, usableHeight;
    PixelRect size;
  } cases[] = {
      {1920, 1050, {0, 0, 1280, 960}},                                // room for twice the VGA screen
      {2560, 1400, {0, 0, 1280, 960}},                                // never larger than that
      {1366, 740, {0, 0, 640, 480}},                                  // a common laptop: 960 rows would not fit
      {1280, 1000, {0, 0, 640, 480}},                                 // 960 rows and the window's frame do not fit
      {1280, 1008, {0, 0, 1280, 960}}, {600, 500, {0, 0, 600, 450}},  // smaller than the VGA screen: the largest 4:3
      {800, 400, {0, 0, 468, 351}},    {0, 0, {0, 0, 1280, 960}},     // the display's area unknown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.usableWidth) + "x" + std::to_string(c.usableHeight));
    EXPECT_EQ(WindowSizeFor(c.usableWidth, c.usableHeight), c.size);
  }
}

TEST(WindowFrame, ThePictureKeepsFourToThreeInAnyWindow) {
  EXPECT_EQ(PictureRect(1280, 960), (PixelRect{0, 0, 1280, 960}));
  EXPECT_EQ(PictureRect(1600, 960), (PixelRect{160, 0, 1280, 960}));  // bars left and right
  EXPECT_EQ(PictureRect(640, 600), (PixelRect{0, 60, 640, 480}));     // bars above and below
  EXPECT_EQ(PictureRect(0, 480), PixelRect{});
}

RgbImage Screen(int width, int height, int seed) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
  return image;
}

std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return (r << 16) | (g << 8) | b; }

TEST(WindowFrame, ChangedRowsAreFoundAndOnlyThoseArePresentedAgain) {
  const RgbImage before = Screen(320, 200, 1);
  RgbImage after = before;
  EXPECT_EQ(ChangedRows(before, after), std::nullopt);
  after.rgb[(57 * 320 + 10) * 3] ^= 1;
  after.rgb[(59 * 320 + 300) * 3 + 2] ^= 1;
  EXPECT_EQ(ChangedRows(before, after), (RowSpan{57, 59}));
  EXPECT_EQ(ChangedRows(Screen(640, 480, 1), before), (RowSpan{0, 199}));  // a mode change: all of it

  // A 1280x960 window showing 320x200 dots: every window pixel is the dot it
  // covers, and the changed rows presented over the old frame give exactly
  // the full frame of the new screen.
  const PixelRect picture = PictureRect(1280, 960);
  const int pitch = 1280 * 4;
  std::vector<std::uint32_t> full(1280 * 960), incremental(1280 * 960);
  ScaleRows(before, picture, {0, 959}, incremental.data(), pitch, Pack);
  ScaleRows(after, picture, {0, 959}, full.data(), pitch, Pack);
  for (int y : {0, 4, 5, 500, 959})
    for (int x : {0, 3, 4, 1279}) {
      const std::size_t dot = (static_cast<std::size_t>(y * 200 / 960) * 320 + x * 320 / 1280) * 3;
      EXPECT_EQ(full[static_cast<std::size_t>(y) * 1280 + x],
                Pack(after.rgb[dot], after.rgb[dot + 1], after.rgb[dot + 2]));
    }
  const RowSpan windowRows = WindowRowsOf(*ChangedRows(before, after), 200, picture);
  EXPECT_EQ(windowRows, (RowSpan{274, 287}));  // rows 57..59 at 4.8 window rows each
  ScaleRows(after, picture, windowRows, incremental.data(), pitch, Pack);
  EXPECT_TRUE(incremental == full);
}

}  // namespace
}  // namespace quavel
