// The tone generator's outputs: the code-to-frequency rule, the WAV file
// (format, frequencies measured from the written samples, phase continuity,
// changes placed on the exact sample, refusal of an unwritable path) and the
// loopback that receives the device's own tones.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/tone_codes.h"
#include "platform/dsp/fast_atan2.h"
#include "tests/device/device_test_util.h"

namespace quavel::test {
namespace {

struct Wav {
  SF_INFO info{};
  std::vector<short> samples;
};

Wav ReadWav(const std::string& path) {
  Wav wav;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
  if (!file) return wav;
  wav.samples.resize(static_cast<std::size_t>(wav.info.frames * wav.info.channels));
  sf_readf_short(file, wav.samples.data(), wav.info.frames);
  sf_close(file);
  return wav;
}

// Frequency from the rising zero crossings between samples [from, to),
// each crossing placed by linear interpolation.
double MeasureHz(const std::vector<short>& x, std::size_t from, std::size_t to, int rateHz) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t n = from + 1; n < to; ++n) {
    if (x[n - 1] < 0 && x[n] >= 0) {
      const double at = static_cast<double>(n - 1) + static_cast<double>(-x[n - 1]) / (x[n] - x[n - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rateHz / (last - first);
}

TEST(ToneCodes, FixedPointsAndSilence) {
  struct Case {
    int code;
    double hz;
  };
  for (const Case& c :
       {Case{29, 1100}, Case{48, 1200}, Case{64, 1300}, Case{89, 1500}, Case{149, 2300}, Case{152, 2340}}) {
    ASSERT_TRUE(ToneFrequencyHz(static_cast<std::uint8_t>(c.code)).has_value());
    EXPECT_NEAR(*ToneFrequencyHz(static_cast<std::uint8_t>(c.code)), c.hz, 1e-9) << c.code;
  }
  EXPECT_FALSE(ToneFrequencyHz(255).has_value());
  EXPECT_NEAR(*ToneFrequencyHz(0), 1100 - 29 * 100.0 / 19, 1e-9);  // about 947 Hz
}

TEST(ToneCodes, LevelsRiseBy800Over60HzAndTheRuleIsMonotone) {
  for (int level = 0; level < 64; ++level)
    EXPECT_NEAR(*ToneFrequencyHz(static_cast<std::uint8_t>(89 + level)), 1500 + level * 800.0 / 60, 1e-9) << level;
  for (int code = 1; code < 255; ++code)
    EXPECT_GT(*ToneFrequencyHz(static_cast<std::uint8_t>(code)), *ToneFrequencyHz(static_cast<std::uint8_t>(code - 1)))
        << code;
  // Straight lines between the fixed points: midpoints lie half-way.
  EXPECT_NEAR(*ToneFrequencyHz(56), 1250, 1e-9);
  EXPECT_NEAR(*ToneFrequencyHz(74), 1380, 1e-9);
}

TEST(FastAtan2, MatchesTheLibraryOverAllQuadrants) {
  double worst = 0;
  for (int k = 0; k < 100'000; ++k) {
    const double angle = -3.14159 + 6.28318 * k / 100'000.0;
    for (double radius : {1e-6, 1.0, 3e4}) {
      const double x = radius * std::cos(angle), y = radius * std::sin(angle);
      worst = std::max(worst, std::fabs(FastAtan2(y, x) - std::atan2(y, x)));
    }
  }
  EXPECT_LT(worst, 1e-7);
  EXPECT_EQ(FastAtan2(0, 0), 0);
}

TEST(WavOutput, EachCodeSoundsItsFrequency) {
  ScratchDir dir;
  for (int code : {29, 48, 64, 89, 149, 152}) {
    const std::string path = dir.File("tone" + std::to_string(code) + ".wav");
    {
      InterfaceDevice device(MakeSilence(), CreateWavOutput(path));
      device.Write(0, static_cast<PortValue>(code));
      device.AdvanceTo(DeviceTime::Seconds(1.0));
      device.Finish();
    }
    const Wav wav = ReadWav(path);
    ASSERT_EQ(wav.info.samplerate, 11025);
    ASSERT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.info.frames, 11025);
    EXPECT_NEAR(MeasureHz(wav.samples, 0, wav.samples.size(), 11025), *ToneFrequencyHz(static_cast<std::uint8_t>(code)),
                1.0)
        << code;
    int peak = 0;
    for (short s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(peak, 16384, 40) << "half of full scale";
  }
}

// A schedule of changes at odd times: each change lands on SampleIndexAt of
// its time, silence is exact zeros, and the wave never jumps (phase-continuous).
TEST(WavOutput, ChangesLandOnTheirSampleWithoutPhaseJumps) {
  ScratchDir dir;
  const std::string path = dir.File("schedule.wav");
  const DeviceTime toWhite = DeviceTime{123'456'789}, toSilence = DeviceTime{345'678'901},
                   toSync = DeviceTime{400'000'001}, end = DeviceTime::Seconds(0.6);
  {
    InterfaceDevice device(MakeSilence(), CreateWavOutput(path));
    device.Write(0, 89);
    device.AdvanceTo(toWhite);
    device.Write(0, 149);
    device.AdvanceTo(toSilence);
    device.Write(0, 255);
    device.AdvanceTo(toSync);
    device.Write(0, 48);
    device.AdvanceTo(end);
    device.Finish();
  }
  const Wav wav = ReadWav(path);
  ASSERT_EQ(wav.info.frames, SampleIndexAt(end, 11025));
  const auto white = static_cast<std::size_t>(SampleIndexAt(toWhite, 11025));
  const auto silence = static_cast<std::size_t>(SampleIndexAt(toSilence, 11025));
  const auto sync = static_cast<std::size_t>(SampleIndexAt(toSync, 11025));
  EXPECT_NEAR(MeasureHz(wav.samples, 0, white, 11025), 1500, 1.0);
  EXPECT_NEAR(MeasureHz(wav.samples, white, silence, 11025), 2300, 1.0);
  EXPECT_NEAR(MeasureHz(wav.samples, sync, wav.samples.size(), 11025), 1200, 1.0);
  for (std::size_t n = silence; n < sync; ++n) ASSERT_EQ(wav.samples[n], 0) << n;
  bool soundingBefore = false;
  for (std::size_t n = silence - 3; n < silence; ++n) soundingBefore = soundingBefore || wav.samples[n] != 0;
  EXPECT_TRUE(soundingBefore);
  // Largest step between samples of a 2300 Hz sine of amplitude 16384 is
  // 2 * 16384 * sin(pi * 2300 / 11025); a phase jump would exceed it.
  const double maxStep = 2 * 16384 * std::sin(3.14159265 * 2300 / 11025) + 2;
  for (std::size_t n = 1; n < silence; ++n) ASSERT_LE(std::abs(wav.samples[n] - wav.samples[n - 1]), maxStep) << n;
}

// A tone that lasts 100 s still changes on its exact sample (no drift).
TEST(WavOutput, LongRunsDoNotDrift) {
  ScratchDir dir;
  const std::string path = dir.File("long.wav");
  const DeviceTime stop = DeviceTime{100'000'123'457};
  {
    InterfaceDevice device(MakeSilence(), CreateWavOutput(path));
    device.Write(0, 149);
    device.AdvanceTo(stop);
    device.Write(0, 255);
    device.AdvanceTo(stop + DeviceTime::Seconds(0.01));
    device.Finish();
  }
  const Wav wav = ReadWav(path);
  const auto boundary = static_cast<std::size_t>(SampleIndexAt(stop, 11025));
  ASSERT_GT(wav.samples.size(), boundary + 10);
  for (std::size_t n = boundary; n < wav.samples.size(); ++n) ASSERT_EQ(wav.samples[n], 0) << n;
  EXPECT_NEAR(MeasureHz(wav.samples, boundary - 11025, boundary, 11025), 2300, 1.0);
}

TEST(WavOutput, UnwritablePathThrowsAudioError) {
  ScratchDir dir;
  const std::string path = dir.File("no/such/dir/out.wav");
  try {
    CreateWavOutput(path);
    ADD_FAILURE() << "no error";
  } catch (const AudioError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

TEST(WavOutput, AudioPastTheSizeLimitIsLeftOutAndReported) {
  // The real limit is 4 GiB of samples; a small one shows the same rule.
  ScratchDir dir;
  const std::string path = dir.File("cut.wav");
  constexpr std::int64_t kLimit = 5000;
  InterfaceDevice device(MakeSilence(), CreateWavOutput(path, kLimit));
  device.Write(0, 149);
  device.AdvanceTo(DeviceTime::Seconds(2.0));  // 22,050 samples
  try {
    device.Finish();
    ADD_FAILURE() << "a cut file was reported as written";
  } catch (const AudioError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  // A whole WAV of exactly what fits, its length fields right.
  const Wav wav = ReadWav(path);
  EXPECT_EQ(wav.samples.size(), static_cast<std::size_t>(kLimit));
  EXPECT_NEAR(MeasureHz(wav.samples, 0, kLimit, 11025), 2300, 1.0);
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 2u * kLimit);
}

TEST(NoOutput, DiscardsTonesAndTheDeviceStillRuns) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.Write(0, 149);
  device.AdvanceTo(DeviceTime::Seconds(2));
  device.Finish();
  EXPECT_EQ(device.ToneCode(), 149);
}

// The device hears its own tones: steady codes read their converter values,
// also when the tone changed just after a reading had looked ahead.
TEST(Loopback, ReceivesItsOwnTones) {
  ScratchDir dir;
  const std::string copy = dir.File("copy.wav");
  LoopbackPair pair = MakeLoopback(CreateWavOutput(copy));
  InterfaceDevice device(std::move(pair.input), std::move(pair.output));
  EXPECT_TRUE(device.InputEnded());
  struct Case {
    std::uint8_t code;
    int value;
  };
  device.Write(0, 89);
  device.AdvanceTo(DeviceTime::Seconds(0.05));
  EXPECT_EQ(ClockedSample(device), 65);
  // Tone to tone: settled one clock period after the change.
  for (const Case& c : {Case{149, 245}, Case{48, 0}, Case{119, 155}, Case{89, 65}}) {
    // Read just before the change (that reading looks ahead into the old tone).
    (void)StrobeAndRead(device);
    device.Write(0, c.code);
    const DeviceTime changed = device.Now();
    device.AdvanceTo(changed + DeviceTime::Microseconds(600));
    EXPECT_EQ(StrobeAndRead(device), c.value) << int{c.code};
    device.AdvanceTo(changed + DeviceTime::Seconds(0.05));
    EXPECT_EQ(ClockedSample(device), c.value) << int{c.code};
  }
  device.Write(0, 255);
  device.AdvanceTo(device.Now() + DeviceTime::Seconds(0.05));
  EXPECT_EQ(ClockedSample(device), 0);
  device.Finish();
  const Wav wav = ReadWav(copy);
  EXPECT_GT(wav.info.frames, 11025 * 0.2);  // the tones went to the file as well
  EXPECT_NEAR(MeasureHz(wav.samples, 100, 500, 11025), 1500, 2.0);
}

// A tone change lands at every phase against the sample grid and the clock:
// from 650 us after it every reading shows the new tone's exact value, also
// when a reading just before the change had looked ahead into the old tone.
TEST(Loopback, SettlesExactlyAfterChangesAtAnyPhase) {
  struct Change {
    std::uint8_t from, to;
    int value;  // 65 + 0.225 (f - 1500 Hz) of the new tone
  };
  const Change changes[] = {{89, 149, 245}, {149, 48, 0}, {48, 119, 155}, {119, 89, 65}, {149, 89, 65}, {89, 129, 185}};
  for (const Change& c : changes) {
    for (int phase = 0; phase < 120; ++phase) {
      LoopbackPair pair = MakeLoopback(nullptr);
      InterfaceDevice device(std::move(pair.input), std::move(pair.output));
      device.Write(0, c.from);
      // 1013 ns steps walk the change across samples (90.7 us) and clock periods.
      device.AdvanceTo(DeviceTime::Seconds(0.05) + DeviceTime{phase * 1013LL});
      (void)StrobeAndRead(device);
      device.Write(0, c.to);
      const DeviceTime changed = device.Now();
      for (std::int64_t afterUs : {650, 700, 900, 1500}) {
        device.AdvanceTo(changed + DeviceTime::Microseconds(afterUs));
        ASSERT_EQ(StrobeAndRead(device), c.value)
            << int{c.from} << " -> " << int{c.to} << ", phase " << phase << ", " << afterUs << " us after";
      }
    }
  }
}

}  // namespace
}  // namespace quavel::test
