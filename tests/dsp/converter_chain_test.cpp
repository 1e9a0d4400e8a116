// The converter's chain at every rate a recording may have, the lowest
// included: steady tones read exactly on the base span (no noise rule sees
// noise in a clean signal), and the pulse-end score tells the sync tone
// from every picture tone.
#include "platform/dsp/converter_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/dsp/converter_constants.h"
#include "platform/dsp/value_map.h"
#include "tests/dsp/tone_window.h"

namespace quavel::test {
namespace {

class ChainRate : public ::testing::TestWithParam<int> {};

TEST_P(ChainRate, SteadyTonesReadExactlyOnTheBaseSpan) {
  const int rateHz = GetParam();
  for (const double hz : {1200.0, 1300.0, 1500.0, 1700.0, 1900.0, 2100.0, 2300.0}) {
    ToneWindow tone(hz, 0.5, rateHz);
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
