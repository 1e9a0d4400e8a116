// Rounding to the nearest whole number, halves away from zero: the same
// results as std::round and std::llround, worked out inline (the library's
// calls cost more than the rest of a line timing's sums).
#pragma once

#include <cmath>
#include <cstdint>

namespace quavel {

inline double RoundHalfAway(double x) {
  if (!(std::fabs(x) < 0x1p52)) return x;  // whole already (or not a number)
  const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
  const double fraction = x - whole;  // exact
  const double rounded = fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
  return std::copysign(rounded, x);
}

// |x| below 2^62.
inline std::int64_t LlroundHalfAway(double x) { return static_cast<std::int64_t>(RoundHalfAway(x)); }

}  // namespace quavel
