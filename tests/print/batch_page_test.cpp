// The four-picture page: the prompts, the slots, the grey-to-colour rule,
// the picture columns never printed, and the listing's failure.
#include "print/batch_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/file_error.h"
#include "print/batch_page.h"
#include "shell/screen_loop.h"
#include "tests/print/print_helpers.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

using test::Bytes;

// An SSTV picture file whose dot (x, y) is dot(x, y).
template <typename F>
void PutPicture(const std::string& name, F dot) {
  Bytes data(65535, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) data[static_cast<std::size_t>(320 * y + x)] = dot(x, y);
  test::PutBytes(name, test::ImageFile(0xFD, 0xA000, 0, 65535, data));
}

// The page colour of SSTV grey v: the nearest fax grey 4g, ties brighter, at most 15.
int PageColour(int v) { return std::min(15, (v + 2) / 4); }

struct BatchPageTest : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<test::Rig> rig = std::make_unique<test::Rig>();
  Program& p() { return rig->program; }
  void SetUp() override { p().shell.family = "SSTV"; }

  Screen Page(std::u32string_view keys) {
    rig->keyboard.Type(keys);
    return BatchPrintPage(p());
  }
  std::vector<test::RasterGroup> Groups() {
    return test::ReadStream(test::GetBytes("lpt1.bin")).value_or(std::vector<test::RasterGroup>{});
  }
};

TEST_F(BatchPageTest, FourEmptyAnswersPrintABlankPage) {
  PutPicture("a.stv", [](int, int) { return 0; });
  EXPECT_EQ(Page(U"\r\r\r\r"), Screen::SstvMenu);
  const auto groups = Groups();
  EXPECT_EQ(groups.size(), 384u);
  for (const auto& group : groups)
    for (const auto& line : group) ASSERT_EQ(std::count(line.begin(), line.end(), 0), 300);
  EXPECT_EQ(p().shell.lastFileName, "????????.stv");
  EXPECT_EQ(rig->speaker.beeps, 1);
}

TEST_F(BatchPageTest, PromptsForFourNames) {
  PutPicture("a.stv", [](int, int) { return 0; });
  rig->keyboard.Type(U"\r\r\r");
  EXPECT_THROW(BatchPrintPage(p()), test::KeysExhausted);
  const auto text = rig->Text();
  EXPECT_EQ(text[0], std::string(29, ' ') + "<BATCH PRINT ROUTINE>");
  const auto count = [&](const std::string& line) { return std::count(text.begin(), text.end(), line); };
  EXPECT_EQ(count("File  1  (no extension)?"), 1);
  EXPECT_EQ(count("File  2  (no extension)?"), 1);
  EXPECT_EQ(count("File  3  (no extension)?"), 1);
  EXPECT_EQ(count("file  4  (no extension)?"), 1);
}

// Only the third answer: a black picture in the lower left slot, rows
// 220..419 and columns 40..305; the rest of the page white.
TEST_F(BatchPageTest, ThirdAnswerFillsTheLowerLeftSlot) {
  PutPicture("dark.stv", [](int, int) { return 0; });
  EXPECT_EQ(Page(U"\r\rdark\r\r"), Screen::SstvMenu);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inSlot = x >= 40 && x <= 305 && y >= 220 && y <= 419;
      ASSERT_EQ(rig->display.Dot(x, y), inSlot ? 0 : 15) << x << "," << y;
    }
  }
  const auto groups = Groups();
  ASSERT_EQ(groups.size(), 384u);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const int y = static_cast<int>(g / 4 * 5 + g % 4);
    for (const auto& line : groups[g]) {
      for (std::size_t i = 0; i < 300; ++i) {
        const bool inSlot = y >= 220 && y <= 419 && i <= 132;  // byte 132: columns 304, 305
        ASSERT_EQ(line[i], inSlot ? 0xFF : 0x00) << y << " " << i;
      }
    }
  }
  EXPECT_EQ(p().shell.lastFileName, "dark.stv");
}

// Slot c shows picture column 45 + c; greys 0..63 become page colours.
TEST_F(BatchPageTest, GreysBecomePageColours) {
  PutPicture("ramp.stv", [](int x, int) { return static_cast<std::uint8_t>(x >= 45 ? (x - 45) % 64 : 0); });
  Page(U"ramp\rramp\rramp\rramp\r");
  const int origins[4][2] = {{40, 0}, {330, 0}, {40, 220}, {330, 220}};
  for (const auto& origin : origins)
    for (int r = 0; r < 200; r += 13)
      for (int c = 0; c < 266; ++c) ASSERT_EQ(rig->display.Dot(origin[0] + c, origin[1] + r), PageColour(c % 64)) << c;
  // Slot 1: greys 0, 1 at columns 40, 41 print fully black; 62, 63 at 102, 103
  // no dots at all, like 60 at 100.
  const auto groups = Groups();
  ASSERT_EQ(groups.size(), 384u);
  for (const auto& line : groups[0]) {
    EXPECT_EQ(line[0], 0xFF);
    EXPECT_EQ(line[31], 0x00);
    EXPECT_EQ(line[30] & 0xF0, 0x00);
  }
}

// Picture columns 0..44 and 311..319 black, all else white: nothing prints.
TEST_F(BatchPageTest, PictureEdgesAreNeverPrinted) {
  PutPicture("edge.stv", [](int x, int) { return static_cast<std::uint8_t>(x < 45 || x > 310 ? 0 : 63); });
  Page(U"edge\redge\redge\redge\r");
  for (const auto& group : Groups())
    for (const auto& line : group) ASSERT_EQ(std::count(line.begin(), line.end(), 0), 300);
}

TEST_F(BatchPageTest, NoPictureFileFailsBeforeThePrompts) {
  test::PutBytes("other.a", Bytes(10, 1));
  rig->keyboard.Type(U"x\r\r\r\r");
  EXPECT_THROW(BatchPrintPage(p()), FileError);
  EXPECT_EQ(rig->keyboard.Left(), 5u);
  EXPECT_EQ(p().shell.lastFileName, "????????.stv");
  EXPECT_EQ(test::AllNames(), std::set<std::string>{"other.a"});
}

TEST_F(BatchPageTest, MissingNamedFileIsAFileErrorAndNothingIsPrinted) {
  PutPicture("a.stv", [](int, int) { return 0; });
  rig->keyboard.Type(U"a\rgone\r\r\r");
  EXPECT_THROW(BatchPrintPage(p()), FileError);
  EXPECT_EQ(p().shell.lastFileName, "gone.stv");
  EXPECT_FALSE(std::filesystem::exists("lpt1.bin"));
}

// With no recovery armed the page's file error continues at the SSTV menu.
TEST_F(BatchPageTest, FileErrorWithoutRecoveryGoesToTheSstvMenu) {
  rig->keyboard.Type(U" ");
  EXPECT_THROW(RunScreens(p(), Screen::BatchPrintPage), test::KeysExhausted);
  const auto text = rig->Text();
  EXPECT_NE(std::find(text.begin(), text.end(), std::string(32, ' ') + "<SSTV OPTIONS>"), text.end());
  EXPECT_FALSE(std::filesystem::exists("lpt1.bin"));
}

}  // namespace
}  // namespace quavel
