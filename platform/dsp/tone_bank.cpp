/*
 * Correlates a window with one turning phasor per bin; outputs must come in order, and each window
 * needs fresh sums.
 */
#include "platform/dsp/tone_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quavel {

ToneBank::ToneBank(double decimatedRateHz, double syncToneHz) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  for (int k = 0; k < kBins; ++k) {
    const double hz = BinHz(k, syncToneHz);
    cos_[static_cast<std::size_t>(k)] = std::cos(kTwoPi * hz / decimatedRateHz);
    // Negative, so the phasor turns against the tone and a matching one adds up in phase.
    sin_[static_cast<std::size_t>(k)] = -std::sin(kTwoPi * hz / decimatedRateHz);
  }
}

// Holds a pointer, so the bank must outlive its sums.
ToneBank::Sums::Sums(const ToneBank& bank) : bank_(&bank) { rotRe_.fill(1.0); }

void ToneBank::Sums::Add(double zr, double zi) {
  for (std::size_t k = 0; k < kBins; ++k) {
    re_[k] += zr * rotRe_[k] - zi * rotIm_[k];
    im_[k] += zr * rotIm_[k] + zi * rotRe_[k];
    // Kept aside because the next line still needs the old rotRe_.
    const double r = rotRe_[k] * bank_->cos_[k] - rotIm_[k] * bank_->sin_[k];
    rotIm_[k] = rotRe_[k] * bank_->sin_[k] + rotIm_[k] * bank_->cos_[k];
    rotRe_[k] = r;
  }
}

double ToneBank::Sums::SyncRatio() const {
  const double sync = Energy(0);
  double picture = 0;
  for (std::size_t k = 1; k < kBins; ++k) picture = std::max(picture, Energy(k));
  // An empty or all-zero window also gives 1e9, as if sync dominated.
  return picture > 0 ? sync / picture : 1e9;
}

}  // namespace quavel
