// The line timing of the sync pulses a converter has read. When the ends of
// the recent pulses keep to one line period, the end of the next pulse can
// be predicted, so that a pulse a deep fade hides altogether can still be
// read at its place: a receiver that misses one pulse loses a whole line,
// and every later line lands one row off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/dsp/round_half_away.h"

namespace quavel {

// round(x / period), from a product with its inverse where that cannot
// round otherwise (the two differ by a few units in the last place), so
// exactly as the quotient rounds. The sum with 1.5 * 2^52 rounds to the
// nearest whole number, halves to even: a half goes to the quotient.
inline double WholePeriods(double x, double period, double inverse) {
  constexpr double kRounder = 0x1.8p52;
  const double q = x * inverse, whole = (q + kRounder) - kRounder;
  return std::abs(q) < 0x1p50 && std::abs(q - whole) < 0.5 - 1e-6 ? whole : RoundHalfAway(x / period);
}

class LinePulseTiming {
 public:
  // A pulse whose low readings lasted lengthNs ended at endNs.
  void NoteEnd(std::int64_t endNs, std::int64_t lengthNs);
  // The predicted end (ns) of the pulse nearest to tNs: only while at least
  // kConsistentEnds of the last kEnds ends fit one line period within
  // kToleranceNs and the latest end is at most kLockLines periods old.
  std::optional<std::int64_t> PredictedEnd(std::int64_t tNs) const;
  // The usual length of the pulses' low readings, at most kLongestPulseNs.
  std::int64_t PulseNs() const { return pulseNs_; }

  static constexpr int kEnds = 16;
  static constexpr int kConsistentEnds = 10;
  static constexpr std::int64_t kToleranceNs = 1'024'000;  // two clock periods
  static constexpr double kLockLines = 3.5;
  static constexpr std::int64_t kShortestLineNs = 20'000'000;
  static constexpr std::int64_t kLongestLineNs = 2'000'000'000;
  static constexpr std::int64_t kLongestPulseNs = 10'000'000;

 private:
  std::array<std::int64_t, kEnds> endsNs_{};
  std::array<std::int64_t, kEnds> lengthsNs_{};
  int count_ = 0;  // ends noted so far
  bool locked_ = false;
  double lineNs_ = 0, inverseLineNs_ = 0, anchorNs_ = 0;
  std::int64_t pulseNs_ = 0;
};

// Inline: the optional stays in registers (returned from a call, its flag
// is stored as a byte and read back as a word, a stall on every reading).
inline std::optional<std::int64_t> LinePulseTiming::PredictedEnd(std::int64_t tNs) const {
  if (!locked_) return std::nullopt;
  const double newest = static_cast<double>(endsNs_[static_cast<std::size_t>((count_ - 1) % kEnds)]);
  const double t = static_cast<double>(tNs);
  if (t - newest > kLockLines * lineNs_) return std::nullopt;
  return LlroundHalfAway(anchorNs_ + WholePeriods(t - anchorNs_, lineNs_, inverseLineNs_) * lineNs_);
}

}  // namespace quavel
