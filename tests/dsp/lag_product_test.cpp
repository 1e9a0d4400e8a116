// The lag product and the direction sums over it: a pure tone's products
// give back its frequency at every decimated rate, up to the lag's limit of
// rate / (2 lag) from the centre, and a window of directions gives the
// frequency of their mean angle and the length of their mean.
#include "platform/dsp/lag_product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "platform/dsp/direction_sum.h"

namespace quavel::test {
namespace {

constexpr double kCentreHz = 1900.0;
constexpr int kLag = 4;

// Band-pass output n of a tone of hz and magnitude a.
ComplexSample Tone(double hz, double rateHz, int n, double a = 0.25) {
  const std::complex<double> z = std::polar(a, 2 * std::numbers::pi * hz * n / rateHz);
  return {static_cast<float>(z.real()), static_cast<float>(z.imag())};
}

class LagProductRate : public ::testing::TestWithParam<double> {};

TEST_P(LagProductRate, APureToneReadsItsFrequency) {
  const double rateHz = GetParam();
  const LagProduct lag(rateHz, kCentreHz, kLag);
  for (double hz = 1100; hz <= 2700; hz += 50)
    for (const int n : {kLag, 37, 1001}) {
      const Complex p = lag.Of(Tone(hz, rateHz, n), Tone(hz, rateHz, n - kLag));
      EXPECT_NEAR(lag.FrequencyHz(p.re, p.im), hz, 0.05) << hz << " Hz at output " << n;
      // The product's magnitude: the two outputs' magnitudes multiplied.
      EXPECT_NEAR(std::hypot(p.re, p.im), 0.0625, 1e-6);
    }
}

TEST_P(LagProductRate, ATonePastTheLagsLimitWrapsAround) {
  const double rateHz = GetParam();
  const LagProduct lag(rateHz, kCentreHz, kLag);
  const double limitHz = rateHz / (2 * kLag);
  const double hz = kCentreHz + limitHz + 100;
  const Complex p = lag.Of(Tone(hz, rateHz, 20), Tone(hz, rateHz, 20 - kLag));
  EXPECT_NEAR(lag.FrequencyHz(p.re, p.im), hz - 2 * limitHz, 0.05);
}

INSTANTIATE_TEST_SUITE_P(DecimatedRates, LagProductRate, ::testing::Values(11025.0, 12000.0, 16000.0, 22050.0));

TEST(DirectionSum, ReadsTheMeanAngleAndTheLengthOfTheMean) {
  const double rateHz = 11025;
  const LagProduct lag(rateHz, kCentreHz, kLag);
  const double radPerHz = 2 * std::numbers::pi * kLag / rateHz;
  struct Case {
    double firstHz, secondHz;  // half the products point each way
  };
  for (const Case c : {Case{1500, 1500}, Case{1200, 1300}, Case{1500, 2300}, Case{1900, 1900 + rateHz / (4 * kLag)}}) {
    DirectionSum sum;
    const double a = (c.firstHz - kCentreHz) * radPerHz, b = (c.secondHz - kCentreHz) * radPerHz;
    for (int k = 0; k < 10; ++k) {
      sum.Add(std::cos(a), std::sin(a));
      sum.Add(std::cos(b), std::sin(b));
    }
    const WindowSum w = sum.Result(lag);
    EXPECT_EQ(sum.count, 20);
    EXPECT_NEAR(w.frequencyHz, (c.firstHz + c.secondHz) / 2, 1e-3) << c.firstHz << " and " << c.secondHz;
    EXPECT_NEAR(w.coherence, std::abs(std::cos((a - b) / 2)), 1e-9) << c.firstHz << " and " << c.secondHz;
  }
}

TEST(DirectionSum, OppositeDirectionsHaveNoCoherence) {
  const LagProduct lag(11025, kCentreHz, kLag);
  DirectionSum sum;
  for (int k = 0; k < 8; ++k) sum.Add(k % 2 ? 1.0 : -1.0, 0.0);
  EXPECT_NEAR(sum.Result(lag).coherence, 0.0, 1e-12);
}

}  // namespace
}  // namespace quavel::test
