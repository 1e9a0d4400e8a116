#include "platform/dsp/click_blanker.h"

#include <algorithm>
#include <cmath>

namespace quavel {

ClickBlanker::ClickBlanker(double rateHz)
    : ahead_(static_cast<int>(std::ceil(kClickLongestS * rateHz))),
      shortest_(static_cast<int>(std::ceil(kClickShortestS * rateHz))),
      follow_(1.0 / (kClickLevelS * rateHz)),
      followSlow_(1.0 / (kClickSlowLevelS * rateHz)) {}

namespace {

double Level(ComplexSample z) { return 2.0 * std::hypot(static_cast<double>(z.re), static_cast<double>(z.im)); }

// How steady the tone of outputs [0, n) is: their products kCoherenceLag
// apart, summed, against the sum of their magnitudes (1 for a tone; low for
// the white noise of a click).
double Coherence(std::span<const ComplexSample> z, std::size_t n) {
  double re = 0, im = 0, magnitude = 0;
  for (std::size_t k = kClickCoherenceLag; k < n; ++k) {
    const ComplexSample a = z[k], b = z[k - kClickCoherenceLag];
    const double pr = static_cast<double>(a.re) * b.re + static_cast<double>(a.im) * b.im;
    const double pi = static_cast<double>(a.im) * b.re - static_cast<double>(a.re) * b.im;
    re += pr, im += pi, magnitude += std::hypot(pr, pi);
  }
  return magnitude > 0 ? std::hypot(re, im) / magnitude : 1.0;
}

}  // namespace

bool ClickBlanker::Blank(std::span<const ComplexSample> window) {
  const double level = Level(window[0]);
  if (restarted_) {  // the levels start from the highest of the first ones seen
    recent_ = slow_ = 0;
    for (const ComplexSample z : window) recent_ = slow_ = std::max(recent_, Level(z));
    restarted_ = false;
    highBefore_ = 0;
  }
  // Against the level over the last fraction of a second as well: in a fade
  // the two paths' beats rise far over the faded level, not over that.
  const double reference = std::max(recent_, slow_);
  const double limit = kClickRatio * reference;
  bool click = false;
  if (reference >= kClickLowestLevel && level > limit) {
    if (highBefore_ == 0) {
      // A burst begins: the outputs over the limit from here; it must end
      // within the look ahead, the level come back to where it was (a signal
      // starting out of noise stays above it), and it must be noise, not a
      // tone (two paths' tones adding up as the tone changes).
      std::size_t high = 1;
      while (high < window.size() && Level(window[high]) > limit) ++high;
      bool back = false;
      for (std::size_t k = high; k < window.size() && !back; ++k) back = Level(window[k]) <= kClickBackRatio * reference;
      const auto burst = static_cast<int>(high);
      burstIsClick_ = back && burst >= shortest_ && burst <= ahead_ && Coherence(window, high) < kClickCoherence;
    }
    click = burstIsClick_;
    ++highBefore_;
  } else {
    highBefore_ = 0;
  }
  if (!click) recent_ += follow_ * (level - recent_), slow_ += followSlow_ * (level - slow_);
  return click;
}

}  // namespace quavel
