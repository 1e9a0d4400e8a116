// Test-side measurements on audio samples, independent of how they were
// made: zero crossings, a tone edge between two known frequencies, the power
// of a frequency over a stretch (Goertzel).
#pragma once

#include <span>
#include <vector>

namespace quavel::test {

// The times (s) where the signal crosses zero, linearly interpolated between
// the samples around each crossing.
std::vector<double> ZeroCrossings(std::span<const float> samples, int rateHz);

// Where a tone of `beforeHz` turns into one of `afterHz`, near `nearSeconds`:
// the crossings `fitSeconds` before and after it (leaving `guardSeconds` on
// each side) fix the phase line of each tone, and the edge is where the two
// lines meet. Sub-sample; NaN when either side has no crossing.
double ToneEdge(std::span<const double> crossings, double nearSeconds, double beforeHz, double afterHz,
                double guardSeconds, double fitSeconds);

// The power of `hz` in samples [from, from + count), normalised so a tone of
// amplitude a gives about a^2 / 4.
double ToneLevel(std::span<const float> samples, int rateHz, double fromSeconds, double seconds, double hz);

// Which of `candidates` is strongest over the stretch.
double StrongestOf(std::span<const float> samples, int rateHz, double fromSeconds, double seconds,
                   std::span<const double> candidates);

}  // namespace quavel::test
