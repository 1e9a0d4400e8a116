// Line timing of the sync pulses read (see line_pulse_timing.h). The line
// period is found as the one that fits most of the recent ends: every
// difference of two ends divided by the whole number of lines in it is a
// candidate, and the ends within kToleranceNs of its comb count for it.
#include "platform/dsp/line_pulse_timing.h"

#include <algorithm>
#include <cmath>

#include "platform/dsp/round_half_away.h"

namespace quavel {

namespace {


// The distance of x from the nearest multiple of period.
double Residual(double x, double period, double inverse) { return x - WholePeriods(x, period, inverse) * period; }

}  // namespace

void LinePulseTiming::NoteEnd(std::int64_t endNs, std::int64_t lengthNs) {
  endsNs_[static_cast<std::size_t>(count_ % kEnds)] = endNs;
  lengthsNs_[static_cast<std::size_t>(count_ % kEnds)] = lengthNs;
  ++count_;
  locked_ = false;
  if (count_ < kEnds) return;
  std::array<double, kEnds> ends{};
  for (int k = 0; k < kEnds; ++k)
    ends[static_cast<std::size_t>(k)] =
        static_cast<double>(endsNs_[static_cast<std::size_t>((count_ - kEnds + k) % kEnds)]);
  // The candidates: each difference of two ends over the whole number of
  // lines the usual interval between neighbouring ends puts in it. (A
  // fraction of the line period would fit the same ends, and more of them
  // when false pulses fall between the true ones.)
  std::array<double, kEnds - 1> gaps{};
  for (int k = 1; k < kEnds; ++k)
    gaps[static_cast<std::size_t>(k - 1)] = ends[static_cast<std::size_t>(k)] - ends[static_cast<std::size_t>(k - 1)];
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  const double usual = gaps[gaps.size() / 2];
  if (usual < static_cast<double>(kShortestLineNs) || usual > static_cast<double>(kLongestLineNs)) return;
  const double tolerance = static_cast<double>(kToleranceNs);
  const double newest = ends.back();
  std::array<double, kEnds> offsets{};  // from the newest end
  for (std::size_t k = 0; k < kEnds; ++k) offsets[k] = ends[k] - newest;
  int bestCount = 0;
  double bestError = 0, bestLine = 0;
  for (int i = 0; i < kEnds; ++i)
    for (int j = i + 1; j < kEnds; ++j) {
      const double span = ends[static_cast<std::size_t>(j)] - ends[static_cast<std::size_t>(i)];
      const double lines = RoundHalfAway(span / usual);
      if (lines < 1) continue;
      const double line = span / lines, inverse = 1 / line;
      int fit = 0;
      double error = 0;
      for (int k = 0; k < kEnds; ++k) {
        const double r = std::abs(Residual(offsets[static_cast<std::size_t>(k)], line, inverse));
        if (r <= tolerance) ++fit, error += r;
        // Left off once the rest cannot make it the best (the error only grows).
        const int most = fit + kEnds - 1 - k;
        if (most < bestCount || (most == bestCount && error >= bestError)) break;
      }
      if (fit > bestCount || (fit == bestCount && error < bestError))
        bestCount = fit, bestError = error, bestLine = line;
    }
  if (bestCount < kConsistentEnds) return;
  // The comb's phase: the fitting ends' mean offset from the newest end.
  double offset = 0;
  std::array<std::int64_t, kEnds> lengths{};
  std::size_t fitting = 0;
  for (int k = 0; k < kEnds; ++k) {
    const double r = Residual(ends[static_cast<std::size_t>(k)] - newest, bestLine, 1 / bestLine);
    if (std::abs(r) > tolerance) continue;
    offset += r;
    lengths[fitting++] = lengthsNs_[static_cast<std::size_t>((count_ - kEnds + k) % kEnds)];
  }
  const auto middle = lengths.begin() + static_cast<long>(fitting / 2);
  std::nth_element(lengths.begin(), middle, lengths.begin() + static_cast<long>(fitting));
  locked_ = true;
  lineNs_ = bestLine;
  inverseLineNs_ = 1 / bestLine;
  anchorNs_ = newest + offset / static_cast<double>(fitting);
  pulseNs_ = std::min(*middle, kLongestPulseNs);
}


}  // namespace quavel
