// The in-band signal-to-noise power ratio from the moments of the band-pass
// output's envelope power P = |z|^2: a steady envelope S plus complex
// Gaussian noise N has M2 = E[P] = S + N and M4 = E[P^2] = S^2 + 4 S N + 2 N^2,
// so S = sqrt(2 M2^2 - M4). The signal's own frequency changes leave its
// envelope steady, so the picture's tones do not read as noise.
#pragma once

#include <algorithm>
#include <cmath>

namespace quavel {

// m2, m4: the mean of the envelope power and of its square.
inline double EnvelopeSnr(double m2, double m4) {
  const double signal = std::sqrt(std::max(0.0, 2 * m2 * m2 - m4));
  const double noise = m2 - signal;
  return noise > 0 ? signal / noise : 1e9;
}

// A ceiling on the SNR, above which its readers tell no values apart, and
// how a window's sums clear it by far more than rounding could move them:
// a window of n outputs with power sums s2, s4 reads at least the ceiling
// where clear * s2^2 >= n * s4 (2 m2^2 - m4 >= c^2 m2^2 with c = ceiling /
// (1 + ceiling), and a margin of 1e-6).
struct SnrCeiling {
  double snr = 0, clear = 0;
  explicit SnrCeiling(double ceiling) : snr(ceiling) {
    const double c = ceiling / (1 + ceiling);
    clear = std::isfinite(ceiling) ? 2 - c * c * (1 + 1e-6) : -HUGE_VAL;  // none: never clear
  }
};

// min(EnvelopeSnr(s2 / n, s4 / n), ceiling), without a square root or a
// division where the window clears the ceiling (a clean signal's windows).
inline double EnvelopeSnrUpTo(double s2, double s4, double n, const SnrCeiling& ceiling) {
  if (ceiling.clear * s2 * s2 >= n * s4) return ceiling.snr;
  return std::min(EnvelopeSnr(s2 / n, s4 / n), ceiling.snr);
}

// Running sums of the envelope power and its square, so any window's moments
// are two differences.
struct EnvelopeMoments {
  double power2 = 0, power4 = 0;

  EnvelopeMoments After(double power) const { return {power2 + power, power4 + power * power}; }
};

}  // namespace quavel
