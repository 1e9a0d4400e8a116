// The envelope SNR estimator against its model: a steady tone of power S
// plus complex Gaussian noise of power N reads S / N, from the moments of
// the envelope power alone, whatever the tone's frequency does.
#include "platform/dsp/envelope_snr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <utility>

namespace quavel::test {
namespace {

// The estimate over n outputs of a tone of power snr (noise of power 1),
// its frequency sweeping, through the running sums as the converter keeps them.
double Estimate(double snr, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(0.5));
  EnvelopeMoments sums;
  for (int k = 0; k < n; ++k) {
    const double phase = 2 * std::numbers::pi * (0.1 * k + 1e-5 * k * k);
    const std::complex<double> z = std::polar(std::sqrt(snr), phase) + std::complex<double>(noise(rng), noise(rng));
    sums = sums.After(std::norm(z));
  }
  return EnvelopeSnr(sums.power2 / n, sums.power4 / n);
}

TEST(EnvelopeSnr, ReadsATonePlusKnownWhiteNoise) {
  for (const double snrDb : {0.0, 5.0, 10.0, 20.0})
    for (const unsigned seed : {1u, 2u}) {
      const double db = 10 * std::log10(Estimate(std::pow(10.0, snrDb / 10), 200000, seed));
      EXPECT_NEAR(db, snrDb, snrDb < 15 ? 0.2 : 0.6) << snrDb << " dB, seed " << seed;
    }
}

TEST(EnvelopeSnr, NoiseAloneReadsNoSignalAndASteadyToneNoNoise) {
  // (The moments' own scatter leaves a small bias: below -10 dB here.)
  EXPECT_LT(Estimate(0.0, 200000, 3), 0.1);
  // A steady envelope: M4 = M2^2, all signal.
  EXPECT_EQ(EnvelopeSnr(2.0, 4.0), 1e9);
}

TEST(EnvelopeSnr, AWindowsMomentsAreDifferencesOfTheRunningSums) {
  EnvelopeMoments sums;
  EnvelopeMoments at2;
  for (int k = 1; k <= 5; ++k) {
    sums = sums.After(k);
    if (k == 2) at2 = sums;
  }
  EXPECT_DOUBLE_EQ(sums.power2 - at2.power2, 3 + 4 + 5);
  EXPECT_DOUBLE_EQ(sums.power4 - at2.power4, 9 + 16 + 25);
}

// The ceiling's short cut never answers otherwise than the square root and
// the division would: windows whose SNR lies just either side of the
// ceiling, far above and below it, silence, and sums that rounding drove
// negative.
TEST(EnvelopeSnr, UpToACeilingReadsAsTheFullEstimateCappedThere) {
  for (const double ceiling : {730.0, 1000.0}) {
    const SnrCeiling cap(ceiling);
    for (const double n : {33.0, 67.0})
      for (const double ratio : {1e-3, 0.5, 1 - 1e-3, 1 - 1e-6, 1 - 1e-9, 1.0, 1 + 1e-9, 1 + 1e-6, 1 + 1e-3, 2.0, 1e6}) {
        const double signal = 0.3, noise = signal / (ceiling * ratio);
        const double m2 = signal + noise, m4 = signal * signal + 4 * signal * noise + 2 * noise * noise;
        const double s2 = m2 * n, s4 = m4 * n;
        EXPECT_EQ(EnvelopeSnrUpTo(s2, s4, n, cap), std::min(EnvelopeSnr(s2 / n, s4 / n), ceiling))
            << "ceiling " << ceiling << ", SNR " << ratio << " of it, " << n << " outputs";
      }
    for (const auto& [s2, s4] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {1.0, 0.0}, {-1e-12, 1e-20}, {1e-12, -1e-20}})
      EXPECT_EQ(EnvelopeSnrUpTo(s2, s4, 33, cap), std::min(EnvelopeSnr(s2 / 33, s4 / 33), ceiling)) << s2 << " " << s4;
  }
  // Without a ceiling, the full estimate.
  EXPECT_EQ(EnvelopeSnrUpTo(66.0, 132.0, 33, SnrCeiling(HUGE_VAL)), EnvelopeSnr(2.0, 4.0));
}

}  // namespace
}  // namespace quavel::test
