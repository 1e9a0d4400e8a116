// The converter on received HF audio: a burst of noise inside a sync pulse
// does not end the pulse early, a pixel step in noise settles within the
// figures bench/reception/NOTES.md states, and line pulses found the way the
// receivers find them (after a line's samples, wait for a reading below 16,
// then for one of 16 or more) start few lines early on each channel
// condition: white noise and fading two-path channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/dsp/discriminator.h"
#include "store/formats/grey_maps.h"
#include "tests/device/device_test_util.h"
#include "tests/device/hf_channel.h"
#include "tests/support/tone_writer.h"
#include "tests/support/vector_window.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;
constexpr double kPeriodS = 512e-6;

// ------------------------------------------------------ noise inside a pulse

// 50 ms of black, a 9 ms sync pulse, 50 ms of black; with `burstMs` >= 0 a
// 1 ms burst of white noise 3 dB above the tone, centred that far into the
// pulse.
std::vector<float> PulseWithBurst(double burstMs, unsigned seed) {
  ToneWriterOptions clean;
  clean.amplitude = 0.3;
  std::vector<float> x = SynthesiseTones({{1500, 0.05}, {1200, 0.009}, {1500, 0.05}}, clean);
  if (burstMs < 0) return x;
  const double tonePower = clean.amplitude * clean.amplitude / 2;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(2 * tonePower));
  const auto from = static_cast<std::size_t>((0.05 + (burstMs - 0.5) * 1e-3) * kRateHz);
  const auto to = std::min(x.size(), static_cast<std::size_t>((0.05 + (burstMs + 0.5) * 1e-3) * kRateHz));
  for (std::size_t n = from; n < to; ++n) x[n] += static_cast<float>(noise(rng));
  return x;
}

struct PulseReadings {
  std::vector<int> inside;      // readings from 1 ms after the pulse's start to 1 ms before its end
  double firstHighAfterS = -1;  // the first reading of 16 or more after the pulse began
};

// Readings once a clock period, as a receiver takes them, starting `phaseUs`
// into the recording.
PulseReadings ReadPulse(const std::vector<float>& audio, bool robust, int phaseUs) {
  VectorWindow window(audio);
  Discriminator converter(kRateHz, kVideoSpanS, robust);
  PulseReadings r;
  for (double t = 0.02 + phaseUs * 1e-6; t < 0.1; t += kPeriodS) {
    const int value = converter.ValueAt(DeviceTime::Seconds(t), window);
    if (t > 0.051 && t < 0.058) r.inside.push_back(value);
    if (t > 0.0515 && r.firstHighAfterS < 0 && value >= kSyncLimit) r.firstHighAfterS = t;
  }
  return r;
}

TEST(SyncPulse, ABurstOfNoiseInsideReadsBelowTheSyncLimitThroughout) {
  int plainBroken = 0, cases = 0;
  for (const double burstMs : {3.0, 4.5, 6.0}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      const std::vector<float> audio = PulseWithBurst(burstMs, seed);
      const int phaseUs = static_cast<int>(seed * 41 % 512);
      const PulseReadings robust = ReadPulse(audio, true, phaseUs);
      const PulseReadings plain = ReadPulse(audio, false, phaseUs);
      const PulseReadings clean = ReadPulse(PulseWithBurst(-1, seed), true, phaseUs);
      ++cases;
      plainBroken += *std::max_element(plain.inside.begin(), plain.inside.end()) >= kSyncLimit;
      for (const int v : robust.inside) EXPECT_LT(v, kSyncLimit) << "burst at " << burstMs << " ms, seed " << seed;
      // The pulse still ends where it ends without the burst.
      EXPECT_DOUBLE_EQ(robust.firstHighAfterS, clean.firstHighAfterS) << "burst at " << burstMs << " ms, seed " << seed;
    }
  }
  // The burst is one that breaks the pulse without the hold.
  EXPECT_GT(plainBroken, cases / 2);
}

// The same pulse through a deep fade: white noise throughout, snrDb below
// the tone (over the full band), and the tone `depth` times its amplitude
// for lengthMs centred `fadeMs` into the pulse, so there the readings are
// mostly noise. A pulse is broken when a reading inside it reaches 16.
struct Fade {
  double lengthMs = 3, depth = 0.1, snrDb = 20;
};

std::vector<float> PulseInFade(double fadeMs, unsigned seed, Fade fade = {}) {
  ToneWriterOptions clean;
  clean.amplitude = 0.3;
  std::vector<float> x = SynthesiseTones({{1500, 0.05}, {1200, 0.009}, {1500, 0.05}}, clean);
  const auto from = static_cast<std::size_t>((0.05 + (fadeMs - fade.lengthMs / 2) * 1e-3) * kRateHz);
  const auto to = static_cast<std::size_t>((0.05 + (fadeMs + fade.lengthMs / 2) * 1e-3) * kRateHz);
  for (std::size_t n = from; n < to; ++n) x[n] *= static_cast<float>(fade.depth);
  std::mt19937 rng(seed);
  const double noisePower = clean.amplitude * clean.amplitude / 2 / std::pow(10.0, fade.snrDb / 10);
  std::normal_distribution<double> noise(0.0, std::sqrt(noisePower));
  for (float& v : x) v += static_cast<float>(noise(rng));
  return x;
}

int BrokenPulses(Fade fade, int& cases) {
  int broken = 0;
  for (const double fadeMs : {3.0, 4.5, 6.0}) {
    for (unsigned seed = 1; seed <= 16; ++seed) {
      const PulseReadings r = ReadPulse(PulseInFade(fadeMs, seed, fade), true, static_cast<int>(seed * 41 % 512));
      ++cases;
      broken += *std::max_element(r.inside.begin(), r.inside.end()) >= kSyncLimit;
    }
  }
  return broken;
}

TEST(SyncPulse, AFadeInsideSeldomEndsIt) {
  int cases = 0;
  const int broken = BrokenPulses({}, cases);
  std::printf("[ figures  ] %d of %d faded pulses broken\n", broken, cases);
  // A lone high reading in the fade, held only after a steady tone, broke 9
  // of these 48.
  EXPECT_LE(broken, cases / 12);
}

// Fades of 5 ms, 30 dB deep at 20 dB SNR and 20 dB deep at 10 dB: several
// periods in a row read high, and the rules that look only a few periods
// around a reading let through about half of these pulses (44 of 96); the
// pulse end located from the whole pulse behind holds most of them (26).
TEST(SyncPulse, ALongDeepFadeIsHeldByThePulseBehindIt) {
  int cases = 0;
  const int broken = BrokenPulses({.lengthMs = 5, .depth = 0.03, .snrDb = 20}, cases) +
                     BrokenPulses({.lengthMs = 5, .snrDb = 10}, cases);
  std::printf("[ figures  ] %d of %d pulses through a long deep fade broken\n", broken, cases);
  EXPECT_LE(broken, cases / 3);
}

// ------------------------------------------------------ header bits in noise

// A header's 1300 Hz bit reads 20, only a few values above the sync limit:
// in noise single readings of it fall below 16, and the receivers take each
// pulse found there for a line. 90 ms of 1300 Hz between stretches of
// 1900 Hz in white noise (SNR over the full band), then a 9 ms sync pulse,
// which still starts where it does without the noise. Started in 16 bits
// when a low reading or a hold could start a pulse there: 13 at 12 dB and
// 42 at 10 dB.
TEST(HeaderBit, NoiseInsideStartsFewPulses) {
  struct Case {
    double snrDb;
    int mostStarts;
  };
  const std::vector<ToneSegment> tones{{1900, 0.05}, {1300, 0.09}, {1900, 0.03}, {1200, 0.009}, {1500, 0.05}};
  auto pulseStarts = [&](const ToneWriterOptions& options, double& syncStartS) {
    VectorWindow window(SynthesiseTones(tones, options));
    Discriminator converter(kRateHz);
    int inBit = 0, last = 255;
    syncStartS = -1;
    for (double t = 0.02 + options.seed * 37e-6; t < 0.2; t += kPeriodS) {
      const int value = converter.ValueAt(DeviceTime::Seconds(t), window);
      if (value < kSyncLimit && last >= kSyncLimit) {
        inBit += t > 0.051 && t < 0.139;
        if (t > 0.165 && syncStartS < 0) syncStartS = t;
      }
      last = value;
    }
    return inBit;
  };
  for (const Case c : {Case{12, 0}, Case{10, 12}}) {
    int starts = 0;
    for (unsigned seed = 1; seed <= 16; ++seed) {
      ToneWriterOptions options;
      options.amplitude = 0.3;
      options.seed = seed;
      double cleanStartS = 0, noisyStartS = 0;
      pulseStarts(options, cleanStartS);
      options.snrDb = c.snrDb;
      starts += pulseStarts(options, noisyStartS);
      EXPECT_NEAR(noisyStartS, cleanStartS, 1.01 * kPeriodS) << c.snrDb << " dB, seed " << seed;
    }
    std::printf("[ figures  ] %.0f dB: %d pulses started in 16 noisy header bits\n", c.snrDb, starts);
    EXPECT_LE(starts, c.mostStarts) << c.snrDb << " dB";
  }
}

// ------------------------------------------------------ two paths

// A sync pulse then a 1500 Hz porch over two paths of equal strength, the
// second's pulse ending 0.9 to 1.1 ms later: while the first has turned to
// the porch and the second still carries sync, the mixed tone reads between
// the two (about 31). The picture after it is the paths' mix too, so a
// pulse taken to end within the first third of the overlap starts the line
// early. Read that early in 10 of these 24 cases when mixed readings were
// not held, 2 now.
TEST(TwoPaths, APulseEndsLaterThanTheFirstPathsEnd) {
  int early = 0, cases = 0;
  for (const double lagMs : {0.9, 1.0, 1.1}) {
    ToneWriterOptions options;
    options.amplitude = 0.15;
    const std::vector<float> a = SynthesiseTones({{1500, 0.05}, {1200, 0.009}, {1500, 0.05}}, options);
    const std::vector<float> b = SynthesiseTones({{1500, 0.05}, {1200, 0.009 + lagMs * 1e-3}, {1500, 0.05}}, options);
    std::vector<float> both(std::min(a.size(), b.size()));
    for (std::size_t n = 0; n < both.size(); ++n) both[n] = a[n] + b[n];
    for (int phaseUs = 0; phaseUs < 512; phaseUs += 64) {
      VectorWindow window(both);
      Discriminator converter(kRateHz);
      double end = -1;
      for (double t = 0.02 + phaseUs * 1e-6; t < 0.09 && end < 0; t += kPeriodS)
        if (t > 0.052 && converter.ValueAt(DeviceTime::Seconds(t), window) >= kSyncLimit) end = t;
      ++cases;
      ASSERT_GT(end, 0.059 - kPeriodS) << lagMs << " ms, phase " << phaseUs << " us";
      early += end - 0.059 < lagMs * 1e-3 / 3;
    }
  }
  std::printf("[ figures  ] %d of %d pulse ends read in the first third of the paths' overlap\n", early, cases);
  EXPECT_LE(early, 3);
}

// ------------------------------------------------------ noise alone on fax

// The fax receivers take a start signal from 59 to 63 light-to-dark changes
// in 488 readings (light: grey level 5 and up).
struct StartWindows {
  int windows = 0, passing = 0;
};

// Counts the windows of readings once a period from `fromS` to `toS` as the
// receivers count them.
void CountStartWindows(const std::vector<float>& audio, double fromS, double toS, StartWindows& count) {
  Banks banks;
  BuildFaxGreyMap(banks);
  VectorWindow window(audio);
  Discriminator converter(kRateHz);
  int changes = 0, reading = 0, last = 0;
  for (double t = fromS; t < toS; t += kPeriodS) {
    const int light = banks[kTableBank][converter.ValueAt(DeviceTime::Seconds(t), window)] >= 5;
    changes += light < last;
    last = light;
    if (++reading == 488) {
      ++count.windows;
      count.passing += changes >= 59 && changes <= 63;
      reading = changes = last = 0;
    }
  }
}

// White noise alone, read once a period, passes that count in few windows
// (26 to 28% when deep fades and noise kept the base span, 2 to 3% now).
TEST(NoiseAlone, SeldomCountsAsAFaxStart) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<float> audio(static_cast<std::size_t>(60 * kRateHz));
  for (float& v : audio) v = static_cast<float>(noise(rng));
  StartWindows count;
  CountStartWindows(audio, 0, 59.5, count);
  std::printf("[ figures  ] %d of %d windows pass for a fax start\n", count.passing, count.windows);
  EXPECT_LT(count.passing, count.windows / 10);
}

// ------------------------------------------- fax start over a second path

// The fax start signal (4 periods of white, 4 of black) on two steady paths,
// the second 2 ms (about 4 periods) late, so that it carries the other half
// cycle, and `lateGain` as strong, in white noise at `snrDb` over the full
// band. Returns the share of the receivers' 488-reading windows, over eight
// window phases, that count 59 to 63 light-to-dark changes.
double StartWindowsPassing(double lateGain, double snrDb, unsigned seed) {
  std::vector<ToneSegment> schedule{{1900, 0.3}};
  for (int cycle = 0; cycle < 1220; ++cycle) {
    schedule.push_back({2300, 4 * kPeriodS});
    schedule.push_back({1500, 4 * kPeriodS});
  }
  ToneWriterOptions options;
  options.amplitude = 0.3;
  const std::vector<float> direct = SynthesiseTones(schedule, options);
  const auto delay = static_cast<std::size_t>(std::lround(2.0e-3 * kRateHz));
  std::vector<float> audio(direct);
  for (std::size_t n = delay; n < audio.size(); ++n) audio[n] += static_cast<float>(lateGain) * direct[n - delay];
  const double power = options.amplitude * options.amplitude / 2 * (1 + lateGain * lateGain);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(power * std::pow(10.0, -snrDb / 10)));
  for (float& v : audio) v += static_cast<float>(noise(rng));
  StartWindows count;
  for (int phase = 0; phase < 8; ++phase)
    CountStartWindows(audio, 0.35 + phase * 61 * kPeriodS, 0.3 + 1220 * 8 * kPeriodS - 0.3, count);
  return static_cast<double>(count.passing) / count.windows;
}

// Read as the power-weighted mean of the two tones, the black half cycles
// read light once the late path is half as strong, and the count falls
// short (35%, 0%, 0% and 7% of the windows below); read more after the
// stronger tone, they count right.
TEST(FaxStartOverASecondPath, CountsRight) {
  struct Case {
    double lateGain, snrDb, leastPassing;
  };
  for (const Case& c : {Case{0.5, 12, 0.9}, Case{0.6, 20, 0.9}, Case{0.5, 8, 0.4}, Case{0.4, 5, 0.4}}) {
    const double passing = StartWindowsPassing(c.lateGain, c.snrDb, 3);
    std::printf("[ figures  ] late path %.1f, %.0f dB: %.0f%% of the windows pass\n", c.lateGain, c.snrDb,
                100 * passing);
    EXPECT_GE(passing, c.leastPassing) << c.lateGain << " " << c.snrDb;
  }
}

// ------------------------------------------------------- clicks in a light area

// White (2300 Hz) in white noise, read once a period: a click that takes a
// lone reading below 16 reads as the picture around it, not black (read as
// 16, 11, 31 and 107 of the readings below were black). Each case: the
// full-band SNR and the most readings, per thousand, that may read black
// (fax level 0, converter values up to 71; at 1 dB noise alone starts a few
// pulses, which stay below 16).
TEST(ClicksInALightArea, LeaveFewBlackReadings) {
  struct Case {
    double snrDb, mostPerThousand;
  };
  for (const Case& c : {Case{3, 0.1}, Case{2, 0.1}, Case{1, 0.5}}) {
    ToneWriterOptions options;
    options.amplitude = 0.3;
    options.snrDb = c.snrDb;
    options.seed = 11;
    const std::vector<float> audio = SynthesiseTones({{2300, 20.0}}, options);
    VectorWindow window(audio);
    Discriminator converter(kRateHz);
    int readings = 0, black = 0, low = 0;
    for (double t = 0.1; t < 19.9; t += kPeriodS) {
      const int value = converter.ValueAt(DeviceTime::Seconds(t), window);
      ++readings;
      black += value <= 71;
      low += value < kSyncLimit;
    }
    std::printf("[ figures  ] %.0f dB: %d of %d readings black, %d below 16\n", c.snrDb, black, readings, low);
    EXPECT_LE(black, c.mostPerThousand * readings / 1000) << c.snrDb << " dB";
  }
}

// ------------------------------------------------------------- look-ahead

// Every reading is the same when only the audio up to its own sample plus
// LookaheadSamples() has arrived (the live card waits for exactly that much
// before it reads).
TEST(Lookahead, ReadingsNeedNoAudioBeyondIt) {
  for (const int rateHz : {11025, 16000, 48000}) {
    ToneWriterOptions options;
    options.sampleRate = rateHz;
    options.amplitude = 0.3;
    options.snrDb = 8;
    std::vector<ToneSegment> schedule{{1900, 0.05}};
    for (int line = 0; line < 6; ++line) {
      schedule.push_back({1200, 0.009});
      schedule.push_back({1500, 0.0015});
      for (int p = 0; p < 40; ++p) schedule.push_back({1500 + (p * 7 % 16) * 800.0 / 15, 0.001});
    }
    const std::vector<float> audio = SynthesiseTones(schedule, options);
    VectorWindow whole(audio);
    VectorWindow arriving(audio, rateHz);
    Discriminator all(rateHz), live(rateHz);
    for (double t = 0.001; t < 0.3; t += kPeriodS) {
      const DeviceTime at = DeviceTime::Seconds(t);
      arriving.captured = SampleIndexAt(at, rateHz) + live.LookaheadSamples() + 1;
      // The frequency behind the value as well: it shows any sample that differs.
      ASSERT_EQ(live.ReadingAt(at, arriving).frequencyHz, all.ReadingAt(at, whole).frequencyHz)
          << rateHz << " Hz at " << t;
      ASSERT_EQ(live.ValueAt(at, arriving), all.ValueAt(at, whole)) << rateHz << " Hz at " << t << " s";
    }
  }
}

// ------------------------------------------------------- step edge in noise

// A 1500 -> 2300 Hz step in white noise at 5 dB SNR over the full band (the
// longest span): the mean of many readings one and a half clock periods
// either side of the step is within 10 values of the level, from two periods
// on within 2 (the noise's own bias near the ends of the scale; the mean
// shows the edge, single readings scatter with the noise).
TEST(PixelStepInNoise, TheLongSpanSettlesWithinItsStatedFigures) {
  const double stepS = 0.1;
  constexpr int kSeeds = 48;
  struct Offset {
    double periods;
    int allowed;
  };
  for (const Offset& o : {Offset{1.5, 10}, Offset{2.0, 2}, Offset{2.5, 2}}) {
    for (const int side : {-1, 1}) {
      double sum = 0;
      for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        ToneWriterOptions options;
        options.amplitude = 0.3;
        options.snrDb = 5;
        options.seed = seed;
        VectorWindow window(SynthesiseTones({{1500, stepS}, {2300, stepS}}, options));
        Discriminator converter(kRateHz);
        sum += converter.ValueAt(DeviceTime::Seconds(stepS + side * o.periods * kPeriodS), window);
      }
      const double level = side < 0 ? 65 : 245;
      EXPECT_NEAR(sum / kSeeds, level, o.allowed) << o.periods << " periods " << (side < 0 ? "before" : "after");
    }
  }
}

// ------------------------------------------------------ lines on HF paths

// A line: sync 9 ms, porch 1.5 ms, 128 pixels of 1 ms at random levels.
constexpr double kSyncS = 0.009, kPorchS = 0.0015, kPixelS = 0.001;
constexpr int kPixels = 128;
constexpr double kLineS = kSyncS + kPorchS + kPixels * kPixelS;
constexpr int kLines = 120;
constexpr double kLeadS = 0.3;

// The first `blackPixels` pixels of each line are black.
std::vector<ToneSegment> Lines(unsigned seed, int blackPixels = 0) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(0, 15);
  std::vector<ToneSegment> s{{1900, kLeadS}};
  for (int line = 0; line < kLines; ++line) {
    s.push_back({1200, kSyncS});
    s.push_back({1500, kPorchS});
    for (int p = 0; p < kPixels; ++p) s.push_back({p < blackPixels ? 1500.0 : 1500 + level(rng) * 800.0 / 15, kPixelS});
  }
  s.push_back({1500, 0.2});
  return s;
}

struct LineCount {
  int lines = 0, early = 0, lost = 0;
};

// A receiver's wait for a line: a reading below 16, then one of 16 or more;
// the time the line starts.
double WaitLineSync(InterfaceDevice& device) {
  while (ClockedSample(device) >= kSyncLimit) {}
  while (ClockedSample(device) < kSyncLimit) {}
  return device.Now().Seconds();
}

// The start of every line, found as a receiver finds them: after each line's
// start the follower takes samples for `readS` (by default up to 1 ms into
// the next pulse) before it waits for the next pulse.
std::vector<double> LineStarts(const std::string& path, double readS = kLineS - kSyncS + 0.001) {
  InterfaceDevice device(OpenRecording(path), MakeNoOutput());
  const int samplesPerLine = static_cast<int>(readS / kPeriodS);
  std::vector<double> starts{WaitLineSync(device)};
  while (starts.back() < kLeadS + (kLines - 1) * kLineS) {
    for (int s = 0; s < samplesPerLine; ++s) ClockedSample(device);
    starts.push_back(WaitLineSync(device));
  }
  return starts;
}

// Finds the line pulses as a receiver does: one pulse, then for each line
// its samples (up to 1 ms into the next pulse), and the next pulse. A line
// started early when its pulse was taken to end 3 or more clock periods
// before it did.
LineCount FollowLines(const std::string& path) {
  InterfaceDevice device(OpenRecording(path), MakeNoOutput());
  const int samplesPerLine = static_cast<int>((kLineS - kSyncS + 0.001) / kPeriodS);
  LineCount count;
  double start = WaitLineSync(device);
  for (int line = 1; line < kLines - 1; ++line) {
    for (int s = 0; s < samplesPerLine; ++s) ClockedSample(device);
    const double expected = start + kLineS;
    start = WaitLineSync(device);
    // The pulse end nearest to the start found.
    const double k = std::round((start - kLeadS - kSyncS) / kLineS);
    const double end = kLeadS + k * kLineS + kSyncS;
    ++count.lines;
    count.early += start < end - 3 * kPeriodS;
    if (std::abs(start - expected) > kLineS / 2) ++count.lost;
    if (k >= kLines - 1) break;
  }
  return count;
}

struct Condition {
  const char* name;
  HfPath path;
  double mostEarly;  // share of lines
};

// White noise SNRs are given over the full band (0 to 5512.5 Hz) and
// converted to 2500 Hz (+3.4 dB).
constexpr double kFullBandTo2500Db = 3.43;

class LinesOnHf : public ::testing::TestWithParam<Condition> {};

TEST_P(LinesOnHf, FewLinesStartEarly) {
  const Condition& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("lines.wav");
  ASSERT_TRUE(WriteMonoWav(path, PassThroughHf(Lines(7), c.path, kRateHz), kRateHz));
  const LineCount n = FollowLines(path);
  std::printf("[ figures  ] %s: %d of %d lines early (%.1f%%), %d lost\n", c.name, n.early, n.lines,
              100.0 * n.early / std::max(1, n.lines), n.lost);
  ASSERT_GT(n.lines, kLines / 2);
  EXPECT_LE(n.early, c.mostEarly * n.lines);
}

INSTANTIATE_TEST_SUITE_P(Conditions, LinesOnHf,
                         ::testing::Values(Condition{"Clean", {1, 0, 0, 100, 1}, 0.01},
                                           Condition{"White20dB", {1, 0, 0, 20 + kFullBandTo2500Db, 2}, 0.01},
                                           Condition{"White10dB", {1, 0, 0, 10 + kFullBandTo2500Db, 3}, 0.02},
                                           Condition{"White5dB", {1, 0, 0, 5 + kFullBandTo2500Db, 4}, 0.10},
                                           Condition{"Good", {2, 0.5, 0.1, 20, 5}, 0.02},
                                           Condition{"Moderate", {2, 1.0, 0.5, 15, 6}, 0.05},
                                           Condition{"Poor", {2, 2.0, 1.0, 10, 7}, 0.10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines with white noise 20 dB below the tone added.
void AddNoise20DbDown(std::vector<float>& x, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(amplitude * amplitude / 2 / 100));
  for (float& v : x) v += static_cast<float>(noise(rng));
}

// Each of `lines` starts within `mostPeriods` clock periods of its pulse's end.
void ExpectStartsAtTheirPulses(const std::vector<double>& starts, const std::array<int, 3>& lines, double mostPeriods) {
  for (const int line : lines) {
    const double end = kLeadS + line * kLineS + kSyncS;
    const auto nearest = std::min_element(starts.begin(), starts.end(),
                                          [&](double a, double b) { return std::abs(a - end) < std::abs(b - end); });
    ASSERT_NE(nearest, starts.end());
    std::printf("[ figures  ] line %d started %+.2f periods from its pulse's end\n", line, (*nearest - end) / kPeriodS);
    EXPECT_LE(std::abs(*nearest - end), mostPeriods * kPeriodS) << "line " << line;
  }
}

// Lines in white noise 20 dB below the tone, where three pulses (lines 40,
// 70 and 100) and 60 ms either side of them fade 40 dB deep under noise in
// the picture band (1500 to 2300 Hz, as loud as the tone), so there the
// readings show no pulse at all. Each of those lines still starts within a
// few clock periods of its pulse's end; missed, its pulse would start the
// line a whole line late or early.
TEST(LinesOnHf, APulseADeepFadeHidesIsReadAtItsPlace) {
  constexpr double kFadeS = 0.06;
  const std::array<int, 3> faded{40, 70, 100};
  ToneWriterOptions clean;
  clean.amplitude = 0.3;
  std::vector<float> x = SynthesiseTones(Lines(7), clean);
  for (const int line : faded) {
    const double pulse = kLeadS + line * kLineS;
    const auto from = static_cast<std::size_t>((pulse - kFadeS) * kRateHz);
    const auto to = static_cast<std::size_t>((pulse + kSyncS + kFadeS) * kRateHz);
    std::mt19937 tones(static_cast<unsigned>(line));
    std::uniform_real_distribution<double> hz(1500, 2300), phase(0, 2 * std::numbers::pi);
    std::vector<std::pair<double, double>> band(400);
    for (auto& [f, p] : band) f = hz(tones), p = phase(tones);
    for (std::size_t n = from; n < to; ++n) {
      double v = 0;
      for (const auto& [f, p] : band) v += std::sin(2 * std::numbers::pi * f * static_cast<double>(n) / kRateHz + p);
      x[n] = 0.01f * x[n] + static_cast<float>(clean.amplitude * v / std::sqrt(static_cast<double>(band.size())));
    }
  }
  AddNoise20DbDown(x, clean.amplitude, 5);
  ScratchDir dir;
  const std::string path = dir.File("faded.wav");
  ASSERT_TRUE(WriteMonoWav(path, x, kRateHz));
  ExpectStartsAtTheirPulses(LineStarts(path), faded, 8);
}

// Lines in white noise 20 dB below the tone, read by a follower that waits
// for each pulse from 20 ms before it; the last 25 ms before the pulses of
// lines 40, 70 and 100 fade 40 dB deep, so there the readings are noise
// alone, and noise starts pulses while the follower waits. None is taken:
// those lines start within three periods of their pulses' ends.
TEST(LinesOnHf, NoisePulsesInAFadeBeforeAPulseAreNotTaken) {
  const std::array<int, 3> faded{40, 70, 100};
  ToneWriterOptions clean;
  clean.amplitude = 0.3;
  std::vector<float> x = SynthesiseTones(Lines(7), clean);
  for (const int line : faded) {
    const double pulse = kLeadS + line * kLineS;
    const auto from = static_cast<std::size_t>((pulse - 0.025) * kRateHz);
    const auto to = static_cast<std::size_t>((pulse - 0.001) * kRateHz);
    for (std::size_t n = from; n < to; ++n) x[n] *= 0.01f;
  }
  AddNoise20DbDown(x, clean.amplitude, 3);
  ScratchDir dir;
  const std::string path = dir.File("faded.wav");
  ASSERT_TRUE(WriteMonoWav(path, x, kRateHz));
  ExpectStartsAtTheirPulses(LineStarts(path, kLineS - kSyncS - 0.02), faded, 3);
}

// Lines whose first 24 pixels are black. On a fading two-path channel
// (2 ms, 1 Hz, 10 dB SNR) a pulse followed by black is held on into the black; once the line timing has locked, no hold
// outlasts the pulse it expects, so few lines are lost (8 of 706 without
// that rule).
TEST(DarkStartedLinesOnHf, AHoldIntoTheBlackSeldomCostsTheLine) {
  int lines = 0, lost = 0;
  for (unsigned seed = 7; seed <= 12; ++seed) {
    ScratchDir dir;
    const std::string path = dir.File("lines.wav");
    ASSERT_TRUE(WriteMonoWav(path, PassThroughHf(Lines(seed, 24), {2, 2.0, 1.0, 10, seed}, kRateHz), kRateHz));
    const LineCount n = FollowLines(path);
    lines += n.lines;
    lost += n.lost;
  }
  std::printf("[ figures  ] %d of %d lines lost\n", lost, lines);
  EXPECT_LE(lost, 4);
}

}  // namespace
}  // namespace quavel::test
