// The line timing of the sync pulses a converter has read. When the ends of
// the recent pulses keep to one line period, the end of the next pulse can
// be predicted, so that a pulse a deep fade hides altogether can still be
// read at its place: a receiver that misses one pulse loses a whole line,
// and every later line lands one row off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quavel {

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

}  // namespace quavel
