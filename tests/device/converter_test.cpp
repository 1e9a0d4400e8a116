// The converter over recordings: steady tones read exactly through the
// register protocol at every sample rate, silence and the ends of the
// recording read 0, noise and step behaviour stay within the bounds the
// receivers need, and bad files are refused with a clear message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <vector>

#include "platform/device/audio_backends.h"
#include "tests/device/device_test_util.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

// Independent statement of the converter law: 65 + 0.225 (f - 1500 Hz).
double IdealValue(double hz) { return 65.0 + 0.225 * (hz - 1500.0); }

InterfaceDevice DeviceOn(const std::string& path) { return InterfaceDevice(OpenRecording(path), MakeNoOutput()); }

// The converter value latched at time t (device moved there without accesses).
std::uint8_t ValueAtTime(InterfaceDevice& device, DeviceTime t) {
  device.AdvanceTo(t);
  return StrobeAndRead(device);
}

struct RateCase {
  int rateHz;
  int channels;
};

class SteadyTones : public ::testing::TestWithParam<RateCase> {};

TEST_P(SteadyTones, ReadExactlyThroughTheRegisterProtocol) {
  ScratchDir dir;
  const std::string path = dir.File("steady.wav");
  struct Tone {
    double hz;
    int value;
  };
  const std::vector<Tone> tones = {{1200, 0}, {1500, 65}, {1900, 155}, {2300, 245}};
  std::vector<ToneSegment> schedule;
  for (const Tone& tone : tones) schedule.push_back({tone.hz, 0.25});
  ToneWriterOptions options;
  options.sampleRate = GetParam().rateHz;
  options.channels = GetParam().channels;
  ASSERT_TRUE(WriteToneWav(path, schedule, options));

  InterfaceDevice device = DeviceOn(path);
  for (std::size_t k = 0; k < tones.size(); ++k) {
    // Clocked samples well inside the tone (10 ms away from either change).
    const double begin = 0.25 * static_cast<double>(k) + 0.01, end = 0.25 * static_cast<double>(k + 1) - 0.01;
    device.AdvanceTo(DeviceTime::Seconds(begin));
    int samples = 0;
    while (device.Now().Seconds() < end) {
      const int value = ClockedSample(device);
      ASSERT_EQ(value, tones[k].value) << tones[k].hz << " Hz at " << device.Now().Seconds() << " s";
      ++samples;
    }
    EXPECT_GT(samples, 400);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyTones,
                         ::testing::Values(RateCase{11025, 1}, RateCase{44100, 1}, RateCase{48000, 1},
                                           RateCase{11025, 2}, RateCase{48000, 2}),
                         [](const auto& info) {
                           return std::to_string(info.param.rateHz) + (info.param.channels == 2 ? "Stereo" : "Mono");
                         });

// Readings of a 1900 Hz tone with white noise at 10 dB SNR over the full band.
class NoisyTone : public ::testing::TestWithParam<int> {};

TEST_P(NoisyTone, ReadingsStayNearTheTone) {
  ScratchDir dir;
  const std::string path = dir.File("noisy.wav");
  ToneWriterOptions options;
  options.sampleRate = GetParam();
  options.snrDb = 10;
  options.seed = 7;
  ASSERT_TRUE(WriteToneWav(path, {{1900, 3.0}}, options));
  InterfaceDevice device = DeviceOn(path);
  device.AdvanceTo(DeviceTime::Seconds(0.05));
  std::vector<double> values;
  while (device.Now().Seconds() < 2.95) values.push_back(ClockedSample(device));
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  double square = 0;
  for (double v : values) square += (v - mean) * (v - mean);
  const double deviation = std::sqrt(square / static_cast<double>(values.size()));
  // Reference: an ideal discriminator above threshold with a brick-wall video
  // low-pass of B = 1 kHz has frequency noise sigma^2 = 2 B^3 / (3 fs SNR)
  // for white noise of the stated SNR over 0..fs/2; readings must be no
  // noisier than that.
  const double bandwidthHz = 1000, snr = std::pow(10.0, options.snrDb / 10);
  const double referenceHz = std::sqrt(2 * std::pow(bandwidthHz, 3) / (3 * GetParam() * snr));
  RecordProperty("standard_deviation", std::to_string(deviation));
  std::printf("noise at %d Hz: mean %.2f, standard deviation %.2f (reference %.2f)\n", GetParam(), mean, deviation,
              0.225 * referenceHz);
  EXPECT_NEAR(mean, IdealValue(1900), 1.0);
  EXPECT_LT(deviation, 0.225 * referenceHz);
}

INSTANTIATE_TEST_SUITE_P(Rates, NoisyTone, ::testing::Values(11025, 44100, 48000));

// A fax pixel step: 1500 -> 2300 Hz (and back) at T. The video filter trades
// edge sharpness for noise: the receivers need steady tones read cleanly in
// noise (one reading per 512 us period, 10 dB SNR) more than an edge finished
// within exactly one period, so a reading one clock period from the step may
// still be up to 4 values of the 180-value swing off its level (2.2%), and
// from 1.5 periods on at most 1 (the rounding of a settled value). Either
// side of T alike, and the change is centred on T (the reading at T lies
// half-way).
class PixelStep : public ::testing::TestWithParam<int> {};

TEST_P(PixelStep, SettlesWithinOneClockPeriod) {
  ScratchDir dir;
  const std::string path = dir.File("step.wav");
  ToneWriterOptions options;
  options.sampleRate = GetParam();
  const double stepS = 0.2;
  ASSERT_TRUE(WriteToneWav(path, {{1500, stepS}, {2300, stepS}, {1500, stepS}}, options));
  constexpr std::int64_t kPeriodUs = 512, kLaterUs = 768;
  constexpr int kOnePeriodValues = 4, kLaterValues = 1;
  for (int edge = 0; edge < 2; ++edge) {
    const double before = edge == 0 ? 65 : 245, after = edge == 0 ? 245 : 65;
    const DeviceTime at = DeviceTime::Seconds(stepS * (edge + 1));
    std::int64_t rise10Us = 0, rise90Us = 0;
    int worstOnePeriod = 0, worstLater = 0;
    for (std::int64_t offsetUs = -1000; offsetUs <= 1000; offsetUs += 10) {
      InterfaceDevice device = DeviceOn(path);
      const int value = ValueAtTime(device, at + DeviceTime::Microseconds(offsetUs));
      const double progress = (value - before) / (after - before);
      if (progress < 0.1) rise10Us = offsetUs;
      if (progress < 0.9) rise90Us = offsetUs;
      const double level = offsetUs < 0 ? before : after;
      const int off = static_cast<int>(std::lround(std::abs(value - level)));
      if (std::abs(offsetUs) >= kPeriodUs) {
        EXPECT_LE(off, kOnePeriodValues) << offsetUs << " us: " << value;
        worstOnePeriod = std::max(worstOnePeriod, off);
      }
      if (std::abs(offsetUs) >= kLaterUs) {
        EXPECT_LE(off, kLaterValues) << offsetUs << " us: " << value;
        worstLater = std::max(worstLater, off);
      }
      if (offsetUs == 0) {
        EXPECT_NEAR(value, (before + after) / 2, 9);
      }
    }
    std::printf("step at %d Hz: 10%% to 90%% from %lld to %lld us; off by up to %d from 1 period, %d from 1.5\n",
                GetParam(), static_cast<long long>(rise10Us), static_cast<long long>(rise90Us), worstOnePeriod,
                worstLater);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PixelStep, ::testing::Values(11025, 44100, 48000));

// Silence: no recording, a silent or too quiet recording, and the time after
// a recording's end all read 0.
TEST(Silence, ReadsZero) {
  InterfaceDevice none(MakeSilence(), MakeNoOutput());
  EXPECT_TRUE(none.InputEnded());
  EXPECT_EQ(ClockedSample(none), 0);

  ScratchDir dir;
  struct Case {
    const char* name;
    double amplitude;
    int expected;
  };
  // 1900 Hz at -66 dBFS counts as no signal; at -40 dBFS it is read.
  for (const Case& c : {Case{"quiet", 0.0005, 0}, Case{"faint", 0.01, 155}, Case{"silent", 0.0, 0}}) {
    const std::string path = dir.File(std::string(c.name) + ".wav");
    ToneWriterOptions options;
    options.amplitude = c.amplitude;
    ASSERT_TRUE(WriteToneWav(path, {{c.amplitude > 0 ? 1900.0 : 0.0, 0.5}}, options));
    InterfaceDevice device = DeviceOn(path);
    device.AdvanceTo(DeviceTime::Seconds(0.2));
    EXPECT_EQ(ClockedSample(device), c.expected) << c.name;
  }
}

TEST(RecordingEnd, InputIsSilenceAfterTheLastSample) {
  ScratchDir dir;
  const std::string path = dir.File("short.wav");
  ASSERT_TRUE(WriteToneWav(path, {{2300, 0.5}}));  // 5512.5 -> 5513 samples at 11025 Hz
  InterfaceDevice device = DeviceOn(path);
  device.AdvanceTo(DeviceTime::Seconds(0.3));
  EXPECT_EQ(ClockedSample(device), 245);
  EXPECT_FALSE(device.InputEnded());
  // The last sample lies at 5512 / 11025 s; a moment later the recording has ended.
  device.AdvanceTo(DeviceTime{5512LL * 1'000'000'000 / 11025});
  EXPECT_FALSE(device.InputEnded());
  device.AdvanceTo(DeviceTime{5513LL * 1'000'000'000 / 11025 + 1000});
  EXPECT_TRUE(device.InputEnded());
  device.AdvanceTo(DeviceTime::Seconds(0.52));
  EXPECT_EQ(ClockedSample(device), 0);
}

// Readings made right at time 0 see the silence before the recording.
TEST(RecordingStart, TimeBeforeTheRecordingIsSilence) {
  ScratchDir dir;
  const std::string path = dir.File("late.wav");
  ASSERT_TRUE(WriteToneWav(path, {{0, 0.05}, {1900, 0.3}}));
  InterfaceDevice device = DeviceOn(path);
  EXPECT_EQ(ClockedSample(device), 0);
  device.AdvanceTo(DeviceTime::Seconds(0.2));
  EXPECT_EQ(ClockedSample(device), 155);
}

// Moving time far ahead (the front end following the wall clock) skips the
// input and reads the recording at the new time.
TEST(RecordingSkip, LongMovesReadTheRightPlace) {
  ScratchDir dir;
  const std::string path = dir.File("long.wav");
  ToneWriterOptions options;
  options.sampleRate = 48000;
  options.channels = 2;
  ASSERT_TRUE(WriteToneWav(path, {{1500, 4.0}, {2300, 4.0}, {1900, 4.0}}, options));
  InterfaceDevice device = DeviceOn(path);
  device.AdvanceTo(DeviceTime::Seconds(0.5));
  EXPECT_EQ(ClockedSample(device), 65);
  device.AdvanceTo(DeviceTime::Seconds(6.0));
  EXPECT_EQ(ClockedSample(device), 245);
  device.AdvanceTo(DeviceTime::Seconds(10.5));
  EXPECT_EQ(ClockedSample(device), 155);
}

TEST(BadRecording, ThrowsAudioErrorNamingTheFile) {
  ScratchDir dir;
  const std::string missing = dir.File("missing.wav");
  const std::string text = dir.File("notes.wav");
  std::ofstream(text) << "these are not samples\n";
  for (const std::string& path : {missing, text}) {
    try {
      OpenRecording(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const AudioError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      // The reason follows the name.
      EXPECT_GT(message.size(), message.find(path) + path.size() + 2) << message;
    }
  }
}

}  // namespace
}  // namespace quavel::test
