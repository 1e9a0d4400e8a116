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
// The ten bits are judged as one decision: of the 128 codes, each with its
// even parity, the likeliest is the one whose tones lie nearest the bits',
// summed over all ten. First by the mean frequency over each bit's middle,
// so noise averages out over 30 ms: every bit within its tolerance of the
// code's tone, save one that reads half-way (which the parity then decides).
// Where a fade leaves a bit's mean to the noise, by votes: the readings of
// each bit near each of the three tones, for offsets in 25 Hz steps; the
// code with the most readings near its tones, when enough of them are (a
// bit read clearly the other way refuses it). A sender up to 150 Hz off
// tune is heard: the start and stop bits (or the best offset) tell the
// offset, and the other tones are judged moved by it. A code the program
// knows (a mode row or a colour mode) is taken over an unknown one that fits
// hardly better; an unknown code is taken from a clean header, or where the
// same code was heard shortly before, not from one noisy reading. The
// leaders are not required (the program's own transmitter sends none);
// where they are heard they mark the header's start. Of the readings at
// which a header fits, the best-fitting one places it.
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

  static constexpr int kBins = 24;  // the votes' bins: 25 Hz from 900 Hz, every tone at every offset

 private:
  static constexpr int kRing = 4096;          // 2.1 s of readings
  static constexpr int kVoteRing = 1024;      // more than a header's ten bits
  double Mean(double from, double to) const;  // over reading indices [from, to)
  struct Fit {
    int code;
    double score;  // summed distance of the stretches from their tones, Hz (votes: above any)
    bool leader;
    bool clean;  // every bit near its tone, none decided by the parity
  };
  std::optional<Fit> FitHeaderEndingAt(std::int64_t k) const;
  std::optional<Fit> VoteHeaderEndingAt(std::int64_t k) const;
  bool LeaderBefore(double startBit, double offset) const;
  std::array<int, kBins> BinsIn(double from, double to) const;  // readings per bin over [from, to)
  bool Taken(const HeaderHeard& header, bool clean);
  std::optional<HeaderHeard> NextHeader();  // what the fits so far complete

  std::array<double, kRing> cumulative_{};    // sum of readings [0, i) at i mod kRing
  // Per offset, the readings near 1200 Hz of the kSyncSpan readings before i
  // (a little more than a bit's middle): what the start and stop bits need.
  static constexpr int kOffsets = 13, kSyncSpan = 52;
  std::array<std::int8_t, kVoteRing> binOf_{};                            // the reading's bin, -1 none
  std::array<std::array<std::uint8_t, kOffsets>, kVoteRing> nearSync_{};  // at i mod kVoteRing
  std::array<std::uint8_t, kOffsets> nearSyncNow_{};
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
  bool candidateClean_ = false;
  int votedCode_ = -1;  // the code the votes gave the candidate, if they did
  double nextHeaderFrom_ = 0;  // the earliest end of the next header
  int refusedCode_ = -1;       // an unknown code refused, and where
  std::int64_t refusedAt_ = 0;
  int candidateWait_ = 0;
  double firstEquallyGood_ = 0, lastEquallyGood_ = 0;
};

}  // namespace quavel::monitor
