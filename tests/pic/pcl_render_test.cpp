// The page renderer: where a printed screen dot lands on the 300-dpi page,
// hand-written streams of the understood commands, and refused streams.
#include "app/pic/pcl_render.h"

#include <gtest/gtest.h>

#include <memory>

#include "print/fax_print.h"
#include "tests/print/print_helpers.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

const std::string E = "\x1b";

int InkCount(const PrintedPage& page) { return static_cast<int>(std::count(page.ink.begin(), page.ink.end(), 1)); }

// One black screen dot lands as a 4x4 block: column 75 + 4 (x - 40) on, and
// below the move of its row group, 150 + 5 g + 1 on, g counting sent rows.
TEST(PclRender, PrintedDotLandsInItsBlock) {
  struct Case {
    int x, y;
    int group;  // sent rows before it: y - y / 5
  };
  for (const Case c : {Case{40, 0, 0}, Case{41, 5, 4}, Case{639, 478, 383}, Case{300, 123, 99}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    test::TempDir dir;
    auto rig = std::make_unique<test::Rig>();
    rig->display.SetMode(DisplayMode::Vga12h);
    rig->display.FillBox(0, 0, 639, 479, 15);
    rig->display.SetDot(c.x, c.y, 0);
    PrintScreenDithered(rig->program);
    const PrintedPage page = RenderPclPage(test::GetBytes("lpt1.bin"));
    ASSERT_EQ(page.widthDots, 2550);
    ASSERT_EQ(page.heightDots, 3300);
    EXPECT_EQ(InkCount(page), 16);
    const int left = 75 + 4 * (c.x - 40), top = 150 + 5 * c.group + 1;
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) EXPECT_TRUE(page.Ink(left + dx, top + dy)) << dx << "," << dy;
  }
}

TEST(PclRender, HandWrittenStreams) {
  // Absolute position 10, two raster bytes: dots 0 and 15 of the line.
  PrintedPage page = RenderPclPage(Bytes(E + "E" + E + "*t300R" + E + "*r0A" + E + "*p10Y" + E + "*b2W" +
                                         std::string("\x80\x01", 2) + E + "*rB" + E + "E"));
  EXPECT_EQ(InkCount(page), 2);
  EXPECT_TRUE(page.Ink(75, 160));
  EXPECT_TRUE(page.Ink(90, 160));
  // Relative moves add up; lower-case parameter letters end before ESC; each
  // raster line moves one dot down.
  page = RenderPclPage(
      Bytes(E + "*r1A" + E + "*p+3y" + E + "*p+2Y" + E + "*b1W\xff" + E + "*b1W\x40" + E + "*rC" + E + "E"));
  EXPECT_EQ(InkCount(page), 9);
  for (int x = 75; x < 83; ++x) EXPECT_TRUE(page.Ink(x, 155));
  EXPECT_TRUE(page.Ink(76, 156));
  // Resets alone: a blank page.
  EXPECT_EQ(InkCount(RenderPclPage(Bytes(E + "E" + E + "E"))), 0);
}

TEST(PclRender, RefusedStreams) {
  struct Case {
    const char* what;
    std::string stream;
    const char* message;  // a part of the error line
  };
  const std::string line = E + "*b1W\x80";
  const std::vector<Case> cases{
      {"empty", "", "empty"},
      {"text", "hello", "expected ESC"},
      {"other resolution", E + "*t150R", "300"},
      {"unknown command", E + "&l0O", "unsupported"},
      {"unknown raster parameter", E + "*r0A" + E + "*b0M", "unsupported"},
      {"raster before start", line + E + "E", "outside raster graphics"},
      {"short raster data", E + "*r0A" + E + "*b300W" + std::string(10, '\0'), "ends inside its raster data"},
      {"wider than the page", E + "*r0A" + E + "*b400W" + std::string(400, '\0') + E + "*rB" + E + "E", "wider"},
      {"below the page", E + "*r0A" + E + "*p3200Y" + E + "*b1W" + std::string(1, '\0'), "below"},
      {"off the page", E + "*p-5Y", "off the page"},
      {"not ejected", E + "*r0A" + line + E + "*rB", "ejected"},
      {"raster left open", E + "*r0A" + line, "inside raster graphics"},
      {"second page", E + "*r0A" + line + E + "E" + E + "*r0A" + line + E + "E", "second page"},
      {"cut command", E + "*t30", "ends inside a command"},
      {"decimal value", E + "*p1.5Y", "decimal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      RenderPclPage(Bytes(c.stream));
      ADD_FAILURE() << "accepted";
    } catch (const PclError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quavel
