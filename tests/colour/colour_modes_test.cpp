/*
 * Checks the colour mode rows, the colour conversion and the FSK call symbols against values
 * written out here. The mode tests go from a published name to the engine's row, and by its VIS
 * code to the colour row, so a mismatch between the two tables shows as well as a wrong timing.
 * The conversion and the symbols are tested by a round trip and by fixed values, since a round
 * trip alone would pass if both directions shared an error.
 */
#include "colour/colour_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "colour/colour_space.h"
#include "colour/fsk_id.h"
#include "engine/mode_table.h"

namespace quavel::colour {
namespace {

struct Published {
  std::string_view name;
  double lineMs;
  int width, height;
  double pictureS;  // lines x line (PD: lines / 2 x line), rounded as published
};

// The published figures, independent of how the rows are built.
constexpr Published kPublished[] = {
    {"Robot 12", 100, 160, 120, 12.0},       {"Robot 24", 200, 160, 120, 24.0},
    {"Robot 36", 150, 320, 240, 36.0},       {"Robot 72", 300, 320, 240, 72.0},
    {"Scottie 1", 428.22, 320, 256, 109.62}, {"Scottie 2", 277.692, 320, 256, 71.09},
    {"Scottie DX", 1050.3, 320, 256, 268.88}, {"Martin 1", 446.446, 320, 256, 114.29},
    {"Martin 2", 226.798, 320, 256, 58.06},  {"PD 50", 388.16, 320, 256, 49.68},
    {"PD 90", 703.04, 320, 256, 89.99},      {"PD 120", 508.48, 640, 496, 126.10},
    {"PD 160", 804.416, 512, 400, 160.88},   {"PD 180", 754.24, 640, 496, 187.05},
    {"PD 240", 1000.0, 640, 496, 248.00},    {"PD 290", 937.28, 800, 616, 288.68},
    {"Wraase SC2-180", 711.0225, 320, 256, 182.02}, {"Pasokon P3", 409.375, 640, 496, 203.05},
    {"Pasokon P5", 614.0625, 640, 496, 304.57},     {"Pasokon P7", 818.75, 640, 496, 406.10},
};

// The equal counts catch a colour mode added without a published line. The null checks are ASSERTs
// because the lines after them dereference the pointers.
TEST(ColourModes, EveryModeHasItsPublishedLineSizeAndLengthAndARowOfTheModeTable) {
  ASSERT_EQ(std::size(kPublished), kColourModes.size());
  for (const Published& p : kPublished) {
    SCOPED_TRACE(std::string(p.name));
    const ModeRow* row = nullptr;
    for (const ModeRow& r : kModes)
      if (r.name == p.name) row = &r;
    ASSERT_NE(row, nullptr);
    const ColourMode* mode = ColourModeOfVis(row->visCode);
    ASSERT_NE(mode, nullptr);
    EXPECT_NEAR(LineMs(*mode), p.lineMs, 1e-9);
    EXPECT_EQ(mode->width, p.width);
    EXPECT_EQ(mode->height, p.height);
    // Lines x line, without the Scottie lead sync, as published.
    EXPECT_NEAR(mode->lines * LineMs(*mode) / 1000, p.pictureS, 0.006);
    // The engine's rows of the modes it receives carry the same timing.
    if (row->lineNs != 0) {
      EXPECT_EQ(row->lineNs, std::llround(LineMs(*mode) * 1e6));
      EXPECT_EQ(row->syncNs, std::llround(SyncMs(*mode) * 1e6));
      EXPECT_EQ(static_cast<int>(row->lines), mode->lines);
    }
    // Every scan's dots fill the picture's width, or half of it.
    for (const LinePart& part : mode->Parts()) {
      // Doubling the dots, not halving the width, keeps an odd width from passing through integer
      // division.
      if (part.kind == PartKind::Scan) {
        EXPECT_TRUE(part.dots == mode->width || 2 * part.dots == mode->width);
      }
    }
  }
}

TEST(ColourModes, TheScottieSyncStandsBeforeRedAndEveryOtherModeStartsWithIt) {
  for (const ColourMode& mode : kColourModes) {
    SCOPED_TRACE(mode.visCode);
    EXPECT_GT(SyncMs(mode), 0);
    if (mode.leadSyncMs > 0) {
      // Counted back from the line's end: the red scan, 1.5 ms before it, then the 9 ms sync. This
      // relies on red being parts[6], which the next check confirms.
      EXPECT_NEAR(SyncOffsetMs(mode), LineMs(mode) - 1.5 - mode.parts[6].ms - 9, 1e-9);
      EXPECT_EQ(mode.parts[6].channel, Channel::Red);
    } else {
      EXPECT_EQ(SyncOffsetMs(mode), 0);
    }
  }
}

TEST(ColourSpace, BothRangesGoThereAndBackAndFullRangeIsTheCorpusForm) {
  constexpr int kColours[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 120, 30}};
  for (ColourRange range : {ColourRange::Full, ColourRange::Studio})
    for (const auto& c : kColours) {
      const Rgb back = YccToRgb(RgbToYcc(c[0], c[1], c[2], range), range);
      EXPECT_NEAR(back.r, c[0], 1);
      EXPECT_NEAR(back.g, c[1], 1);
      EXPECT_NEAR(back.b, c[2], 1);
    }
  const Ycc red = RgbToYcc(255, 0, 0, ColourRange::Full);
  EXPECT_NEAR(red.y, 76.245, 1e-9);
  // This comes to about 255.45, so RgbToYcc must not clip its result to 255.
  EXPECT_NEAR(red.ry, 128 + 0.713 * (255 - 76.245), 1e-9);
  const Ycc studioBlack = RgbToYcc(0, 0, 0, ColourRange::Studio);
  EXPECT_NEAR(studioBlack.y, 16, 1e-9);
  EXPECT_NEAR(RgbToYcc(255, 255, 255, ColourRange::Studio).y, 235, 1e-9);
}

// Nine symbols for six characters: start, the characters less 0x20, end and checksum. Lower case
// is sent as capitals, so "xx9pub" reads back as "XX9PUB".
TEST(FskId, SymbolsCarryTheCallAndItsChecksumAndReadBack) {
  const auto symbols = FskIdSymbols("xx9pub");
  ASSERT_EQ(symbols.size(), 9u);
  EXPECT_EQ(symbols.front(), kFskStart);
  EXPECT_EQ(symbols[1], 'X' - 0x20);
  EXPECT_EQ(symbols[7], kFskEnd);
  std::uint8_t check = 0;
  // The checksum is the exclusive or of the characters alone, without the start and end symbols.
  for (int i = 1; i <= 6; ++i) check ^= symbols[i];
  EXPECT_EQ(symbols[8], check);
  EXPECT_EQ(FskIdCall({symbols.begin() + 1, symbols.end()}), "XX9PUB");

  auto corrupt = std::vector<std::uint8_t>(symbols.begin() + 1, symbols.end());
  // Without the start symbol, index 2 is the "9": one flipped bit makes 0x19 into 0x1D, and the
  // checksum no longer matches.
  corrupt[2] ^= 0x04;
  EXPECT_EQ(FskIdCall(corrupt), std::nullopt);
  EXPECT_EQ(FskIdCall({0x01, 0x00}), std::nullopt);  // empty call
  EXPECT_EQ(FskIdCall({0x38, 0x38}), std::nullopt);  // no end symbol
}

TEST(FskId, CallsItCannotCarryAreRefused) {
  // Refused in turn for being empty, for an eleventh character, for a space and for a byte outside
  // ASCII; ten characters still pass below.
  for (std::string_view call : {"", "ABCDEFGHIJK", "DL1 ABC", "F4\xC9"}) EXPECT_FALSE(FskIdCarries(call)) << call;
  for (std::string_view call : {"DL1ABC", "w1aw/p", "ABCDEFGHIJ", "2E0-XYZ"}) EXPECT_TRUE(FskIdCarries(call)) << call;
  EXPECT_TRUE(FskIdSymbols("DL1 ABC").empty());
}

}  // namespace
}  // namespace quavel::colour
