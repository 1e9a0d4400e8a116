// The video filter: every phase of a bank has unity gain and the parabolic
// weight of its span; the banks' spans grow in equal ratios, each serving
// the SNRs where the span that minimises blur plus noise (growing as
// SNR^-1/5) rounds to it.
#include "platform/dsp/video_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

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

}  // namespace
}  // namespace quavel::test
