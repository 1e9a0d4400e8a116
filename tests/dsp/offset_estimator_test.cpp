// The tuning offset measured from the sync pulses and a header's leader:
// accuracy over offsets and picture tones, a slow drift followed, and the
// dead band that leaves a tuned signal as it is.
#include "platform/dsp/offset_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/converter_constants.h"
#include "platform/dsp/discriminator.h"
#include "tests/dsp/tone_window.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;


// A line of 150 ms as Robot 36 sends it, every tone moved by `offsetHz`:
// sync, porch, the luminance scan at `pictureHz`, separator, porch, chroma.
void AddLine(std::vector<ToneSegment>& s, double pictureHz, double offsetHz) {
  for (const ToneSegment t : {ToneSegment{1200, 0.009}, ToneSegment{1500, 0.003}, ToneSegment{pictureHz, 0.088},
                              ToneSegment{1500, 0.0045}, ToneSegment{1900, 0.0015}, ToneSegment{2100, 0.044}})
    s.push_back({t.frequencyHz + offsetHz, t.seconds});
}

// A header's leader, break and leader, moved by `offsetHz`.
void AddLeader(std::vector<ToneSegment>& s, double offsetHz) {
  for (const ToneSegment t : {ToneSegment{1900, 0.3}, ToneSegment{1200, 0.01}, ToneSegment{1900, 0.3}})
    s.push_back({t.frequencyHz + offsetHz, t.seconds});
}

std::vector<float> Audio(const std::vector<ToneSegment>& s, double snrDb = 0) {
  ToneWriterOptions o;
  o.amplitude = 0.3;
  o.snrDb = snrDb;
  return SynthesiseTones(s, o);
}

// The estimator fed with the band-pass outputs of `x`, its measure read
// after each output whose index `at` asks for.
template <typename At>
void Feed(const std::vector<float>& x, At at) {
  const BandPass bandPass(kRateHz, kDiscriminatorCentreHz);
  OffsetEstimator estimator(kRateHz);
  VectorWindow window(x);
  for (std::int64_t i = 0; i < window.Length(); ++i) {
    estimator.Add(i, bandPass.Apply(window.Samples(i - bandPass.Length() + 1, bandPass.Length())));
    at(i, estimator);
  }
}

TEST(OffsetEstimator, MeasuresTheOffsetFromTheFirstLinesWithin2Hz) {
  for (const double offsetHz : {-150.0, -100.0, -48.0, -25.0, 25.0, 48.0, 100.0, 150.0})
    for (const double pictureHz : {1500.0, 1900.0, 2300.0}) {
      std::vector<ToneSegment> s;
      for (int line = 0; line < 8; ++line) AddLine(s, pictureHz, offsetHz);
      VectorWindow window(Audio(s));
      const auto measured = MeasureOffset(window, 0, window.Length());
      ASSERT_TRUE(measured.has_value()) << offsetHz << " Hz, picture " << pictureHz;
      EXPECT_NEAR(*measured, offsetHz, 2.0) << "picture " << pictureHz;
    }
}

TEST(OffsetEstimator, AHeaderGivesTheOffsetBeforeItsBitsAndAPictureWithoutOneFromItsLines) {
  for (const double offsetHz : {-150.0, -60.0, 90.0, 150.0}) {
    std::vector<ToneSegment> s;
    AddLeader(s, offsetHz);
    VectorWindow header(Audio(s));
    const auto measured = MeasureOffset(header, 0, header.Length());
    ASSERT_TRUE(measured.has_value()) << offsetHz;
    EXPECT_NEAR(*measured, offsetHz, 1.0);
  }
  // Mid-picture: nothing until kTuneLockPulses lines, then the measure.
  std::vector<ToneSegment> s{{1700 + 70.0, 0.05}};
  for (int line = 0; line < 6; ++line) AddLine(s, 1700, 70);
  int lockedAtLine = -1;
  Feed(Audio(s), [&](std::int64_t i, const OffsetEstimator& e) {
    if (lockedAtLine < 0 && e.OffsetHz()) lockedAtLine = static_cast<int>((i / double(kRateHz) - 0.05) / 0.15);
  });
  EXPECT_GE(lockedAtLine, kTuneLockPulses - 1);
  EXPECT_LE(lockedAtLine, kTuneLockPulses);
}

TEST(OffsetEstimator, AFaxStartSignalGivesTheOffsetBeforeAnyPulse) {
  // A second of the start signal: white and black, each 4 clock periods.
  for (const double offsetHz : {-150.0, -60.0, 0.0, 90.0, 150.0})
    for (const double snrDb : {0.0, 20.0}) {
      std::vector<ToneSegment> s;
      for (double t = 0; t < 1.0; t += 2 * 4 * kClockPeriod.Seconds())
        for (const double hz : {2300.0, 1500.0}) s.push_back({hz + offsetHz, 4 * kClockPeriod.Seconds()});
      VectorWindow window(Audio(s, snrDb));
      const auto measured = MeasureOffset(window, 0, window.Length());
      ASSERT_TRUE(measured.has_value()) << offsetHz << " Hz, SNR " << snrDb;
      EXPECT_NEAR(*measured, offsetHz, 1.0) << "SNR " << snrDb;
    }
}

TEST(OffsetEstimator, AStartSignalLeftUnmeasuredAtAGapIsReadOnUntilItsOffsetIsTaken) {
  // A reader leaves a start signal before two of its readings agree (as the
  // fax's start test passes and then waits 7 s), and comes back at 4 s: the
  // start signal is read on over the gap, a picture's lines are not.
  const auto same = [](std::int64_t, ComplexSample z) { return z; };
  constexpr double kLeaveS = 0.19, kBackS = 4.0;
  for (const double offsetHz : {-150.0, 100.0, 150.0})
    for (const bool start : {true, false}) {
      std::vector<ToneSegment> s;
      if (start)
        for (double t = 0; t < 5.0; t += 2 * 4 * kClockPeriod.Seconds())
          for (const double hz : {2300.0, 1500.0}) s.push_back({hz + offsetHz, 4 * kClockPeriod.Seconds()});
      else
        for (int line = 0; line < 30; ++line) AddLine(s, 1500 + 25 * line, offsetHz);
      VectorWindow window(Audio(s, 20));
      const BandPass bandPass(kRateHz, kDiscriminatorCentreHz);
      OffsetEstimator estimator(kRateHz);
      const auto leave = static_cast<std::int64_t>(kLeaveS * kRateHz), back = static_cast<std::int64_t>(kBackS * kRateHz);
      MeasureOutputs(estimator, bandPass, 1, 0, leave, window, same);
      ASSERT_FALSE(estimator.OffsetHz().has_value()) << offsetHz << (start ? " Hz, start signal" : " Hz, lines");
      const std::int64_t read = ReadOnOverGap(estimator, bandPass, 1, leave, back, window, same);
      if (!start) {
        EXPECT_EQ(read, leave) << offsetHz << " Hz, lines";
        continue;
      }
      EXPECT_LT(read, leave + estimator.ReadOnOutputs()) << offsetHz;  // it stopped once a reading was taken
      ASSERT_TRUE(estimator.OffsetHz().has_value()) << offsetHz;
      EXPECT_NEAR(*estimator.OffsetHz(), offsetHz, 1.0);
    }
}

TEST(OffsetEstimator, FollowsADriftOf20HzOverAPicture) {
  // 240 lines (36 s) drifting from +40 to +60 Hz, in 20 dB of noise and
  // without noise (where the settled measure rests between its pulses).
  constexpr int kLines = 240;
  auto offsetOf = [](int line) { return 40.0 + 20.0 * line / kLines; };
  std::vector<ToneSegment> s;
  for (int line = 0; line < kLines; ++line) AddLine(s, 1500 + 3 * (line % 200), offsetOf(line));
  for (const double snrDb : {20.0, 0.0}) {
    double worst = 0;
    Feed(Audio(s, snrDb), [&](std::int64_t i, const OffsetEstimator& e) {
      const int line = static_cast<int>(i / (0.15 * kRateHz));
      if (line < 10 || i % 1000 != 0) return;
      ASSERT_TRUE(e.OffsetHz().has_value());
      worst = std::max(worst, std::abs(*e.OffsetHz() - offsetOf(line)));
    });
    EXPECT_LE(worst, 2.0) << "SNR " << snrDb << " dB";
  }
}

TEST(OffsetEstimator, ATunedSignalIsLeftAsItIs) {
  // Tuned, tuned in noise, and 2 Hz off (inside the dead band): measured,
  // never taken out; the converter's readings stay those of its own chain.
  for (const auto& [offsetHz, snrDb] : {std::pair{0.0, 0.0}, std::pair{0.0, 10.0}, std::pair{2.0, 0.0}}) {
    std::vector<ToneSegment> s;
    AddLeader(s, offsetHz);
    for (int line = 0; line < 40; ++line) AddLine(s, 1500 + 20 * line, offsetHz);
    VectorWindow window(Audio(s, snrDb));
    Discriminator converter(kRateHz);
    bool measured = false;
    for (std::int64_t ns = 0; ns < window.Length() * 1'000'000'000 / kRateHz; ns += kClockPeriod.Nanoseconds()) {
      converter.ValueAt(DeviceTime(ns), window);
      ASSERT_EQ(converter.Tuning().CorrectionHz(), 0.0) << offsetHz << " Hz, SNR " << snrDb << " dB at " << ns;
      measured = measured || converter.Tuning().OffsetHz().has_value();
    }
    EXPECT_TRUE(measured);
    EXPECT_NEAR(converter.Tuning().OffsetHz().value_or(99), offsetHz, 2.0);
  }
}

TEST(OffsetEstimator, AReaderThatSkipsTheEndOfEachLineStillMeasuresItsPulses) {
  // As the engine reads Robot 36: from just after each sync's start through the
  // luminance, nothing over the chroma, so each pulse follows a gap.
  constexpr int kLines = 30;
  constexpr double kOffsetHz = -150;
  std::vector<ToneSegment> s{{1700 + kOffsetHz, 0.15}};
  for (int line = 0; line < kLines; ++line) AddLine(s, 1700, kOffsetHz);
  VectorWindow window(Audio(s, 30));
  Discriminator converter(kRateHz);
  for (int line = 1; line <= kLines; ++line)
    for (double t = 0.15 * line + 0.001; t < 0.15 * line + 0.1; t += kClockPeriod.Seconds())
      converter.ValueAt(DeviceTime(static_cast<std::int64_t>(t * 1e9)), window);
  EXPECT_NEAR(converter.Tuning().CorrectionHz(), kOffsetHz, 2.0);
}

TEST(OffsetEstimator, AHigherClusterTakesOverOnlyLongAfterTheHeldOnesLastPulse) {
  // Locked at -100 Hz, then: dark details only (black 1500 Hz, read 1400 Hz,
  // between whites: pulses at +200 Hz), or a new station at +40 Hz without a
  // header. Either holds the measure for kTuneHoldS; the new station takes
  // over after it.
  constexpr double kHeldHz = -100;
  struct Case {
    const char* name;
    double afterHz;  // what the higher cluster reads
    double seconds;
    double expectedHz;
  };
  for (const Case c : {Case{"dark details", 200, 4, kHeldHz}, Case{"new station, soon", 40, 4, kHeldHz},
                       Case{"new station, later", 40, kTuneHoldS + 3, 40}}) {
    std::vector<ToneSegment> s;
    for (int line = 0; line < 12; ++line) AddLine(s, 1900, kHeldHz);
    for (double t = 0; t < c.seconds; t += 0.15)
      if (c.afterHz == 200) {
        for (int k = 0; k < 5; ++k) s.push_back({1500 + kHeldHz, 0.01}), s.push_back({2300 + kHeldHz, 0.02});
      } else {
        AddLine(s, 1900, c.afterHz);
      }
    std::optional<double> last;
    bool heldThroughout = true;
    Feed(Audio(s, 30), [&](std::int64_t i, const OffsetEstimator& e) {
      last = e.OffsetHz();
      if (i > 2 * kRateHz && i < static_cast<std::int64_t>((1.5 + std::min(c.seconds, kTuneHoldS)) * kRateHz))
        heldThroughout = heldThroughout && last && std::abs(*last - kHeldHz) < 2;
    });
    EXPECT_TRUE(heldThroughout) << c.name;
    ASSERT_TRUE(last.has_value()) << c.name;
    EXPECT_NEAR(*last, c.expectedHz, 2.0) << c.name;
  }
}

}  // namespace
}  // namespace quavel::test
