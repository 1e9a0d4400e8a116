// Finding where pictures start in a track of frequency readings, one reading
// every 512 us (the interface clock's period):
//
//   SSTV mode header   300 ms 1900 Hz leader, 10 ms 1200 Hz break, 300 ms
//                      1900 Hz leader, then ten 30 ms bits: start (1200 Hz),
//                      seven data bits least significant first (1100 Hz a
//                      one, 1300 Hz a zero), even parity, stop (1200 Hz)
//   fax start signal   light and dark alternating, 4 + 4 periods a cycle: 61
//                      light-to-dark changes in a window of 488 periods (the
//                      engine's own detector takes 59..63), and most levels
//                      the opposite of 4 readings before and the same as 8
//                      before (which noise is only half the time)
//
// Each bit is judged by the mean frequency over its middle, so noise averages
// out over 30 ms; a header counts only when every bit is within its tolerance
// and the parity holds. A sender up to 150 Hz off tune is heard: the start
// and stop bits tell the offset, and the other tones are judged moved by it. The leaders are not required (the
// program's own transmitter sends none); where they are heard they mark the header's start. Of the readings at which a
// header fits, the best-fitting one places it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/device_time.h"

namespace quavel::monitor {

// The detector is fed one reading a clock period.
inline constexpr double kReadingSeconds = static_cast<double>(kClockPeriod.Nanoseconds()) / 1e9;

struct HeaderHeard {
  int visCode = 0;
  double stopBitEnd = 0;   // reading index (fractional) where the stop bit ends
  double headerStart = 0;  // where the leader began (the start bit, without one)
  bool leader = false;     // the leader was heard
};

struct FaxStartHeard {
  std::int64_t windowStart = 0;  // reading index of the first window of start signal
};

class HeaderDetector {
 public:
  // One reading: frequency in Hz and in-band amplitude (of full scale);
  // `present` false where the input is below the silence level. Returns what
  // the readings so far complete.
  struct Result {
    std::optional<HeaderHeard> header;
    std::optional<FaxStartHeard> fax;
  };
  Result Feed(double frequencyHz, bool present);
  std::int64_t Readings() const { return count_; }

 private:
  static constexpr int kRing = 4096;          // 2.1 s of readings
  double Mean(double from, double to) const;  // over reading indices [from, to)
  struct Fit {
    int code;
    double score;  // summed distance of the stretches from their tones, Hz
    bool leader;
  };
  std::optional<Fit> FitHeaderEndingAt(std::int64_t k) const;

  std::array<double, kRing> cumulative_{};    // sum of readings [0, i) at i mod kRing
  std::array<std::uint8_t, kRing> falls_{};   // 1 where light turned dark
  std::array<std::uint8_t, kRing> lights_{};  // 1 where light
  std::array<std::uint8_t, kRing> square_{};  // 1 where the level follows the start signal's square wave
  std::int64_t count_ = 0;
  double sum_ = 0;
  bool lastLight_ = false;
  int fallsInWindow_ = 0;
  int squareInWindow_ = 0;
  int faxRun_ = 0;
  int faxQuiet_ = 0;
  bool faxHeard_ = false;  // this start signal has been reported
  // The best header fit found so far and the readings left to look for better.
  std::optional<HeaderHeard> candidate_;
  double candidateScore_ = 0;
  int candidateWait_ = 0;
  double firstEquallyGood_ = 0, lastEquallyGood_ = 0;
};

}  // namespace quavel::monitor
