// The SSTV level adjustment: the bar chart of the level counts, the cursor
// and its keys, the refused black and white points, the rewrite with its
// single-precision scale, "Q" at the chart and the working copy.
#include "display/levels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/frames.h"
#include "shell/screen_loop.h"
#include "store/formats/memory_image.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

std::vector<std::uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::u32string Repeat(char32_t key, int times) { return std::u32string(static_cast<std::size_t>(times), key); }

// The cursor keys that put the black point at level `black` and then the
// white point at level `white` (the cursor jumps to level 64 after "B").
std::u32string Marks(int black, int white) { return Repeat(U'+', black) + U"B" + Repeat(U'-', 64 - white) + U"W"; }

class LevelsTest : public ::testing::Test {
 protected:
  // The picture screen with every level 0..63 in every row of columns 37..319.
  LevelsTest() {
    DrawSstvDisplayFrame(r.program);
    Paint([](int x, int y) { return (x + 7 * y) % 64; });
  }
  BankBytes& Frame() { return r.banks[kFrameBank]; }
  std::uint8_t& At(int x, int y) { return Frame()[static_cast<std::size_t>(320 * y + x)]; }
  template <class F>
  void Paint(F level) {
    for (int y = 0; y < 200; ++y)
      for (int x = 37; x < 320; ++x) At(x, y) = static_cast<std::uint8_t>(level(x, y));
  }
  // Runs the adjustment; a wait for a key with none left ends it (nullopt).
  std::optional<Screen> Run(const std::u32string& keys) {
    r.keyboard.Type(keys);
    try {
      return AdjustLevels(r.program);
    } catch (const KeysExhausted&) {
      return std::nullopt;
    }
  }
  // Rows of column x lit in the foreground colour.
  std::vector<int> LitRows(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < 480; ++y)
      if (r.display.Dot(x, y) == 15) rows.push_back(y);
    return rows;
  }
  static std::vector<int> Span(int from, int to) {
    std::vector<int> rows;
    for (int y = from; y <= to; ++y) rows.push_back(y);
    return rows;
  }
  TempDir dir;
  Rig r;
};

TEST_F(LevelsTest, AllBlackPictureGivesOneFullBarAndSinglePixelBars) {
  Paint([](int, int) { return 0; });
  const BankBytes before = Frame();
  EXPECT_EQ(Run(U""), std::nullopt);
  EXPECT_EQ(r.display.Mode(), DisplayMode::Vga12h);
  EXPECT_EQ(r.speaker.beeps, 1);
  // Level 0 reaches y = 479 (54,000 / 20 cut to 469); the cursor tick sits on it.
  EXPECT_EQ(LitRows(110), Span(5, 479));
  for (int level = 1; level < 64; ++level) EXPECT_EQ(LitRows(110 + 5 * level), std::vector<int>{10}) << level;
  for (int x = 110; x <= 430; ++x) EXPECT_EQ(r.display.Dot(x, 10), 15) << "baseline at " << x;
  EXPECT_EQ(r.display.Dot(109, 10), 0);
  EXPECT_EQ(r.display.Dot(431, 10), 0);
  // The working copy holds the picture as it was.
  Banks expected;
  expected[kFrameBank] = before;
  EXPECT_EQ(ReadFile("temp.stv"), MemoryImageBytes(expected, kFrameBank));
}

TEST_F(LevelsTest, BarsAreOneDotPerTwentyPixelsAndOnlyTheCountedAreaCounts) {
  // Counted area: columns 50..319 of rows 0..199. Rows 0..1 carry 400 pixels
  // of level 3, row 2 carries 39 of level 4 and 19 of level 5, rows 3..9
  // carry 1,000 bytes of 200 (no level); all else is level 0. Columns 37..49
  // hold level 63 everywhere, which must not be counted.
  Paint([](int x, int y) {
    if (x < 50) return 63;
    const int i = x - 50;  // 0..269
    if (y < 2) return i < 200 ? 3 : 0;
    if (y == 2) return i < 39 ? 4 : i < 58 ? 5 : 0;
    if (y >= 3 && y < 10) return (y - 3) * 270 + i < 1000 ? 200 : 0;
    return 0;
  });
  EXPECT_EQ(Run(U"+"), std::nullopt);  // the tick moves on, erasing (110, 10)
  EXPECT_EQ(LitRows(110), Span(11, 479)) << "52,542 pixels of level 0";
  EXPECT_EQ(LitRows(125), Span(10, 30)) << "400 pixels: 20 dots";
  EXPECT_EQ(LitRows(130), Span(10, 11)) << "39 pixels: 1 dot";
  EXPECT_EQ(LitRows(135), Span(10, 10)) << "19 pixels: none below the baseline";
  EXPECT_EQ(LitRows(110 + 5 * 63), Span(10, 10)) << "columns 37..49 are not counted";
}

TEST_F(LevelsTest, CursorMovesInStepsOfFiveAndStopsAtBothEnds) {
  struct Case {
    std::u32string keys;
    int tickX;
  };
  const Case cases[] = {
      {U"", 110},   {U"+", 115},    {U"++++", 130}, {U"-", 110},   {U"--+", 115},           {U"B", 430},
      {U"B+", 430}, {U"B++-", 425}, {U"+B-", 425},  {U"x1?", 110}, {Repeat(U'+', 70), 430},
  };
  for (const Case& c : cases) {
    Rig fresh;
    DrawSstvDisplayFrame(fresh.program);
    fresh.keyboard.Type(c.keys);
    EXPECT_THROW(AdjustLevels(fresh.program), KeysExhausted);
    std::vector<int> ticks;
    for (int x = 100; x < 440; ++x)
      if (fresh.display.Dot(x, 5) == 15) ticks.push_back(x);
    EXPECT_EQ(ticks, std::vector<int>{c.tickX}) << "after " << c.keys.size() << " keys";
    for (int y = 5; y <= 10; ++y) EXPECT_EQ(fresh.display.Dot(c.tickX, y), 15);
  }
}

struct MappingCase {
  const char* name;
  std::u32string keys;
  std::vector<std::pair<int, int>> levelTo;  // original level -> adjusted level
};

TEST_F(LevelsTest, RewritesTheLevelsAsTheWorkedCasesSay) {
  const MappingCase cases[] = {
      {"B at 110, W at 430", U"BW", {{0, 0}, {60, 59}}},
      {"B at level 10, W at level 50", Marks(10, 50), {{0, 0}, {9, 0}, {10, 0}, {30, 31}, {50, 63}, {63, 63}}},
      {"w - b = 15 (b = 0)", Marks(0, 15), {{0, 0}, {5, 20}, {15, 62}, {16, 63}}},
      {"w - b = 15 (b = 20)", Marks(20, 35), {{19, 0}, {20, 0}, {25, 20}, {35, 62}, {36, 63}}},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig fresh;
    DrawSstvDisplayFrame(fresh.program);
    BankBytes& frame = fresh.banks[kFrameBank];
    for (int y = 0; y < 200; ++y)
      for (int x = 37; x < 320; ++x)
        frame[static_cast<std::size_t>(320 * y + x)] = static_cast<std::uint8_t>((x + 7 * y) % 64);
    const BankBytes before = frame;
    fresh.keyboard.Type(c.keys);
    EXPECT_EQ(AdjustLevels(fresh.program), Screen::SstvCommandLoop);
    EXPECT_EQ(fresh.speaker.beeps, 3);
    EXPECT_EQ(fresh.display.Mode(), DisplayMode::Vga13h);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::size_t i = static_cast<std::size_t>(320 * y + x);
        if (x < 37) {
          ASSERT_EQ(frame[i], before[i]) << "legend column " << x << " row " << y;
          continue;
        }
        for (const auto& [from, to] : c.levelTo) {
          if (before[i] == from) {
            ASSERT_EQ(frame[i], to) << "level " << from << " at " << x << "," << y;
          }
        }
      }
    }
    // The working copy keeps the unadjusted picture.
    Banks unadjusted;
    unadjusted[kFrameBank] = before;
    EXPECT_EQ(ReadFile("temp.stv"), MemoryImageBytes(unadjusted, kFrameBank));
  }
}

// Checks the rewrite against the exact rational mapping 63 (v - b) / (w - b):
// where that is not whole the floor must match; where it is whole, the
// single-precision scale may give one less.
void ExpectMapping(const BankBytes& before, const BankBytes& after, int b, int w) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 37; x < 320; ++x) {
      const std::size_t i = static_cast<std::size_t>(320 * y + x);
      const int v = std::min<int>(before[i], 63);
      const int got = after[i];
      if (v <= b) {
        ASSERT_EQ(got, 0) << "v " << v;
      } else if (v > w) {
        ASSERT_EQ(got, 63) << "v " << v;
      } else {
        const int exact = 63 * (v - b) / (w - b);
        if (63 * (v - b) % (w - b) != 0) {
          ASSERT_EQ(got, exact) << "v " << v;
        } else {
          ASSERT_TRUE(got == exact || got == exact - 1) << "v " << v << " got " << got;
        }
      }
    }
  }
}

// GCC 12 warns falsely (-Wrestrict) about a literal joined to a string
// (the inlined insert at the front); the joins here are plain.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(LevelsTest, RefusedKeysLeaveTheCursorLoopGoingOn) {
  struct Case {
    const char* name;
    std::u32string keys;
    int black, white;
  };
  const Case cases[] = {
      {"W before any B", U"WBW", 0, 64},
      {"W on the black point", U"B" + Repeat(U'-', 64) + U"W+W", 0, 1},
      {"W left of the black point", Repeat(U'+', 10) + U"B" + Repeat(U'-', 59) + U"W" + Repeat(U'+', 6) + U"W", 10, 11},
      {"a second B", U"+B" + Repeat(U'-', 60) + U"BW", 1, 4},
      {"+ at the right end", U"B++W", 0, 64},
      {"- at the left end", U"--B" + Repeat(U'-', 63) + U"W", 0, 1},
      {"unlisted keys", U"x1?B\rzW", 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig fresh;
    DrawSstvDisplayFrame(fresh.program);
    BankBytes& frame = fresh.banks[kFrameBank];
    for (int y = 0; y < 200; ++y)
      for (int x = 37; x < 320; ++x)
        frame[static_cast<std::size_t>(320 * y + x)] = static_cast<std::uint8_t>((3 * x + y) % 64);
    const BankBytes before = frame;
    fresh.keyboard.Type(c.keys);
    ASSERT_EQ(AdjustLevels(fresh.program), Screen::SstvCommandLoop);
    EXPECT_EQ(fresh.keyboard.Left(), 0u);
    ExpectMapping(before, frame, c.black, c.white);
  }
}
#pragma GCC diagnostic pop

TEST_F(LevelsTest, BytesAboveLevel63AreRewrittenLikeLevel63) {
  // Column 40 (porch, not counted) and column 60 (counted) hold bytes above 63.
  Paint([](int x, int y) { return x == 40 ? 200 : x == 60 ? 64 + y / 2 : x == 61 ? 63 : y % 60; });
  EXPECT_EQ(Run(U"BW"), Screen::SstvCommandLoop);  // b = 0, w = 64: 63 becomes 62
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(At(61, y), 62);
    EXPECT_EQ(At(40, y), 62) << y;
    EXPECT_EQ(At(60, y), 62) << y;
  }
}

TEST_F(LevelsTest, QuitAtTheChartLeavesTheWorkingCopyAsItWas) {
  Banks original;
  original[kFrameBank] = Frame();
  EXPECT_EQ(Run(U"++bq"), Screen::SstvMenu);
  EXPECT_EQ(r.speaker.beeps, 1);
  EXPECT_EQ(ReadFile("temp.stv"), MemoryImageBytes(original, kFrameBank));
  // Recall on the SSTV menu shows the picture unchanged.
  EXPECT_EQ(RunScreen(r.program, Screen::SstvRecall), Screen::SstvCommandLoop);
  EXPECT_EQ(Frame(), original[kFrameBank]);
}

TEST_F(LevelsTest, LowerCaseKeysActLikeCapitals) {
  Banks upper;
  {
    Rig fresh;
    DrawSstvDisplayFrame(fresh.program);
    fresh.banks[kFrameBank] = Frame();
    fresh.keyboard.Type(U"+++B---W");
    ASSERT_EQ(AdjustLevels(fresh.program), Screen::SstvCommandLoop);
    upper[kFrameBank] = fresh.banks[kFrameBank];
  }
  const BankBytes before = Frame();
  EXPECT_EQ(Run(U"+++b---w"), Screen::SstvCommandLoop);
  EXPECT_EQ(Frame(), upper[kFrameBank]);
  ExpectMapping(before, Frame(), 3, 61);
}

}  // namespace
}  // namespace quavel::test
