// Clock calibration: the interface clock's period scaled by a signed number
// of parts per million. Checked against the nominal square wave, against
// edge times computed from the scaled frequency, against a nanosecond scan,
// and end to end: a recording from a sender whose clock runs 500 ppm fast
// comes out slanted at 0 ppm and straight when the clock is calibrated.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/common/headless_station.h"
#include "platform/device/audio_backends.h"
#include "platform/device/interface_device.h"
#include "tests/device/device_test_util.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr double kNominalPeriodNs = 512'000.0;

// A sink that records the time of every tone write.
class TimedSink : public ToneSink {
 public:
  explicit TimedSink(std::vector<DeviceTime>& times) : times_(times) {}
  void ToneAt(DeviceTime t, std::uint8_t) override { times_.push_back(t); }
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime) override {}

 private:
  std::vector<DeviceTime>& times_;
};

TEST(InterfaceClock, AtZeroPpmItIsTheNominalSquareWave) {
  const InterfaceClock clock(0);
  std::mt19937_64 random(7);
  std::vector<std::int64_t> times{0, 255'999, 256'000, 511'999, 512'000, 3'600'000'000'000};
  for (int i = 0; i < 2000; ++i) times.push_back(static_cast<std::int64_t>(random() % 100'000'000'000'000ULL));
  for (std::int64_t t : times) {
    SCOPED_TRACE(t);
    EXPECT_EQ(clock.HighAt(DeviceTime{t}), t % 512'000 < 256'000);
  }
  EXPECT_EQ(clock.PeriodNs(), 512'000);
}

TEST(InterfaceClock, TheWaitForALevelIsTheFirstNanosecondThatShowsIt) {
  std::mt19937_64 random(11);
  for (int ppm : {-2000, -137, 0, 1, 500, 2000}) {
    const InterfaceClock clock(ppm);
    for (int i = 0; i < 12; ++i) {
      const DeviceTime t{static_cast<std::int64_t>(random() % 50'000'000'000ULL)};
      for (bool high : {true, false}) {
        SCOPED_TRACE(testing::Message() << "ppm " << ppm << " t " << t.Nanoseconds() << " high " << high);
        // Reference: scan nanosecond by nanosecond.
        std::int64_t scan = 0;
        while (clock.HighAt(DeviceTime{t.Nanoseconds() + scan}) != high) ++scan;
        EXPECT_EQ(clock.NsUntilLevel(t, high), scan);
      }
    }
  }
}

// Each rising edge found by the device's clock wait lies where the scaled
// frequency puts it, and a tone written there is timed the same: over 20,000
// periods (about ten seconds) nothing drifts.
TEST(InterfaceClock, EdgesAndToneWritesFollowTheScaledFrequency) {
  for (int ppm : {-2000, -500, 0, 1, 500, 2000}) {
    SCOPED_TRACE(ppm);
    std::vector<DeviceTime> writes;
    InterfaceDevice device(MakeSilence(), std::make_unique<TimedSink>(writes));
    device.SetClockPpm(ppm);
    const double periodNs = kNominalPeriodNs / (1.0 + ppm * 1e-6);
    ASSERT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
    for (int edge = 1; edge <= 20'000; ++edge) {
      ASSERT_TRUE(device.PollUntil(1, 0x08, 0x08).has_value());
      const double edgeNs = edge * periodNs;
      // The wait returns one access after the first access at or past the edge.
      const double late = static_cast<double>(device.Now().Nanoseconds()) - edgeNs;
      ASSERT_GE(late, kAccessQuantum.Nanoseconds() - 1.0) << "edge " << edge;
      ASSERT_LE(late, 2.0 * kAccessQuantum.Nanoseconds() + 1.0) << "edge " << edge;
      device.Write(0, 89);
      ASSERT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
    }
    ASSERT_EQ(writes.size(), 20'000u);
    // Each write sits on the access grid (one quantum), so the mean period
    // over 19,999 of them is exact to within a quantum / 19,999 (0.1 ns);
    // one ppm is 0.5 ns.
    const double lineNs = static_cast<double>((writes.back() - writes.front()).Nanoseconds()) / 19'999.0;
    EXPECT_NEAR(lineNs, periodNs, kAccessQuantum.Nanoseconds() / 19'999.0);
  }
}

// The jump of PollUntil stays exact with a calibrated clock: it lands where
// a read loop does.
TEST(InterfaceClock, PollUntilEqualsAReadLoopWhenCalibrated) {
  for (int ppm : {-1999, 733}) {
    for (int start = 0; start < 300; ++start) {
      InterfaceDevice jump(MakeSilence(), MakeNoOutput());
      InterfaceDevice loop(MakeSilence(), MakeNoOutput());
      jump.SetClockPpm(ppm);
      loop.SetClockPpm(ppm);
      const DeviceTime at{start * 1'733 + 1'000'000'000};
      jump.AdvanceTo(at);
      loop.AdvanceTo(at);
      for (PortValue want : {PortValue{0x08}, PortValue{0x00}, PortValue{0x08}}) {
        ASSERT_TRUE(jump.PollUntil(1, 0x08, want).has_value());
        while ((loop.Read(1) & 0x08) != want) {}
        ASSERT_EQ(jump.Now(), loop.Now()) << "ppm " << ppm << " start " << start;
        ASSERT_EQ(jump.Accesses(), loop.Accesses());
      }
    }
  }
}

TEST(InterfaceClock, ValuesOutsideTheRangeAreHeldToIt) {
  EXPECT_EQ(InterfaceClock(2500).Ppm(), kClockPpmLimit);
  EXPECT_EQ(InterfaceClock(-9999).Ppm(), -kClockPpmLimit);
  EXPECT_LT(InterfaceClock(2000).PeriodNs(), InterfaceClock(0).PeriodNs());
}

// A level worked out from an earlier one (the phase stepped on, not taken
// from t) is the level worked out at t, at any rate, up to a period later
// and past it (where it starts over), across both halves and the wrap.
TEST(InterfaceClock, ALevelFromAnEarlierOneIsTheLevelAtItsTime) {
  std::mt19937_64 random(23);
  for (int ppm : {-2000, -1, 0, 1, 733, 2000}) {
    const InterfaceClock clock(ppm);
    const std::int64_t period = clock.PeriodNs();
    for (int i = 0; i < 40; ++i) {
      // Random instants, and the last nanoseconds of a period (where a step
      // of a whole period comes nearest to wrapping twice).
      const std::int64_t k = static_cast<std::int64_t>(random() % 100'000) + 1;
      const DeviceTime from{i % 2 ? static_cast<std::int64_t>(random() % 90'000'000'000ULL) : k * period - 1 - i % 4};
      const InterfaceClock::Level earlier = clock.LevelAt(from);
      for (std::int64_t since : {std::int64_t{0}, std::int64_t{1}, earlier.nsToChange - 1, earlier.nsToChange,
                                 period / 2, period - 1, period, period + 1, std::int64_t{512'000},
                                 std::int64_t{512'001}, 3 * period + 17, std::int64_t{-1},
                                 static_cast<std::int64_t>(random() % 512'000)}) {
        SCOPED_TRACE(testing::Message() << "ppm " << ppm << " from " << from.Nanoseconds() << " since " << since);
        const DeviceTime t{from.Nanoseconds() + since};
        InterfaceClock::Level stepped = earlier;
        clock.MoveLevel(stepped, t);
        const InterfaceClock::Level direct = clock.LevelAt(t);
        EXPECT_EQ(stepped.atNs, t.Nanoseconds());
        EXPECT_EQ(stepped.phaseUnits, direct.phaseUnits);
        EXPECT_EQ(stepped.high, direct.high);
        EXPECT_EQ(stepped.high, clock.HighAt(t));
        EXPECT_EQ(stepped.nsToChange, direct.nsToChange);
      }
    }
  }
}

// ------------------------------------------------------------ end to end

// Left half black, right half white: a vertical edge whose column per row
// shows the slant.
double EdgePicture(int, int dot, int) { return dot < 160 ? 0.0 : 60.0; }

// Mode 18 takes each line as 293 periods of 512 us. The sender's nominal
// line is made that long, then its clock runs `senderPpm` fast (every
// duration shorter by that factor).
std::vector<ToneSegment> SlantedRecording(int senderPpm) {
  std::vector<ToneSegment> schedule = SstvSignal(SstvTestMode::RobotBw36, EdgePicture);
  const double nominal = 293 * 512e-6 / LineSeconds(SstvTestMode::RobotBw36);
  const double scale = nominal / (1.0 + senderPpm * 1e-6);
  for (ToneSegment& s : schedule) s.seconds *= scale;
  return schedule;
}

// The sub-pixel column where a row crosses mid-grey, or NaN.
double EdgeColumn(const BankBytes& frame, int row) {
  for (int c = 38; c < 320; ++c) {
    const double a = frame[320 * row + c - 1], b = frame[320 * row + c];
    if (a < 30 && b >= 30) return c - 1 + (30 - a) / (b - a);
  }
  return std::nan("");
}

// Slant in pixels over the picture's height: the least-squares slope of the
// edge column against the row, times 200 rows.
double SlantPixels(const BankBytes& frame) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int row = 5; row < 195; ++row) {
    const double c = EdgeColumn(frame, row);
    if (std::isnan(c)) continue;
    n += 1;
    sx += row;
    sy += c;
    sxx += 1.0 * row * row;
    sxy += row * c;
  }
  EXPECT_GT(n, 150) << "the edge was found in too few rows";
  return 200 * (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double ReceiveSlant(const std::string& wav, int clockPpm) {
  HeadlessStation station(OpenRecording(wav), MakeNoOutput());
  station.device.SetClockPpm(clockPpm);
  PrepareSstvScreen(station);
  station.Run(18);
  return SlantPixels(station.banks[kFrameBank]);
}

TEST(ClockCalibration, ASenderOffByItsPpmIsReceivedStraightWhenCalibrated) {
  const ScratchDir dir;
  for (int senderPpm : {500, -500}) {
    SCOPED_TRACE(senderPpm);
    const std::string wav = dir.File("slanted.wav");
    ASSERT_TRUE(WriteToneWav(wav, SlantedRecording(senderPpm)));
    const double uncalibrated = ReceiveSlant(wav, 0);
    const double calibrated = ReceiveSlant(wav, senderPpm);
    std::printf("[ figures  ] sender %+d ppm: slant %.2f px at 0 ppm, %.2f px calibrated\n", senderPpm, uncalibrated,
                calibrated);
    // 500 ppm of a 30 s picture is 15 ms, about 29 sample periods.
    EXPECT_GT(std::abs(uncalibrated), 20.0);
    EXPECT_LT(std::abs(calibrated), 1.0);
    // A fast sender's lines end early: its edge moves left down the picture.
    EXPECT_EQ(uncalibrated<0, senderPpm> 0);
  }
}

}  // namespace
}  // namespace quavel::test
