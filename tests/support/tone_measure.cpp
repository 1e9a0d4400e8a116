/*
 * Measures when and how strongly tones sound in a recording. ToneEdge works on crossing times such
 * as ZeroCrossings returns, while StrongestOf compares ToneLevel results over one stretch. Nothing
 * is kept between calls.
 */
#include "tests/support/tone_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quavel::test {

std::vector<double> ZeroCrossings(std::span<const float> samples, int rateHz) {
  std::vector<double> crossings;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    const double a = samples[n - 1], b = samples[n];
    // Zero counts as not positive, so a and b differ whenever this divides. With a = 0.25 and b =
    // -0.75 the crossing lies a quarter sample past n - 1.
    if ((a > 0) != (b > 0)) crossings.push_back((static_cast<double>(n - 1) + a / (a - b)) / rateHz);
  }
  return crossings;
}

double ToneEdge(std::span<const double> crossings, double nearSeconds, double beforeHz, double afterHz,
                double guardSeconds, double fitSeconds) {
  // Crossing i stands at half a cycle i: a tone of f puts it at a + i / 2f.
  // Each side's a is the mean over its crossings; the phase lines meet at the edge.
  const auto first = std::lower_bound(crossings.begin(), crossings.end(), nearSeconds - guardSeconds - fitSeconds);
  double sumBefore = 0, sumAfter = 0;
  int nBefore = 0, nAfter = 0;
  for (auto it = first; it != crossings.end() && *it < nearSeconds + guardSeconds + fitSeconds; ++it) {
    // Crossings inside the guard stay out of the sums but still count here, so one lost or doubled
    // there shifts the later line by half a cycle.
    const double i = static_cast<double>(it - first);
    if (*it < nearSeconds - guardSeconds) {
      sumBefore += *it - i / (2 * beforeHz);
      ++nBefore;
    } else if (*it > nearSeconds + guardSeconds) {
      sumAfter += *it - i / (2 * afterHz);
      ++nAfter;
    }
  }
  if (nBefore == 0 || nAfter == 0) return std::numeric_limits<double>::quiet_NaN();
  const double a1 = sumBefore / nBefore, a2 = sumAfter / nAfter;
  // Solves 2 f1 (t - a1) = 2 f2 (t - a2) for t, so the frequencies must differ. 1000 Hz with a1 =
  // 0 and 2000 Hz with a2 = 0.5 give 1 s.
  return (beforeHz * a1 - afterHz * a2) / (beforeHz - afterHz);
}

double ToneLevel(std::span<const float> samples, int rateHz, double fromSeconds, double seconds, double hz) {
  const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(fromSeconds * rateHz)));
  const auto count = static_cast<std::size_t>(seconds * rateHz);
  double re = 0, im = 0;
  std::size_t used = 0;
  for (std::size_t n = from; n < from + count && n < samples.size(); ++n, ++used) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(n) / rateHz;
    re += samples[n] * std::cos(w);
    im += samples[n] * std::sin(w);
  }
  if (used == 0) return 0;
  return (re * re + im * im) / (static_cast<double>(used) * static_cast<double>(used));
}

double StrongestOf(std::span<const float> samples, int rateHz, double fromSeconds, double seconds,
                   std::span<const double> candidates) {
  // Starting below zero lets the first candidate win on silence; ties keep the earlier one, and an
  // empty list gives 0.
  double best = 0, bestLevel = -1;
  for (double hz : candidates) {
    const double level = ToneLevel(samples, rateHz, fromSeconds, seconds, hz);
    if (level > bestLevel) {
      bestLevel = level;
      best = hz;
    }
  }
  return best;
}

}  // namespace quavel::test
