// The chain over its ring of products: at any instant and filter phase a
// steady tone reads its frequency and peak amplitude, its directions are
// coherent, its envelope is all signal, and its products lie in the picture's
// arc exactly when the tone is above the arc's start.
#include "platform/dsp/product_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/dsp/tone_window.h"

namespace quavel::test {
namespace {

TEST(ProductRing, TheChainReadsASteadyTonesFrequencyAndPeak) {
  const double rateHz = 11025;
  const VideoBank bank = MakeVideoBank(1.17e-3, rateHz);
  for (const double hz : {1200.0, 1250.0, 1290.0, 1500.0, 1900.0, 2300.0}) {
    ToneWindow tone(hz, 0.4);
    ProductRing ring(BandPass(11025, 1900), LagProduct(rateHz, 1900, 4), 1, 4, true, 1270, rateHz);
    for (std::int64_t top = 100; top < 400; top += 7)
      for (const int phase : {0, 21, 63}) {
        const DiscriminatorReading r = ring.Filter(bank, phase, top, false, tone);
        EXPECT_NEAR(r.frequencyHz, hz, 1.0) << hz << " Hz";
        EXPECT_NEAR(r.amplitude, 0.4, 0.4 * 0.06) << hz << " Hz";
        // Each product by the square root of its magnitude: the same tone.
        EXPECT_NEAR(ring.Filter(bank, phase, top, true, tone).frequencyHz, hz, 1.0) << hz << " Hz";
      }
    const WindowSum w = ring.Directions(390, 399, tone);
    EXPECT_NEAR(w.frequencyHz, hz, 1.0);
    EXPECT_NEAR(w.coherence, 1.0, 1e-4);
    EXPECT_GT(ring.Snr(300, 399, tone), 1e4) << "a steady tone is all signal";
    EXPECT_EQ(ring.InPictureArc(380, 399, tone), hz > 1270) << hz << " Hz";
  }
}

}  // namespace
}  // namespace quavel::test
