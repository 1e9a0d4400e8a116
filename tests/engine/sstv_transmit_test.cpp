// SSTV transmit (modes 20 and 21) against the scripted interface: the mode
// header's tones and lengths, the line periods, which frame rows and columns
// are sent (every fifth row twice), the quit poll once per row, and the tone
// switched off at the end. Times are counted in half clock periods: a write
// in the high half of period p is at 2p, in the low half at 2p + 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/engine_rig.h"

namespace quavel::test {
namespace {

constexpr std::uint8_t kSync = 48, kBit0 = 64, kBit1 = 29, kOff = 0xFF, kBlack = 89;

struct SendMode {
  std::uint8_t engineMode;
  int visCode;
  int lines;
  int pixels;
  int linePeriods;
  int rowsSent;
  int rowStep;  // frame rows from one row sent to the next
  int firstColumn;
  int columnStep;
};

constexpr SendMode kBw8{20, 2, 120, 120, 130, 100, 2, 57, 2};
constexpr SendMode kBw36{21, 14, 240, 256, 293, 200, 1, 64, 1};

std::int64_t HalfPeriod(const ScriptedDevice::WriteRecord& w) { return 2 * w.period + (w.clockHigh ? 0 : 1); }

// The published VIS form: start bit, 7 data bits LSB first, even parity, stop.
std::vector<std::uint8_t> ReferenceHeader(int code) {
  std::vector<std::uint8_t> tones{kSync};
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) {
    const int v = (code >> bit) & 1;
    ones += v;
    tones.push_back(v ? kBit1 : kBit0);
  }
  tones.push_back(ones % 2 ? kBit1 : kBit0);
  tones.push_back(kSync);
  return tones;
}

// Frame rows in the order the lines carry them: each row sent, and every
// fifth one once more.
std::vector<int> ReferenceRowOrder(const SendMode& m) {
  std::vector<int> rows;
  for (int i = 0; i < m.rowsSent; ++i) {
    rows.push_back(i * m.rowStep);
    if ((i + 1) % 5 == 0) rows.push_back(i * m.rowStep);
  }
  return rows;
}

// A frame where every row and every column reads differently.
std::uint8_t PatternLevel(int row, int column) { return static_cast<std::uint8_t>((row * 5 + column * 3) % 64); }

class SstvTransmit : public ::testing::TestWithParam<SendMode> {
 protected:
  void FillFrame() {
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 320; ++c) rig.rig.banks[kFrameBank][320 * r + c] = PatternLevel(r, c);
  }
  // Indices of the writes that begin the picture lines (the sync writes after the header).
  std::vector<std::size_t> LineStarts() const {
    std::vector<std::size_t> starts;
    const auto& w = rig.device.dataWrites;
    for (std::size_t i = 10; i < w.size(); ++i)
      if (w[i].value == kSync) starts.push_back(i);
    return starts;
  }
  EngineRig rig;
};

TEST_P(SstvTransmit, HeaderHasTenTonesOfTheModeCodeAlternating58And59Periods) {
  const SendMode m = GetParam();
  FillFrame();
  rig.Run(m.engineMode);
  const auto& w = rig.device.dataWrites;
  ASSERT_GT(w.size(), 11u);
  const auto expected = ReferenceHeader(m.visCode);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w[i].value, expected[i]) << "header tone " << i + 1;
    const std::int64_t held = HalfPeriod(w[i + 1]) - HalfPeriod(w[i]);
    EXPECT_EQ(held, i % 2 == 0 ? 2 * 58 : 2 * 59) << "header tone " << i + 1;
  }
  // 512 periods pass before the start bit, and the header lasts 585 periods.
  EXPECT_EQ(HalfPeriod(w[0]), 2 * 511 + 1);
  EXPECT_EQ(HalfPeriod(w[10]) - HalfPeriod(w[0]), 2 * 585);
}

TEST_P(SstvTransmit, LinesFollowAtTheModePeriodAndCarryTheRightRowsAndColumns) {
  const SendMode m = GetParam();
  FillFrame();
  rig.Run(m.engineMode);
  const auto& w = rig.device.dataWrites;
  const auto starts = LineStarts();
  ASSERT_EQ(starts.size(), static_cast<std::size_t>(m.lines));
  const auto rows = ReferenceRowOrder(m);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(m.lines));
  const bool porches = m.engineMode == 21;
  for (int line = 0; line < m.lines; ++line) {
    const std::size_t s = starts[line];
    const std::size_t end = line + 1 < m.lines ? starts[line + 1] : w.size() - 1;
    ASSERT_EQ(end - s, static_cast<std::size_t>(1 + m.pixels + (porches ? 2 : 0))) << "line " << line;
    const std::int64_t lineHalves = HalfPeriod(w[end]) - HalfPeriod(w[s]);
    EXPECT_EQ(lineHalves, 2 * m.linePeriods) << "line " << line;
    std::size_t first = s + 1;
    if (porches) {
      EXPECT_EQ(w[s + 1].value, kBlack);
      EXPECT_EQ(HalfPeriod(w[s + 1]) - HalfPeriod(w[s]), 2 * 10);          // sync
      EXPECT_EQ(HalfPeriod(w[s + 2]) - HalfPeriod(w[s + 1]), 2 * 13 + 1);  // porch
      EXPECT_EQ(w[end - 1].value, kBlack);
      EXPECT_EQ(HalfPeriod(w[end]) - HalfPeriod(w[end - 1]), 2 * 14);  // tail porch
      first = s + 2;
    } else {
      EXPECT_EQ(HalfPeriod(w[s + 1]) - HalfPeriod(w[s]), 2 * 10 + 1);  // sync 10.5
    }
    for (int k = 0; k < m.pixels; ++k) {
      const auto& px = w[first + k];
      const int column = m.firstColumn + k * m.columnStep;
      ASSERT_EQ(px.value, kBlack + PatternLevel(rows[line], column))
          << "line " << line << " pixel " << k << " (row " << rows[line] << ", column " << column << ")";
      ASSERT_TRUE(px.clockHigh) << "pixel tones switch at rising edges";
    }
  }
  // A row sent twice goes out as two identical consecutive lines: lines 5
  // and 6 (counting from 1) carry the same row, and the last line repeats.
  EXPECT_EQ(rows[4], rows[5]);
  EXPECT_EQ(rows[m.lines - 1], rows[m.lines - 2]);
  EXPECT_EQ(w.back().value, kOff);
}

TEST_P(SstvTransmit, PollsTheQuitKeyOncePerRowAndLeavesTheFrameAsItWas) {
  const SendMode m = GetParam();
  FillFrame();
  const BankBytes before = rig.rig.banks[kFrameBank];
  rig.Run(m.engineMode);
  EXPECT_EQ(rig.keys.polls, m.rowsSent);
  EXPECT_EQ(rig.rig.banks[kFrameBank], before);
}

TEST_P(SstvTransmit, QuitAfterARowEndsBeforeItsRepeatWithToneOff) {
  const SendMode m = GetParam();
  // A "q" waiting from the start (pressed during the header) is seen after
  // the first line; one pressed during row 5 is seen before its repeat.
  for (const auto& [quitRow, linesSent] : std::vector<std::pair<int, int>>{{0, 1}, {4, 5}, {6, 8}}) {
    EngineRig fresh;
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 320; ++c) fresh.rig.banks[kFrameBank][320 * r + c] = PatternLevel(r, c);
    const std::int64_t lineStart = 511 + 585 + static_cast<std::int64_t>(quitRow + quitRow / 5) * m.linePeriods;
    fresh.keys.At(quitRow == 0 ? 0 : lineStart + 2, U'q');
    fresh.Run(m.engineMode);
    const auto& w = fresh.device.dataWrites;
    int syncs = 0;
    for (std::size_t i = 10; i < w.size(); ++i) syncs += w[i].value == kSync;
    EXPECT_EQ(syncs, linesSent) << "quit in row " << quitRow;
    EXPECT_EQ(w.back().value, kOff);
    EXPECT_EQ(fresh.keys.Left(), 0u);
  }
}

TEST_P(SstvTransmit, LevelsBeyond63AreSentAs63) {
  const SendMode m = GetParam();
  struct Case {
    std::uint8_t level;
    std::uint8_t code;
  };
  for (const Case c : {Case{0, 89}, Case{60, 149}, Case{63, 152}, Case{64, 152}, Case{200, 152}, Case{255, 152}}) {
    EngineRig fresh;
    fresh.rig.banks[kFrameBank].fill(c.level);
    fresh.Run(m.engineMode);
    const auto& w = fresh.device.dataWrites;
    int pixels = 0;
    for (std::size_t i = 10; i < w.size(); ++i) {
      if (!w[i].clockHigh) continue;  // pixel tones are the writes at rising edges
      EXPECT_EQ(w[i].value, c.code) << "level " << int(c.level);
      ++pixels;
    }
    EXPECT_EQ(pixels, m.lines * m.pixels);
    EXPECT_EQ(fresh.rig.banks[kFrameBank][320 * 100 + 100], c.level) << "the frame is not changed";
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, SstvTransmit, ::testing::Values(kBw8, kBw36),
                         [](const auto& info) { return info.param.engineMode == 20 ? "Bw8" : "Bw36"; });

}  // namespace
}  // namespace quavel::test
