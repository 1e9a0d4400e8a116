// The narrow-band detector: a tone's energy in each bin is the Dirichlet
// kernel of the distance to the bin's tone over the window, so a tone on a
// bin gives (N a)^2 there, and over 2 ms the sync tone and the black tone
// each stand 6 dB down in the other's bin.
#include "platform/dsp/tone_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace quavel::test {
namespace {

constexpr double kSyncHz = 1200.0;

// A tone of hz and magnitude a over n band-pass outputs at rateHz.
ToneBank::Sums Measure(const ToneBank& bank, double hz, double rateHz, int n, double a = 0.3) {
  ToneBank::Sums sums = bank.Start();
  for (int k = 0; k < n; ++k) {
    const std::complex<double> z = std::polar(a, 2 * std::numbers::pi * hz * k / rateHz + 0.7);
    sums.Add(z.real(), z.imag());
  }
  return sums;
}

double Dirichlet(double offsetHz, double rateHz, int n) {
  const double w = 2 * std::numbers::pi * offsetHz / rateHz;
  return std::abs(w) < 1e-12 ? n : std::sin(n * w / 2) / std::sin(w / 2);
}

TEST(ToneBank, EachBinReadsTheToneThroughTheDirichletKernel) {
  for (const double rateHz : {11025.0, 22050.0})
    for (const int n : {22, 44}) {
      const ToneBank bank(rateHz, kSyncHz);
      for (const double hz : {1200.0, 1300.0, 1500.0, 1750.0, 2300.0}) {
        const ToneBank::Sums sums = Measure(bank, hz, rateHz, n);
        for (int k = 0; k < ToneBank::kBins; ++k) {
          const double expected = std::pow(0.3 * Dirichlet(hz - ToneBank::BinHz(k, kSyncHz), rateHz, n), 2);
          EXPECT_NEAR(sums.Energy(static_cast<std::size_t>(k)), expected, 1e-9 * n * n)
              << hz << " Hz in bin " << k << ", " << n << " outputs at " << rateHz;
        }
      }
    }
}

TEST(ToneBank, TellsTheSyncToneFromThePictureTonesOverTwoMilliseconds) {
  const double rateHz = 11025;
  const int n = 22;  // 2 ms
  const ToneBank bank(rateHz, kSyncHz);
  EXPECT_GT(Measure(bank, kSyncHz, rateHz, n).SyncRatio(), 3.0);
  // A black tone alone: its energy in the sync bin a quarter of its own.
  EXPECT_NEAR(Measure(bank, 1500, rateHz, n).SyncRatio(), 0.25, 0.03);
  for (const double hz : {1700.0, 1900.0, 2300.0}) EXPECT_LT(Measure(bank, hz, rateHz, n).SyncRatio(), 0.1) << hz;
  // No signal at all: no picture tone to compare with.
  EXPECT_GT(bank.Start().SyncRatio(), 1e6);
}

}  // namespace
}  // namespace quavel::test
