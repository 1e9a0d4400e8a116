// SSTV receive (modes 11 to 18) against the scripted interface fed with the
// test-side generator's signals: converter values of each clock period from
// the signal's frequency by 65 + 0.225 (f - 1500). The expected frame is
// built from the signal and the placement rules alone: a line's first sample
// is taken in the period after the first value of 16 or more that ends its
// sync pulse, one sample per period; rows and columns from the placement
// tables; the 2x2 smoothing and the triple stretch as mean formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_rig.h"
#include "tests/support/sstv_signal.h"

namespace quavel::test {
namespace {

constexpr double kPeriodS = 512e-6;
constexpr std::uint8_t kUntouched = 99;  // above every received level

// SstvGreyMap from its closed form.
constexpr std::uint8_t ReferenceSstvGrey(int raw) {
  return raw < 64 ? 0 : static_cast<std::uint8_t>(std::min(60, (raw - 64) / 3));
}
constexpr std::uint8_t Mean(int a, int b) { return static_cast<std::uint8_t>((a + b) / 2); }

// Neighbouring dots differ (in every scan), so a sample taken one period
// off shows, also where a kept scan runs into the next one.
double TestLevel(int scan, int dot, int line) { return 6 + (line * 11 + dot * 37 + scan * 17) % 50; }
// AVT keeps its second scan; a gentle ramp there, so a sample that falls
// on a dot boundary stays within one level.
double AvtRamp(int dot, int line) { return 6 + (line * 7 + dot / 4) % 50; }
double AvtLevel(int scan, int dot, int line) { return scan == 1 ? AvtRamp(dot, line) : scan == 0 ? 3 : 57; }

struct ReceiveCase {
  const char* name;
  std::uint8_t engineMode;
  SstvTestMode signal;
  int firstColumn;
  int samples;  // per line
  bool tripled;
  int waitBefore;   // periods from the sync end to the first sample
  double syncEndS;  // in the line, from its start
  int firstRow;     // rows compared from here (the header fills those above)
  int lineOfRow1;   // picture line whose sync row 1 follows (-1: the initial sync)
  int lineStep0;    // row r >= 2 follows the sync of picture line r + lineStep0
};

// The row to picture-line association follows from each mode's header: the
// routine arms on the VIS break, takes the start bit as its first line, and
// meets the picture where its waits end (worked out per mode below).
const std::vector<ReceiveCase> kCases = {
    // VIS 2: the parity bit runs into the stop bit and line 0's sync.
    {"RobotBw8", 11, SstvTestMode::RobotBw8, 80, 120, false, 0, 0.010, 2, 0, -1},
    {"RobotBw36", 12, SstvTestMode::RobotBw36, 37, 283, false, 0, 0.00512, 1, 0, -1},
    {"RobotColour36", 13, SstvTestMode::RobotColour36, 44, 184, true, 0, 0.009, 1, 0, -1},
    // VIS 12 has even parity 0: line 0's sync falls in the first line's idle periods.
    {"RobotColour72", 14, SstvTestMode::RobotColour72, 37, 283, false, 0, 0.009, 1, 1, 0},
    // Scottie: the sync stands before red; green of the next line follows.
    {"Scottie1", 15, SstvTestMode::Scottie1, 37, 283, false, 268, 0.27948 + 0.009, 1, 0, -1},
    // Scottie 2: row 1 follows the sync before line 0, row 2 line 1's.
    {"Scottie2", 16, SstvTestMode::Scottie2, 37, 186, true, 170, 0.176128 + 0.003 + 0.009, 1, -1, -1},
};

std::int64_t FirstPeriodAtOrAfter(double t) { return static_cast<std::int64_t>(std::ceil(t / kPeriodS - 0.25 - 1e-9)); }

// The period that reads the first value of 16 or more at the end of the sync
// pulse ending at time t.
std::int64_t SyncEndPeriod(const std::vector<std::uint8_t>& values, double t) {
  std::int64_t p = std::max<std::int64_t>(0, FirstPeriodAtOrAfter(t) - 2);
  while (p < static_cast<std::int64_t>(values.size()) && values[p] < 16) ++p;
  while (p > 0 && values[p - 1] >= 16) ++p;  // never before the pulse
  return p;
}

std::vector<std::uint8_t> Samples(const std::vector<std::uint8_t>& values, std::int64_t first, int n) {
  std::vector<std::uint8_t> g;
  for (int s = 0; s < n; ++s) {
    const std::int64_t p = first + s;
    g.push_back(ReferenceSstvGrey(p < static_cast<std::int64_t>(values.size()) ? values[p] : 0));
  }
  return g;
}

// One row as written: samples, or pairs a, b as a, b, mean(b, next a).
std::vector<std::uint8_t> RowPixels(const std::vector<std::uint8_t>& g, bool tripled) {
  if (!tripled) return g;
  std::vector<std::uint8_t> row;
  const std::size_t pairs = g.size() / 2;
  for (std::size_t t = 0; t < pairs; ++t) {
    row.push_back(g[2 * t]);
    row.push_back(g[2 * t + 1]);
    row.push_back(t + 1 < pairs ? Mean(g[2 * t + 1], g[2 * t + 2]) : g[2 * t + 1]);
  }
  return row;
}

class SstvReceive : public ::testing::Test {
 protected:
  SstvReceive() {
    for (int v = 0; v < 256; ++v) rig.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    rig.rig.display.SetMode(DisplayMode::Vga13h);
    rig.rig.banks[kFrameBank].fill(kUntouched);
  }
  std::uint8_t Pixel(int row, int column) const { return rig.rig.banks[kFrameBank][320 * row + column]; }
  EngineRig rig;
};

TEST_F(SstvReceive, EachSyncLedModePlacesItsLinesByThePlacementTable) {
  for (const ReceiveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineRig fresh;
    for (int v = 0; v < 256; ++v) fresh.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    fresh.rig.banks[kFrameBank].fill(kUntouched);
    SstvSignalOptions options;
    options.dotsPerScan = 320;
    const auto schedule = SstvSignal(c.signal, TestLevel, options);
    const auto values = ConverterValuesPerPeriod(schedule, 2000);
    fresh.device.SetValues(values, 0);
    fresh.Run(c.engineMode);
    const double start = PictureStartSeconds(c.signal, options);
    const double line = LineSeconds(c.signal);
    auto syncOfLine = [&](int pictureLine) {
      if (pictureLine < 0) return SyncEndPeriod(values, start);  // the sync before line 0
      return SyncEndPeriod(values, start + pictureLine * line + c.syncEndS);
    };
    const int width = c.tripled ? c.samples / 2 * 3 : c.samples;
    const auto& frame = fresh.rig.banks[kFrameBank];
    int compared = 0, wrong = 0;
    if (c.engineMode == 11) {
      // 100 lines of 2x2 blocks, smoothed: compare the rows of line pairs 1..99.
      std::vector<std::vector<std::uint8_t>> lines(100);
      for (int k = 1; k < 100; ++k) lines[k] = Samples(values, syncOfLine(k - 1) + 1, 120);
      for (int k = 1; k < 100; ++k) {
        for (int s = 0; s < 120; ++s) {
          const int even = 320 * 2 * k + 80 + 2 * s;
          const std::uint8_t right = s < 119 ? Mean(lines[k][s], lines[k][s + 1]) : lines[k][s];
          if (k == 99) {
            ++compared;
            wrong += frame[even + 320] != lines[k][s] || frame[even + 321] != lines[k][s];
          } else {
            // Odd row between this line and the next, from both rows smoothed first.
            const std::uint8_t nextRight = s < 119 ? Mean(lines[k + 1][s], lines[k + 1][s + 1]) : lines[k + 1][s];
            ++compared;
            wrong +=
                frame[even + 320] != Mean(lines[k][s], lines[k + 1][s]) || frame[even + 321] != Mean(right, nextRight);
          }
          ++compared;
          wrong += frame[even] != lines[k][s] || frame[even + 1] != right;
        }
      }
      for (int r = 0; r < 200; ++r)
        for (int col = 0; col < 80; ++col) ASSERT_EQ(frame[320 * r + col], kUntouched) << r << "," << col;
    } else {
      for (int r = c.firstRow; r < 200; ++r) {
        const int pictureLine = r == 1 ? c.lineOfRow1 : r + c.lineStep0;
        const auto row = RowPixels(Samples(values, syncOfLine(pictureLine) + 1 + c.waitBefore, c.samples), c.tripled);
        for (int x = 0; x < width; ++x) {
          ++compared;
          wrong += frame[320 * r + c.firstColumn + x] != row[x];
        }
        for (int col = 0; col < c.firstColumn; ++col) ASSERT_EQ(frame[320 * r + col], kUntouched);
        for (int col = c.firstColumn + width; col < 320; ++col) ASSERT_EQ(frame[320 * r + col], kUntouched);
      }
    }
    EXPECT_GT(compared, 20000);
    EXPECT_EQ(wrong, 0) << "of " << compared << " pixels";
    for (int offset = 64000; offset < 65536; ++offset) ASSERT_EQ(frame[offset], kUntouched);
  }
}

TEST_F(SstvReceive, ModeTwelveAndFourteenTakeTheSame283SamplesAfterASync) {
  // Lines of 600 periods seen by both: a sync of 10 periods, one period that
  // ends it, then a ramp; mode 14 idles 292 periods and still meets every sync.
  std::vector<std::uint8_t> values(2000, 200);
  for (int line = 0; line < 202; ++line) {
    const int start = 2000 + line * 600;
    values.resize(start + 600, 200);
    for (int p = 0; p < 10; ++p) values[start + p] = 0;
    for (int s = 0; s < 290; ++s) values[start + 11 + s] = static_cast<std::uint8_t>(67 + (s + line) % 180);
  }
  values[100] = 0;  // the arming pulse
  for (std::uint8_t mode : {12, 14}) {
    EngineRig fresh;
    for (int v = 0; v < 256; ++v) fresh.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    fresh.device.SetValues(values, 200);
    fresh.Run(mode);
    for (int r = 0; r < 200; ++r)
      for (int s = 0; s < 283; ++s)
        ASSERT_EQ(fresh.rig.banks[kFrameBank][320 * r + 37 + s], ReferenceSstvGrey(67 + (s + r) % 180))
            << "mode " << int(mode) << " row " << r << " sample " << s;
  }
}

// Modes whose lines end in idle periods miss a pulse in the last of them.
struct IdleCase {
  std::uint8_t engineMode;
  int waitBefore, samples, waitAfter, firstColumn;
  bool tripled;
};

TEST_F(SstvReceive, APulseInTheLastIdlePeriodIsNotTakenForTheNextSync) {
  const std::vector<IdleCase> cases = {{13, 0, 184, 92, 44, true},
                                       {14, 0, 283, 292, 37, false},
                                       {15, 268, 283, 270, 37, false},
                                       {16, 170, 186, 170, 37, true}};
  auto raw = [](int r, int s) { return static_cast<std::uint8_t>(67 + 3 * ((s * 7 + r) % 60)); };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(int(c.engineMode));
    std::vector<std::uint8_t> values(50, 200);
    values[20] = 0;  // arms the routine
    for (int r = 0; r < 201; ++r) {
      values.insert(values.end(), 10, 0);
      values.push_back(200);  // ends the sync
      values.insert(values.end(), c.waitBefore, 200);
      for (int s = 0; s < c.samples; ++s) values.push_back(raw(r, s));
      values.insert(values.end(), c.waitAfter - 1, 200);
      values.push_back(0);  // a decoy pulse in the last idle period
      values.insert(values.end(), 4, 200);
    }
    EngineRig fresh;
    for (int v = 0; v < 256; ++v) fresh.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    fresh.device.SetValues(values, 200);
    fresh.Run(c.engineMode);
    for (int r = 0; r < 200; ++r) {
      std::vector<std::uint8_t> g;
      for (int s = 0; s < c.samples; ++s) g.push_back(ReferenceSstvGrey(raw(r, s)));
      const auto row = RowPixels(g, c.tripled);
      for (std::size_t x = 0; x < row.size(); ++x)
        ASSERT_EQ(fresh.rig.banks[kFrameBank][320 * r + c.firstColumn + x], row[x]) << "row " << r << " pixel " << x;
    }
  }
}

TEST_F(SstvReceive, TimedModeTakesEveryLine293PeriodsAfterTheSecondPulse) {
  // Two pulses, then a signal with no syncs at all: a ramp counting periods.
  std::vector<std::uint8_t> values(300, 150);
  values[50] = 0;
  values[200] = 0;
  values[201] = 0;  // the pulse that times the picture ends at period 202
  for (int p = 0; p < 59000; ++p) values.push_back(static_cast<std::uint8_t>(70 + (p % 7) * 20 + (p / 293) % 3));
  // Values continue past position 300 so the routine never sees a pulse again.
  values.erase(values.begin() + 202, values.begin() + 300);
  rig.device.SetValues(values, 150);
  rig.Run(18);
  EXPECT_NEAR(static_cast<double>(rig.device.Period()), 202 + 200 * 293, 1.0);
  for (int r = 0; r < 200; ++r) {
    for (int s = 0; s < 283; ++s) {
      const std::int64_t p = 203 + 293 * r + s;
      ASSERT_EQ(Pixel(r, 37 + s), ReferenceSstvGrey(values[p])) << r << "," << s;
    }
  }
}

TEST_F(SstvReceive, QuitBeforeAnySyncLeavesTheFrameUntouched) {
  for (std::uint8_t mode : {11, 12, 13, 14, 15, 16, 18}) {
    EngineRig fresh;
    for (int v = 0; v < 256; ++v) fresh.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    fresh.rig.banks[kFrameBank].fill(kUntouched);
    fresh.device.SetValues({}, 180);  // a steady tone, never a pulse
    fresh.keys.At(700, U'q');
    fresh.Run(mode);
    EXPECT_EQ(fresh.keys.Left(), 0u) << "mode " << int(mode);
    EXPECT_LE(fresh.device.Period(), 702) << "mode " << int(mode);
    for (int offset = 0; offset < 65536; ++offset)
      ASSERT_EQ(fresh.rig.banks[kFrameBank][offset], kUntouched) << "mode " << int(mode);
  }
}

TEST_F(SstvReceive, ModeElevenStoppedWhileWaitingForLine51KeepsBlocksAbove) {
  // 50 lines of 131 periods, then nothing: "q" while waiting for line 51.
  std::vector<std::uint8_t> values(100, 150);
  values[40] = 0;
  for (int line = 0; line < 50; ++line) {
    for (int p = 0; p < 10; ++p) values.push_back(0);
    values.push_back(150);  // ends the pulse
    for (int s = 0; s < 120; ++s) values.push_back(static_cast<std::uint8_t>(70 + 3 * ((s + line) % 50)));
  }
  values.push_back(0);
  const std::int64_t end = static_cast<std::int64_t>(values.size());
  values.resize(end + 400, 0);  // a long pulse with no end
  rig.device.SetValues(values, 0);
  rig.keys.At(end + 200, U'q');
  rig.Run(11);
  for (int k = 0; k < 50; ++k) {
    for (int s = 0; s < 120; ++s) {
      const std::uint8_t g = ReferenceSstvGrey(70 + 3 * ((s + k) % 50));
      for (int dy : {0, 1})
        for (int dx : {0, 1}) ASSERT_EQ(Pixel(2 * k + dy, 80 + 2 * s + dx), g) << "unsmoothed block " << k << "," << s;
    }
  }
  for (int r = 100; r < 200; ++r)
    for (int c = 0; c < 320; ++c) ASSERT_EQ(Pixel(r, c), kUntouched);
}

TEST_F(SstvReceive, ColourTriplesStayUnstretchedWhenStopped) {
  // Mode 13, three lines, then "q": every pair shows as a, b, b.
  std::vector<std::uint8_t> values(100, 150);
  values[40] = 0;
  for (int line = 0; line < 3; ++line) {
    for (int p = 0; p < 10; ++p) values.push_back(0);
    values.push_back(150);
    for (int s = 0; s < 290; ++s) values.push_back(static_cast<std::uint8_t>(70 + 3 * ((s * 7 + line) % 50)));
  }
  values.push_back(0);
  const std::int64_t end = static_cast<std::int64_t>(values.size());
  rig.device.SetValues(values, 0);
  rig.keys.At(end + 100, U'q');
  rig.Run(13);
  for (int r = 0; r < 3; ++r) {
    for (int t = 0; t < 92; ++t) {
      const std::uint8_t a = ReferenceSstvGrey(70 + 3 * (((2 * t) * 7 + r) % 50));
      const std::uint8_t b = ReferenceSstvGrey(70 + 3 * (((2 * t + 1) * 7 + r) % 50));
      ASSERT_EQ(Pixel(r, 44 + 3 * t), a);
      ASSERT_EQ(Pixel(r, 45 + 3 * t), b);
      ASSERT_EQ(Pixel(r, 46 + 3 * t), b);
    }
  }
  EXPECT_EQ(Pixel(3, 44), kUntouched);
}

// AVT: a start tone of 120 samples at level 50 or more, then rows by count.
struct AvtCase {
  const char* name;
  std::vector<std::pair<int, std::uint8_t>> lead;  // runs of (periods, value) before the data
  std::int64_t run120Period;                       // the period of the 120th start-tone sample
};

TEST_F(SstvReceive, AvtFindsItsStartToneAndTakesRowsByCount) {
  const std::uint8_t tone = 215;   // level 50
  const std::uint8_t below = 211;  // level 49
  const std::vector<AvtCase> cases = {
      {"exact", {{300, 100}, {120, tone}}, 300 + 119},
      {"second run after a dip", {{10, 100}, {119, tone}, {1, below}, {120, tone}}, 10 + 119 + 1 + 119},
  };
  for (const AvtCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig fresh;
    for (int v = 0; v < 256; ++v) fresh.rig.banks[kTableBank][v] = ReferenceSstvGrey(v);
    fresh.rig.banks[kFrameBank].fill(kUntouched);
    std::vector<std::uint8_t> values;
    for (const auto& [n, v] : c.lead) values.insert(values.end(), n, v);
    const auto dataStart = static_cast<std::int64_t>(values.size());
    for (int p = 0; p < 200000; ++p) values.push_back(static_cast<std::uint8_t>(67 + (p * 13) % 180));
    fresh.device.SetValues(values, 0);
    fresh.Run(17);
    ASSERT_EQ(dataStart, c.run120Period + 1);
    // Row 0 from 1,082 periods after the 120th sample; even to odd 915,
    // odd to even 916, and one period more after every 40th row.
    std::int64_t rowStart = c.run120Period + 1 + 1082;
    for (int r = 0; r < 200; ++r) {
      for (int s = 0; s < 305; ++s)
        ASSERT_EQ(fresh.rig.banks[kFrameBank][320 * r + 15 + s], ReferenceSstvGrey(values[rowStart + s]))
            << r << "," << s;
      for (int col = 0; col < 15; ++col) ASSERT_EQ(fresh.rig.banks[kFrameBank][320 * r + col], kUntouched);
      rowStart += r % 2 == 0 ? 915 : 916;
      if (r % 40 == 39) rowStart += 1;
    }
    // The routine ends 777 + 183,105 periods after the start tone was found.
    EXPECT_NEAR(static_cast<double>(fresh.device.Period()), static_cast<double>(c.run120Period + 777 + 183105), 1.0);
  }
}

TEST_F(SstvReceive, AvtGivesUpAfter12000SamplesWithoutItsStartTone) {
  // A tone that reaches level 50 for 119 samples at a time, never 120.
  std::vector<std::uint8_t> values;
  while (values.size() < 20000) {
    values.insert(values.end(), 119, 215);
    values.push_back(100);
  }
  rig.device.SetValues(values, 215);
  rig.Run(17);
  EXPECT_EQ(rig.device.strobePeriods.size(), 12000u);
  EXPECT_LE(rig.device.Period(), 12001);
  for (int offset = 0; offset < 65536; ++offset) ASSERT_EQ(rig.rig.banks[kFrameBank][offset], kUntouched);
  EXPECT_EQ(rig.keys.polls, 0) << "the search does not poll the keyboard";
}

TEST_F(SstvReceive, AvtOnTheGeneratorSignalKeepsTheSecondScan) {
  SstvSignalOptions options;
  options.dotsPerScan = 305;
  const auto schedule = SstvSignal(SstvTestMode::Avt94, AvtLevel, options);
  rig.device.SetValues(ConverterValuesPerPeriod(schedule, 2000), 0);
  rig.Run(17);
  // The second scan of line r is TestLevel's ramp; the neighbours are 3 and 57.
  int close = 0, compared = 0;
  for (int r = 0; r < 200; ++r) {
    for (int s = 2; s < 303; ++s) {
      const int expected = static_cast<int>(AvtRamp(s, r));
      ++compared;
      close += std::abs(Pixel(r, 15 + s) - expected) <= 1;
    }
  }
  EXPECT_GE(close, compared * 99 / 100) << close << " of " << compared;
}

}  // namespace
}  // namespace quavel::test
