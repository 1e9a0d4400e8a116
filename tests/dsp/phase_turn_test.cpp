// The correction's stepped phasor: over a long run it keeps the phase that
// summing the steps gives and stays on the unit circle, across changes of
// frequency.
#include "platform/dsp/offset_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quavel::test {
namespace {

TEST(PhaseTurn, FollowsTheSummedPhaseAndKeepsItsLengthOverLongRuns) {
  constexpr double kRateHz = 12000;
  const double radPerHz = -2 * std::numbers::pi / kRateHz;
  PhaseTurn turn(radPerHz);
  const ComplexSample one{0.6f, 0.8f};  // unit length, off the real axis
  double phase = 0;
  struct Stretch {
    double hz;
    int outputs;
  };
  for (const Stretch s : {Stretch{37.25, 600'000}, {-150.0, 300'000}, {4.0, 1}, {0.5, 400'000}}) {
    for (int k = 0; k < s.outputs; ++k) {
      phase += radPerHz * s.hz;
      const ComplexSample z = turn.Next(s.hz, one);
      if (k % 50'000 != 0 && k != s.outputs - 1) continue;
      const double re = 0.6 * std::cos(phase) - 0.8 * std::sin(phase);
      const double im = 0.6 * std::sin(phase) + 0.8 * std::cos(phase);
      EXPECT_NEAR(z.re, re, 1e-6) << s.hz << " Hz, output " << k;
      EXPECT_NEAR(z.im, im, 1e-6) << s.hz << " Hz, output " << k;
    }
  }
}

}  // namespace
}  // namespace quavel::test
