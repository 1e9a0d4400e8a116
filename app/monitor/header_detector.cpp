// The header and fax start detectors; see header_detector.h.
#include "app/monitor/header_detector.h"

#include <algorithm>
#include <cmath>

namespace quavel::monitor {

namespace {

constexpr double kBit = 0.030 / kReadingSeconds;  // readings a header bit
constexpr double kLeader = 0.300 / kReadingSeconds;
constexpr double kBreak = 0.010 / kReadingSeconds;
constexpr double kBitMargin = 0.002 / kReadingSeconds;  // left out at each end of a bit
constexpr double kLeaderMargin = 0.020 / kReadingSeconds;
constexpr double kSyncHz = 1200, kLeaderHz = 1900, kOneHz = 1100, kZeroHz = 1300;
constexpr double kToneTolerance = 70;   // Hz from the tone, for the mean of a stretch
constexpr double kMostOffTuneHz = 150;  // how far off tune a sender may be heard
constexpr double kBitClearance = 35;    // a data bit's mean at least this far from 1200 Hz
// Readings a header must fit better within once first found.
constexpr int kLookForBetter = 40;
// Fits this close (Hz, summed) to the best count as equally good: the header
// is placed in the middle of them.
constexpr double kEquallyGood = 1.0;
// Where a reading that is no signal lies: far from every tone.
constexpr double kAbsentHz = 0;
constexpr double kLowestHz = 800, kHighestHz = 2600;

// Fax: the start signal's grey level 5 and up is light (1500 + 5 * 800 / 15 Hz).
constexpr double kLightHz = 1500 + 5 * 800.0 / 15;
constexpr int kFaxWindow = 488;
constexpr int kFewestFalls = 59, kMostFalls = 63;
constexpr int kFaxRunReadings = 200;     // windows in a row within the range
constexpr double kFaxSquareShare = 0.7;  // readings of a window that follow the square wave
// After a start signal, readings out of the range before another one counts.
constexpr int kFaxQuietReadings = 2000;

}  // namespace

double HeaderDetector::Mean(double from, double to) const {
  const auto a = static_cast<std::int64_t>(std::ceil(from));
  const auto b = static_cast<std::int64_t>(std::ceil(to));
  if (b <= a) return kAbsentHz;
  return (cumulative_[static_cast<std::size_t>(b % kRing)] - cumulative_[static_cast<std::size_t>(a % kRing)]) /
         static_cast<double>(b - a);
}

std::optional<HeaderDetector::Fit> HeaderDetector::FitHeaderEndingAt(std::int64_t k) const {
  const double end = static_cast<double>(k);
  const double startBit = end - 10 * kBit;
  if (startBit < 0 || startBit < static_cast<double>(count_ - kRing + 2)) return std::nullopt;
  double score = 0;
  auto near = [&](double mean, double tone) {
    const double off = std::abs(mean - tone);
    score += off;
    return off <= kToneTolerance;
  };
  auto bitMean = [&](int bit) {
    const double from = startBit + bit * kBit;
    return Mean(from + kBitMargin, from + kBit - kBitMargin);
  };
  // A receiver off tune moves every tone alike: the start and stop bits
  // (both 1200 Hz) tell by how much, and every stretch is judged against its
  // tone moved by that.
  const double startMean = bitMean(0), stopMean = bitMean(9);
  const double offset = (startMean + stopMean) / 2 - kSyncHz;
  if (std::abs(offset) > kMostOffTuneHz || std::abs(startMean - stopMean) > kToneTolerance) return std::nullopt;
  const double sync = kSyncHz + offset;
  if (!near(stopMean, sync) || !near(startMean, sync)) return std::nullopt;
  int code = 0, ones = 0;
  for (int bit = 1; bit <= 8; ++bit) {
    const double mean = bitMean(bit);
    if (std::abs(mean - sync) < kBitClearance) return std::nullopt;
    const bool one = mean < sync;
    if (!near(mean, (one ? kOneHz : kZeroHz) + offset)) return std::nullopt;
    if (one) {
      ++ones;
      if (bit <= 7) code |= 1 << (bit - 1);
    }
  }
  if (ones % 2 != 0) return std::nullopt;
  // The leader, where the sender gives one (the program's own transmitter
  // starts with the start bit): it marks where the header began.
  bool leader = false;
  if (startBit - kLeader >= 0 && startBit - kLeader >= static_cast<double>(count_ - kRing + 2))
    leader = std::abs(Mean(startBit - kLeader + kLeaderMargin, startBit - kLeaderMargin) - kLeaderHz - offset) <=
             kToneTolerance;
  return Fit{code, score, leader};
}

HeaderDetector::Result HeaderDetector::Feed(double frequencyHz, bool present) {
  const double f = present ? std::clamp(frequencyHz, kLowestHz, kHighestHz) : kAbsentHz;
  const std::size_t slot = static_cast<std::size_t>(count_ % kRing);
  // Fax: light-to-dark changes over the last kFaxWindow readings.
  const bool light = present && f >= kLightHz;
  const std::uint8_t fall = lastLight_ && !light ? 1 : 0;
  lastLight_ = light;
  if (count_ >= kFaxWindow) fallsInWindow_ -= falls_[static_cast<std::size_t>((count_ - kFaxWindow) % kRing)];
  falls_[slot] = fall;
  fallsInWindow_ += fall;
  // The start signal's square wave: each level the opposite of 4 readings
  // before and the same as 8 before (noise agrees half the time).
  lights_[slot] = light ? 1 : 0;
  auto lightAt = [&](std::int64_t back) { return lights_[static_cast<std::size_t>((count_ - back) % kRing)]; };
  const std::uint8_t squared = count_ >= 8 && lightAt(4) != lights_[slot] && lightAt(8) == lights_[slot] ? 1 : 0;
  if (count_ >= kFaxWindow) squareInWindow_ -= square_[static_cast<std::size_t>((count_ - kFaxWindow) % kRing)];
  square_[slot] = squared;
  squareInWindow_ += squared;
  sum_ += f;
  ++count_;
  cumulative_[static_cast<std::size_t>(count_ % kRing)] = sum_;

  Result result;
  const bool inRange = count_ >= kFaxWindow && fallsInWindow_ >= kFewestFalls && fallsInWindow_ <= kMostFalls &&
                       squareInWindow_ >= kFaxSquareShare * kFaxWindow;
  faxRun_ = inRange ? faxRun_ + 1 : 0;
  faxQuiet_ = inRange ? 0 : faxQuiet_ + 1;
  if (faxRun_ == kFaxRunReadings && faxHeard_) faxHeard_ = faxQuiet_ < kFaxQuietReadings;
  if (faxRun_ == kFaxRunReadings && !faxHeard_) {
    faxHeard_ = true;
    result.fax = FaxStartHeard{count_ - kFaxWindow - kFaxRunReadings + 1};
    candidate_.reset();
    return result;
  }

  if (const auto fit = FitHeaderEndingAt(count_)) {
    const double stopEnd = static_cast<double>(count_);
    if (!candidate_ || fit->score < candidateScore_ - kEquallyGood) {
      candidate_ = HeaderHeard{fit->code, stopEnd, stopEnd - 10 * kBit - (fit->leader ? 2 * kLeader + kBreak : 0),
                               fit->leader};
      candidateScore_ = fit->score;
      firstEquallyGood_ = lastEquallyGood_ = stopEnd;
    } else if (fit->code == candidate_->visCode && fit->score <= candidateScore_ + kEquallyGood) {
      lastEquallyGood_ = stopEnd;
    }
    if (candidateWait_ == 0) candidateWait_ = kLookForBetter;
  }
  if (candidate_ && --candidateWait_ <= 0) {
    const double shift = (lastEquallyGood_ - firstEquallyGood_) / 2;
    candidate_->stopBitEnd += shift;
    candidate_->headerStart += shift;
    result.header = candidate_;
    candidate_.reset();
    candidateWait_ = 0;
  }
  return result;
}

}  // namespace quavel::monitor
