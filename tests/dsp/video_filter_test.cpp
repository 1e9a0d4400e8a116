// The video filter: every phase of a bank has unity gain and the parabolic
// weight of its span; the banks' spans grow in equal ratios, each serving
// the SNRs where the span that minimises blur plus noise (growing as
// SNR^-1/5) rounds to it; and the whole chain over a ring of products reads
// a steady tone's frequency and peak amplitude at any instant.
#include "platform/dsp/video_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "platform/dsp/product_ring.h"

namespace quavel::test {
namespace {

TEST(VideoBank, EveryPhaseHasUnityGainAndTheParabolasShape) {
  for (const double rateHz : {11025.0, 12000.0, 22050.0})
    for (const double spanS : {0.4e-3, 1.17e-3, 2.2e-3}) {
      const VideoBank bank = MakeVideoBank(spanS, rateHz);
      EXPECT_NEAR(bank.protoLength - 1, spanS * rateHz * VideoBank::kPhases, 1.0);  // odd, centred
      for (int phase = 0; phase < VideoBank::kPhases; ++phase) {
        const double* taps = bank.Phase(phase);
        EXPECT_NEAR(std::accumulate(taps, taps + bank.length + 1, 0.0), 1.0, 1e-12) << "phase " << phase;
      }
      // Phase 0 holds the parabola's samples kPhases apart, normalised.
      std::vector<double> expected;
      for (int k = 0; k < bank.protoLength; k += VideoBank::kPhases) {
        const double x = 2.0 * k / (bank.protoLength - 1) - 1.0;
        expected.push_back(1 - x * x);
      }
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(bank.length + 1));
      const double sum = std::accumulate(expected.begin(), expected.end(), 0.0);
      for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(bank.Phase(0)[j], expected[j] / sum, 1e-12);
    }
}

TEST(VideoBanks, ServeTheSnrsTheirSpansSuit) {
  const double base = 1.17e-3, longest = 2.2e-3;
  const VideoBanks banks(base, longest, 6, 30.0, 11025, true);
  ASSERT_EQ(banks.Count(), 6u);
  for (std::size_t k = 1; k < banks.Count(); ++k) EXPECT_GT(banks[k].protoLength, banks[k - 1].protoLength);
  EXPECT_NEAR(banks.Longest().protoLength - 1, longest * 11025 * VideoBank::kPhases, 1.0);
  // Bank k from full * (longest / base)^-(k - 1/2) down.
  for (std::size_t k = 1; k < banks.Count(); ++k) {
    const double bound = 1000.0 * std::pow(longest / base, -(static_cast<double>(k) - 0.5));
    EXPECT_EQ(banks.For(bound * 1.001), k - 1) << k;
    EXPECT_EQ(banks.For(bound * 0.999), k) << k;
  }
  EXPECT_EQ(banks.For(1e9), 0u);
  EXPECT_EQ(banks.For(0.0), 5u);
  const VideoBanks fixed(0.4e-3, longest, 6, 30.0, 11025, false);
  EXPECT_EQ(fixed.Count(), 1u);
  EXPECT_EQ(fixed.For(0.0), 0u);
}

// A steady tone, at 11025 Hz.
class ToneWindow final : public SampleWindow {
 public:
  ToneWindow(double hz, double peak) : hz_(hz), peak_(peak) {}
  const float* Samples(std::int64_t first, int count) override {
    samples_.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
      samples_[static_cast<std::size_t>(k)] =
          static_cast<float>(peak_ * std::cos(2 * std::numbers::pi * hz_ * static_cast<double>(first + k) / 11025));
    return samples_.data();
  }
  int SampleRate() const override { return 11025; }

 private:
  double hz_, peak_;
  std::vector<float> samples_;
};

TEST(ProductRing, TheChainReadsASteadyTonesFrequencyAndPeak) {
  const double rateHz = 11025;
  const VideoBank bank = MakeVideoBank(1.17e-3, rateHz);
  for (const double hz : {1200.0, 1500.0, 1900.0, 2300.0}) {
    ToneWindow tone(hz, 0.4);
    ProductRing ring(BandPass(11025, 1900), LagProduct(rateHz, 1900, 4), 1, 4, true);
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
  }
}

}  // namespace
}  // namespace quavel::test
