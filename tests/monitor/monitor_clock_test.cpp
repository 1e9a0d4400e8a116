// A picture sent with its clock off: the monitor fits the error from the line
// syncs, receives it again with the interface clock set to it, and the
// picture comes out straight; --clock-ppm fixes the clock instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr std::size_t kHeaderBytes = 7;

// The first column (after `from`) of each row 5..194 whose level is above the
// halfway mark between the picture's halves: where the dark half ends.
std::vector<int> EdgeColumns(const std::string& stv, int from) {
  std::vector<int> edges;
  for (int y = 5; y < 195; ++y) {
    int x = from;
    while (x < 319 && static_cast<unsigned char>(stv[kHeaderBytes + static_cast<std::size_t>(320 * y + x)]) < 30) ++x;
    edges.push_back(x);
  }
  return edges;
}

// The least-squares slope of the edge columns, times their number of rows:
// how far the edge leans over the picture's height, in columns.
double SlantOverHeight(const std::vector<int>& edges) {
  const double n = static_cast<double>(edges.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double x = static_cast<double>(i), y = edges[i];
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx) * n;
}

struct ClockCase {
  const char* name;
  SstvTestMode mode;
  double ppm;  // the sender's clock, fast (+) or slow (-)
  int firstColumn;
};

class MonitorClock : public ::testing::TestWithParam<ClockCase> {
 protected:
  TempDir dir;
};

TEST_P(MonitorClock, FittedAndReceivedStraight) {
  const ClockCase c = GetParam();
  Audio audio = Gap(1.0, 0.05, 9);
  Append(audio, HalfDarkPicture(c.mode, 1.0 / (1.0 + c.ppm * 1e-6)));
  Append(audio, Gap(1.0, 0.05, 10));
  WriteWav("off.wav", audio);

  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "off.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> clock, saved;
  for (auto& e : JsonLog(run.out)) {
    if (e["event"] == "clock") clock = e;
    if (e["event"] == "saved") saved = e;
  }
  ASSERT_FALSE(clock.empty()) << run.out;
  ASSERT_FALSE(saved.empty()) << run.out;
  EXPECT_NEAR(std::stod(clock["ppm"]), c.ppm, 10);
  EXPECT_EQ(clock["again"], "true");
  EXPECT_EQ(std::stoi(saved["clock_ppm_used"]), std::lround(std::stod(clock["ppm"])));
  const std::vector<int> edges = EdgeColumns(Slurp(dir.path() / saved["file"]), c.firstColumn);
  EXPECT_LT(std::abs(SlantOverHeight(edges)), 1.0);
  const auto [low, high] = std::minmax_element(edges.begin(), edges.end());
  EXPECT_LE(*high - *low, 2) << "an edge more than one column off a straight line";

  // A fixed clock is taken as given: no fit, no second reception.
  const MonitorRun fixed = RunMonitorBinary(dir.path(), {"--json", "--clock-ppm", "-150", "--out", "fixed", "off.wav"});
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  int clockEvents = 0;
  for (auto& e : JsonLog(fixed.out)) {
    if (e["event"] == "clock") ++clockEvents;
    if (e["event"] == "saved") {
      EXPECT_EQ(e["clock_ppm_used"], "-150");
      EXPECT_EQ(e["ppm"], "-150.000");
    }
  }
  EXPECT_EQ(clockEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, MonitorClock,
                         ::testing::Values(ClockCase{"Robot36Fast", SstvTestMode::RobotColour36, 300, 44},
                                           ClockCase{"Scottie1Slow", SstvTestMode::Scottie1, -300, 37},
                                           ClockCase{"Robot72Fast", SstvTestMode::RobotColour72, 450, 37}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel::test
