// Start signals of light and dark runs, read through the simulated interface
// from a recording as the fax receivers read them: only runs of 4 periods
// (61 light-to-dark changes in a 488-reading window) start a picture; runs
// of 3 (81 changes) and 5 (49) must not, clean or in noise, or another
// service's start tone could start a picture where none is. A video span
// long enough to smooth out runs of 3 loses changes and brings their count
// into 59..63 (a longest span of 3.2 ms does so at 10 dB).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "store/formats/grey_maps.h"
#include "tests/device/device_test_util.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr double kPeriodS = 512e-6;
constexpr int kWindowReadings = 488;
constexpr int kWindowPhases = 8;

struct WindowCount {
  int windows = 0, passing = 0;
};

// The receivers' count over the readings from `fromS`, one a clock period,
// in windows of 488 (light: grey level 5 and up).
void CountWindows(const std::string& path, const Banks& banks, double fromS, double toS, WindowCount& count) {
  InterfaceDevice device(OpenRecording(path), MakeNoOutput());
  int changes = 0, reading = 0, last = 0;
  for (double t = fromS; t + (kWindowReadings - reading) * kPeriodS < toS; t += kPeriodS) {
    device.AdvanceTo(DeviceTime::Seconds(t));
    const int light = banks[kTableBank][StrobeAndRead(device)] >= 5;
    changes += light < last;
    last = light;
    if (++reading == kWindowReadings) {
      ++count.windows;
      count.passing += changes >= 59 && changes <= 63;
      reading = changes = last = 0;
    }
  }
}

TEST(FaxStartSignal, OnlyRunsOfFourPeriodsStartAPicture) {
  struct Case {
    int runPeriods;
    double snrDb;
    bool starts;
  };
  constexpr Case kCases[] = {{3, 40, false}, {4, 40, true}, {5, 40, false},
                             {3, 10, false}, {4, 10, true}, {5, 10, false}};
  Banks banks;
  BuildFaxGreyMap(banks);
  ScratchDir dir;
  constexpr double kLeadInS = 0.3, kSignalS = 4.0;
  for (const Case& c : kCases) {
    // White and black at the fax's own tones, as the transmitter keys them.
    std::vector<ToneSegment> schedule{{1500, kLeadInS}};
    for (double sent = 0; sent < kSignalS; sent += 2 * c.runPeriods * kPeriodS) {
      schedule.push_back({2300, c.runPeriods * kPeriodS});
      schedule.push_back({1500, c.runPeriods * kPeriodS});
    }
    ToneWriterOptions options;
    options.snrDb = c.snrDb;
    options.seed = static_cast<unsigned>(7 + c.runPeriods);
    const std::string path = dir.File("start.wav");
    ASSERT_TRUE(WriteToneWav(path, schedule, options));
    WindowCount count;
    for (int phase = 0; phase < kWindowPhases; ++phase)
      CountWindows(path, banks, kLeadInS + 0.02 + phase * 61 * kPeriodS, kLeadInS + kSignalS, count);
    std::printf("[ figures  ] runs of %d periods at %.0f dB: %d of %d windows pass\n", c.runPeriods, c.snrDb,
                count.passing, count.windows);
    ASSERT_GT(count.windows, 0);
    if (c.starts) {
      EXPECT_GE(count.passing, count.windows * 9 / 10) << c.runPeriods << " periods, " << c.snrDb << " dB";
    } else {
      EXPECT_EQ(count.passing, 0) << c.runPeriods << " periods, " << c.snrDb << " dB";
    }
  }
}

}  // namespace
}  // namespace quavel::test
