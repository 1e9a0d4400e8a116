// The monitor's frame equals the operator's: a picture heard in a stream,
// with noise before its header, is saved with the rows the SSTV menu gives
// on a recording of that picture alone (started at its header), for every
// mode the engine receives after a header. Where the recording starts on a
// common phase of the sample and clock grids (every 64 ms at 8000 and
// 48000 Hz) the frames agree pixel for pixel; elsewhere they differ by the
// sampling phase only.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/mode_table.h"
#include "store/formats/memory_image.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kFrameWidth = 320, kFrameRows = 200;
constexpr int kFirstColumn = 64, kLastColumn = 319;  // compared
constexpr double kPeak = 63;                          // the frame's 64 greys
// Noise before the header: a whole number of common phases at every rate used.
constexpr double kLeadS = 1.28;

// A picture whose rows all differ: a row off shows as a large difference.
Audio RowPattern(SstvTestMode mode, int rateHz) {
  const auto tones = SstvSignal(mode, [](int, int dot, int line) { return 30 + 28 * std::sin(0.7 * line + dot / 30.0); });
  return SynthesiseTones(tones, ToneWriterOptions{rateHz, 1, 0.5, 0, 1});
}

struct CutCase {
  const char* name;
  int vis;
  std::optional<SstvTestMode> generated;  // else `corpus`
  const char* corpus;
  int rateHz;
  // The cut keeps the recording's clock phase: pixel for pixel. Not so at
  // 11025 Hz (no whole number of clock periods within the leader is a whole
  // number of samples), nor where the monitor receives again at a fitted
  // clock (the generator's Robot B/W 36 line is the published 150 ms, 107 ppm
  // from the program's 293 periods).
  bool samePhase;
};

unsigned char At(const std::string& frame, int row, int column) {
  return static_cast<unsigned char>(frame[kMemoryImageHeader + static_cast<std::size_t>(kFrameWidth * row + column)]);
}

// PSNR (dB, 99 for equal) of the frames' columns kFirstColumn..kLastColumn,
// `a`'s row y against `b`'s row y + dy, over the rows both have; and the
// pixels that differ there.
double FramePsnr(const std::string& a, const std::string& b, int dy, int* differing = nullptr) {
  double squares = 0;
  int count = 0, unequal = 0;
  for (int y = std::max(0, -dy); y < kFrameRows && y + dy < kFrameRows; ++y)
    for (int x = kFirstColumn; x <= kLastColumn; ++x, ++count) {
      const double d = At(a, y, x) - At(b, y + dy, x);
      squares += d * d;
      unequal += d != 0;
    }
  if (differing) *differing = unequal;
  return squares == 0 ? 99 : 10 * std::log10(kPeak * kPeak * count / squares);
}

std::string MenuKeys(int vis) {
  const ModeRow* row = ModeOfVis(vis);
  const ModeAction* receive = row ? FirstReception(*row) : nullptr;
  if (!receive) return {};
  return std::string("2 ") + receive->menuKey + " {q} S \"pic\" <Enter> Q Q";
}

class MonitorCut : public ::testing::TestWithParam<CutCase> {
 protected:
  TempDir dir;
};

TEST_P(MonitorCut, SavedFrameHoldsTheMenusRows) {
  const CutCase c = GetParam();
  Audio picture;
  if (c.generated) {
    picture = RowPattern(*c.generated, c.rateHz);
  } else {
    const auto corpus = CorpusAudio(c.corpus);
    if (!corpus) GTEST_SKIP() << "the corpus is absent";
    picture = *corpus;
  }
  WriteWav("alone.wav", picture, c.rateHz);
  const auto noise = [&](double seconds, unsigned seed) {
    Audio a = Gap(seconds * c.rateHz / kRateHz + 0.01, 0.05, seed);  // Gap counts at kRateHz
    a.resize(static_cast<std::size_t>(std::lround(seconds * c.rateHz)));
    return a;
  };
  Audio stream = noise(kLeadS, 11);
  Append(stream, picture);
  Append(stream, noise(1.0, 12));
  WriteWav("stream.wav", stream, c.rateHz);

  const auto saved = OnlySaved(dir.path(), "rx", "stream.wav");
  ASSERT_FALSE(saved.empty());
  ASSERT_EQ(saved.at("partial"), "false");
  const std::string monitor = Slurp(saved.at("file"));
  const auto menu = QuavelPicture(dir.path() / "alone.wav", MenuKeys(c.vis), {"pic.stv"},
                                  std::stoi(saved.at("clock_ppm_used")));
  ASSERT_EQ(menu.size(), 1u);
  ASSERT_EQ(monitor.size(), menu[0].size());

  int bestDy = 0;
  for (int dy = -4; dy <= 4; ++dy)
    if (FramePsnr(monitor, menu[0], dy) > FramePsnr(monitor, menu[0], bestDy)) bestDy = dy;
  EXPECT_EQ(bestDy, 0) << "the monitor's row y is the menu's row y + " << bestDy;
  // The cut is timed to a small part of a sample (55 dB and more measured);
  // a cut at any other phase of the leader gives down to 26 dB (Scottie 1's
  // sharp-edged logo).
  int differing = 0;
  EXPECT_GE(FramePsnr(monitor, menu[0], 0, &differing), 45.0);
  if (c.samePhase) {
    EXPECT_EQ(differing, 0) << "pixel for pixel";
  }
}

using M = SstvTestMode;
INSTANTIATE_TEST_SUITE_P(
    Modes, MonitorCut,
    ::testing::Values(CutCase{"RobotBw8", 2, M::RobotBw8, nullptr, 8000, true},
                      CutCase{"RobotBw36", 14, M::RobotBw36, nullptr, 8000, false},
                      CutCase{"Robot36", 8, M::RobotColour36, nullptr, 8000, true},
                      CutCase{"Robot72", 12, M::RobotColour72, nullptr, 8000, true},
                      CutCase{"Scottie1", 60, M::Scottie1, nullptr, 8000, true},
                      CutCase{"Scottie2", 56, M::Scottie2, nullptr, 8000, true},
                      CutCase{"Robot36At11025", 8, M::RobotColour36, nullptr, 11025, false},
                      CutCase{"CorpusRobotBw8", 2, std::nullopt, "r8bw_rose.wav", 11025, false},
                      CutCase{"CorpusRobot36", 8, std::nullopt, "r36_rose.wav", 11025, false},
                      CutCase{"CorpusScottie1", 60, std::nullopt, "s1_logo.wav", 11025, false},
                      CutCase{"CorpusScottie2", 56, std::nullopt, "s2_bars-wedge16.wav", 11025, false},
                      CutCase{"CorpusRobot36At48000", 8, std::nullopt, "r36_wizard_48000.wav", 48000, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel::test
