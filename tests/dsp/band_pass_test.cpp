// The converter's band-pass: its complex gain, measured from its outputs for
// a cosine and a sine (the two halves of e^(j w n)), against its design:
// unity at the centre, the pass band flat within 0.5 dB, half amplitude at
// the cut-off and the negative-frequency images of the picture's tones in
// the stop band, at the rates the converter meets; and its narrowed form,
// which lines up with it and holds the band below the sync tone.
#include "platform/dsp/band_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/dsp/click_blanker.h"

namespace quavel::test {
namespace {

constexpr double kCentreHz = 1900.0;

// The gain at hz (negative: the image side), from the outputs for the
// newest input sample at phase 0.
std::complex<double> Gain(const BandPass& bandPass, int rateHz, double hz) {
  const int n = bandPass.Length();
  std::vector<float> c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double phase = 2 * std::numbers::pi * hz * (k - (n - 1)) / rateHz;
    c[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(phase));
    s[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(phase));
  }
  const ComplexSample a = bandPass.Apply(c.data()), b = bandPass.Apply(s.data());
  return {a.re - b.im, a.im + b.re};
}

double GainDb(const BandPass& bandPass, int rateHz, double hz) {
  return 20 * std::log10(std::abs(Gain(bandPass, rateHz, hz)));
}

class BandPassGain : public ::testing::TestWithParam<int> {};

TEST_P(BandPassGain, MatchesItsDesign) {
  const int rateHz = GetParam();
  const BandPass bandPass(rateHz, kCentreHz);
  EXPECT_EQ(bandPass.Length() % 8, 0);
  EXPECT_EQ(bandPass.DelaySamples(), std::floor(bandPass.DelaySamples()));
  EXPECT_NEAR(std::abs(Gain(bandPass, rateHz, kCentreHz)), 1.0, 1e-5);
  for (double hz = 1100; hz <= 2700; hz += 100) EXPECT_NEAR(GainDb(bandPass, rateHz, hz), 0.0, 0.5) << hz << " Hz";
  for (const double hz : {kCentreHz - 1800, kCentreHz + 1800}) EXPECT_NEAR(GainDb(bandPass, rateHz, hz), -6.0, 0.1);
  for (double hz = 1500; hz <= 2300; hz += 100) EXPECT_LT(GainDb(bandPass, rateHz, -hz), -50.0) << "image of " << hz;
}

TEST_P(BandPassGain, DelaysEveryPassBandToneAlike) {
  // Linear phase: the gain's angle falls by 2 pi f delay / rate.
  const int rateHz = GetParam();
  const BandPass bandPass(rateHz, kCentreHz);
  for (double hz = 1100; hz <= 2700; hz += 200) {
    const double expected = -2 * std::numbers::pi * (hz - kCentreHz) * bandPass.DelaySamples() / rateHz;
    EXPECT_NEAR(std::remainder(std::arg(Gain(bandPass, rateHz, hz)) - expected, 2 * std::numbers::pi), 0.0, 1e-4)
        << hz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BandPassGain, ::testing::Values(11025, 22050, 44100, 48000));

// Below 7200 Hz the image of white (rate - 2300 Hz) lies inside the usual
// transition: there the stop band begins at it, so the images of the picture's
// tones stay held while the pass band keeps its flatness.
class BandPassAtLowRates : public ::testing::TestWithParam<int> {};

TEST_P(BandPassAtLowRates, HoldsThePicturesImages) {
  const int rateHz = GetParam();
  const BandPass bandPass(rateHz, kCentreHz);
  EXPECT_EQ(bandPass.Length() % 8, 0);
  EXPECT_NEAR(std::abs(Gain(bandPass, rateHz, kCentreHz)), 1.0, 1e-5);
  for (double hz = 1100; hz <= 2700; hz += 100) EXPECT_NEAR(GainDb(bandPass, rateHz, hz), 0.0, 0.5) << hz << " Hz";
  for (double hz = 1500; hz <= 2300; hz += 100) EXPECT_LT(GainDb(bandPass, rateHz, -hz), -48.0) << "image of " << hz;
  for (double hz = 1100; hz <= 2700; hz += 200) {
    const double expected = -2 * std::numbers::pi * (hz - kCentreHz) * bandPass.DelaySamples() / rateHz;
    EXPECT_NEAR(std::remainder(std::arg(Gain(bandPass, rateHz, hz)) - expected, 2 * std::numbers::pi), 0.0, 1e-4)
        << hz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BandPassAtLowRates, ::testing::Values(6000, 6400, 7000, 7199));

// Narrowed as the ring reads the outputs after a click: the same length and delay and
// the same phase over the band, so its outputs stand in for the band-pass's
// own; the picture's tones and the sync tone pass, the band up to 600 Hz (a
// receiver filter's low edge rings there) and the images are held.
class NarrowedBandPass : public ::testing::TestWithParam<int> {};

TEST_P(NarrowedBandPass, LinesUpWithTheBandPassAndHoldsTheBandBelowTheSyncTone) {
  const int rateHz = GetParam();
  const BandPass bandPass(rateHz, kCentreHz);
  const BandPass narrow = bandPass.Narrowed(kClickBandPassCutoffHz, kClickBandPassStopDb);
  EXPECT_EQ(narrow.Length(), bandPass.Length());
  EXPECT_EQ(narrow.DelaySamples(), bandPass.DelaySamples());
  EXPECT_NEAR(std::abs(Gain(narrow, rateHz, kCentreHz)), 1.0, 1e-5);
  for (double hz = 1200; hz <= 2700; hz += 100)
    EXPECT_NEAR(std::remainder(std::arg(Gain(narrow, rateHz, hz)) - std::arg(Gain(bandPass, rateHz, hz)),
                               2 * std::numbers::pi),
                0.0, 1e-4)
        << hz << " Hz";
  for (double hz = 1500; hz <= 2300; hz += 100) EXPECT_NEAR(GainDb(narrow, rateHz, hz), 0.0, 2.0) << hz << " Hz";
  EXPECT_GT(GainDb(narrow, rateHz, 1200), -6.0);
  for (double hz = -600; hz <= 600; hz += 25) EXPECT_LT(GainDb(narrow, rateHz, hz), -12.0) << hz << " Hz";
  for (const double hz : {-300.0, 300.0}) EXPECT_LT(GainDb(narrow, rateHz, hz), -25.0) << hz << " Hz";
  for (double hz = 1500; hz <= 2300; hz += 100) EXPECT_LT(GainDb(narrow, rateHz, -hz), -34.0) << "image of " << hz;
}

INSTANTIATE_TEST_SUITE_P(Rates, NarrowedBandPass, ::testing::Values(6000, 8000, 11025, 22050, 44100, 48000));

}  // namespace
}  // namespace quavel::test
