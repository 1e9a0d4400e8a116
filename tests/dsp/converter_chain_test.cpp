// The converter's chain at every rate a recording may have, the lowest
// included: steady tones read exactly on the base span (no noise rule sees
// noise in a clean signal), and the pulse-end score tells the sync tone
// from every picture tone.
#include "platform/dsp/converter_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/dsp/converter_constants.h"
#include "platform/dsp/value_map.h"

namespace quavel::test {
namespace {

// One second of a steady tone at half of full scale.
class SteadyTone final : public SampleWindow {
 public:
  SteadyTone(double hz, int rateHz) : rateHz_(rateHz) {
    for (int n = 0; n < rateHz; ++n)
      tone_.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * n / rateHz)));
  }
  const float* Samples(std::int64_t first, int count) override {
    window_.assign(static_cast<std::size_t>(count), 0.0f);
    for (int k = 0; k < count; ++k)
      if (first + k >= 0 && first + k < static_cast<std::int64_t>(tone_.size()))
        window_[static_cast<std::size_t>(k)] = tone_[static_cast<std::size_t>(first + k)];
    return window_.data();
  }
  int SampleRate() const override { return rateHz_; }

 private:
  int rateHz_;
  std::vector<float> tone_, window_;
};

class ChainRate : public ::testing::TestWithParam<int> {};

TEST_P(ChainRate, SteadyTonesReadExactlyOnTheBaseSpan) {
  const int rateHz = GetParam();
  for (const double hz : {1200.0, 1300.0, 1500.0, 1700.0, 1900.0, 2100.0, 2300.0}) {
    SteadyTone tone(hz, rateHz);
    ConverterChain chain(rateHz, kVideoSpanS, true);
    for (const double seconds : {0.3, 0.5, 0.7}) {
      const DeviceTime t = DeviceTime::Seconds(seconds);
      EXPECT_EQ(chain.Banks().For(chain.InBandSnr(chain.Centre(t), tone)), 0u) << hz << " Hz at " << rateHz;
      EXPECT_NEAR(chain.Reading(0, t, false, tone).frequencyHz, hz, 1.0) << hz << " Hz at " << rateHz;
      EXPECT_EQ(chain.PlainValue(t, tone), ConverterValueForFrequency(hz)) << hz << " Hz at " << rateHz;
    }
  }
}

TEST_P(ChainRate, PulseEndScoreTellsSyncFromPicture) {
  // A product of a steady tone of f points at 2 pi (f - centre) lag / rate;
  // its score is positive for sync, negative for every picture tone.
  const int rateHz = GetParam();
  const ConverterChain chain(rateHz, kVideoSpanS, true);
  const double decimatedHz = static_cast<double>(rateHz) / chain.Decimation();
  auto score = [&](double hz) {
    const double angle = 2 * std::numbers::pi * (hz - kDiscriminatorCentreHz) * chain.LagSteps() / decimatedHz;
    return std::cos(angle) * chain.Windows().scoreRe + std::sin(angle) * chain.Windows().scoreIm;
  };
  EXPECT_GT(score(kSyncToneHz), 0.0) << rateHz;
  for (double hz = 1500; hz <= 2300; hz += 50) EXPECT_LT(score(hz), 0.0) << hz << " Hz at " << rateHz;
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainRate, ::testing::Values(6000, 7000, 8000, 11025, 22050, 48000));

}  // namespace
}  // namespace quavel::test
