// The header and fax start detectors; see header_detector.h.
#include "app/monitor/header_detector.h"

#include <algorithm>
#include <cmath>

#include "colour/colour_modes.h"
#include "engine/mode_table.h"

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
constexpr double kBitClearance = 35;    // a data bit's mean nearer 1200 Hz than this: half-way, the parity decides
constexpr double kHalfWayHz = 60;       // the one bit off its tone must read within this of 1200 Hz
constexpr double kCleanHz = 35;         // every stretch this near its tone: a clean header
constexpr double kPreferKnownHz = 100;  // a known code this near the best fit (summed) is taken for it
// The code of a header read clearly whose parity is broken.
constexpr int kBrokenCode = -1;
// Readings a header must fit better within once first found.
constexpr int kLookForBetter = 40;
// Fits this close (Hz, summed) to the best count as equally good: the header
// is placed in the middle of them.
constexpr double kEquallyGood = 1.0;
// Where a reading that is no signal lies: far from every tone.
constexpr double kAbsentHz = 0;
constexpr double kLowestHz = 800, kHighestHz = 2600;

// Votes: bins of 25 Hz from 900 Hz; a tone's readings lie within 50 Hz of it
// (four bins), for offsets from -150 Hz in steps of one bin.
constexpr double kBinLowHz = 900, kBinHz = 25;
constexpr double kVoteShare = 0.35;      // of a header's readings near its code's tones, at least
constexpr double kVoteLeast = 0.10;      // of the start bit's and of the stop bit's, at least
constexpr double kVoteEnds = 0.25;       // of the two together
constexpr double kVoteContrary = 0.25;   // a bit with this share more near the other tone refuses the code
constexpr double kVoteLead = 0.3;        // the data bits' readings near their tones less those near the others', at least
                                         // this share (bits read across two tones lead by none)
constexpr double kPreferKnownVotes = 0.3;  // a known code within this share of a bit's readings is taken
constexpr double kVoteScoreBase = 1000;  // a vote fit's score lies above any fit by the means
// An unknown code heard again within this many readings is taken (a minute).
constexpr std::int64_t kAgreeReadings = static_cast<std::int64_t>(60 / kReadingSeconds);

// Fax: the start signal's grey level 5 and up is light (1500 + 5 * 800 / 15 Hz).
constexpr double kLightHz = 1500 + 5 * 800.0 / 15;
constexpr int kFaxWindow = 488;
constexpr int kFewestFalls = 59, kMostFalls = 63;
constexpr int kFaxRunReadings = 200;     // windows in a row within the range
constexpr double kFaxSquareShare = 0.7;  // readings of a window that follow the square wave
// After a start signal, readings out of the range before another one counts.
constexpr int kFaxQuietReadings = 2000;

// The codes the program knows: a mode row's or a colour mode's.
// Worked out at start-up: a sanitizer build cannot compare the rows' addresses while compiling.
const std::array<bool, 128> kKnownCodes = [] {
  std::array<bool, 128> known{};
  for (int code = 0; code < 128; ++code)
    known[static_cast<std::size_t>(code)] = quavel::ModeOfVis(code) != nullptr || colour::ColourModeOfVis(code) != nullptr;
  return known;
}();

// The eight bits a code is sent with: seven data bits, least significant
// first, then the even parity; true where the bit is a one (1100 Hz).
constexpr std::array<bool, 8> WordOf(int code) {
  std::array<bool, 8> word{};
  int ones = 0;
  for (std::size_t bit = 0; bit < 7; ++bit) ones += (word[bit] = ((code >> bit) & 1) != 0);
  word[7] = ones % 2 != 0;
  return word;
}

// Each bit's readings per bin, summed over the bins (prefix[i]: the bins
// below i), and its readings in all.
struct BitVotes {
  std::array<std::array<int, HeaderDetector::kBins + 1>, 10> prefix{};
  std::array<double, 10> readings{};
  // The bit's readings near the tone that lies `tone` (0: 1100, 1: 1200, 2:
  // 1300 Hz) at an offset.
  int Near(std::size_t bit, int offset, int tone) const {
    const auto low = static_cast<std::size_t>(offset + 4 * tone);
    return prefix[bit][low + 4] - prefix[bit][low];
  }
};

struct VotedCode {
  int code = -1, offset = 0;
  double votes = -1;
};

// Every code at an offset, by its readings near its tones over the ten bits:
// the best so far, and the best known one, as they improve. A bit read
// clearly the other way refuses a code, and so does a lead of the code's
// readings over the other tones' that is too small.
void VoteCodes(const BitVotes& v, int offset, VotedCode& best, VotedCode& bestKnown) {
  const int ends = v.Near(0, offset, 1) + v.Near(9, offset, 1);
  for (int code = 0; code < 128; ++code) {
    const std::array<bool, 8> word = WordOf(code);
    double votes = ends, lead = 0, data = 0;
    bool refused = false;
    for (std::size_t bit = 0; bit < 8 && !refused; ++bit) {
      const int mine = v.Near(bit + 1, offset, word[bit] ? 0 : 2), other = v.Near(bit + 1, offset, word[bit] ? 2 : 0);
      votes += mine;
      lead += mine - other;
      data += v.readings[bit + 1];
      refused = other - mine > kVoteContrary * v.readings[bit + 1];
    }
    if (refused || lead < kVoteLead * data) continue;
    if (votes > best.votes) best = {code, offset, votes};
    if (kKnownCodes[static_cast<std::size_t>(code)] && votes > bestKnown.votes) bestKnown = {code, offset, votes};
  }
}

// ceil(x) for x >= 0, without the library's call.
std::int64_t CeilIndex(double x) {
  const auto whole = static_cast<std::int64_t>(x);
  return static_cast<double>(whole) < x ? whole + 1 : whole;
}

}  // namespace

double HeaderDetector::Mean(double from, double to) const {
  const auto a = static_cast<std::int64_t>(std::ceil(from));
  const auto b = static_cast<std::int64_t>(std::ceil(to));
  if (b <= a) return kAbsentHz;
  return (cumulative_[static_cast<std::size_t>(b % kRing)] - cumulative_[static_cast<std::size_t>(a % kRing)]) /
         static_cast<double>(b - a);
}

std::array<int, HeaderDetector::kBins> HeaderDetector::BinsIn(double from, double to) const {
  std::array<int, kBins> bins{};
  for (std::int64_t i = CeilIndex(from); i < CeilIndex(to); ++i) {
    const int bin = binOf_[static_cast<std::size_t>(i % kVoteRing)];
    if (bin >= 0) ++bins[static_cast<std::size_t>(bin)];
  }
  return bins;
}

bool HeaderDetector::LeaderBefore(double startBit, double offset) const {
  // The leader, where the sender gives one (the program's own transmitter
  // starts with the start bit): it marks where the header began.
  if (startBit - kLeader < 0 || startBit - kLeader < static_cast<double>(count_ - kRing + 2)) return false;
  return std::abs(Mean(startBit - kLeader + kLeaderMargin, startBit - kLeaderMargin) - kLeaderHz - offset) <=
         kToneTolerance;
}

std::optional<HeaderDetector::Fit> HeaderDetector::FitHeaderEndingAt(std::int64_t k) const {
  const double end = static_cast<double>(k);
  const double startBit = end - 10 * kBit;
  if (startBit < 0 || startBit < static_cast<double>(count_ - kRing + 2)) return std::nullopt;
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
  const double ends = std::abs(startMean - sync) + std::abs(stopMean - sync);
  if (std::abs(startMean - sync) > kToneTolerance || std::abs(stopMean - sync) > kToneTolerance) return std::nullopt;
  std::array<double, 8> means{};
  for (std::size_t bit = 0; bit < 8; ++bit) means[bit] = bitMean(static_cast<int>(bit) + 1);
  // How a code's eight bits fit: their summed distance from its tones, and
  // whether it is taken (each bit within the tolerance, save one half-way).
  struct CodeFit {
    double distance = 0;
    bool fits = false, clean = false;
  };
  auto fitOf = [&](int code) {
    const std::array<bool, 8> word = WordOf(code);
    CodeFit fit;
    int offTone = 0;
    bool allClean = true;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const double off = std::abs(means[bit] - (word[bit] ? kOneHz : kZeroHz) - offset);
      const bool halfWay = std::abs(means[bit] - sync) < kBitClearance;
      fit.distance += off;
      allClean = allClean && off <= kCleanHz && !halfWay;
      if (off > kToneTolerance || halfWay) {
        ++offTone;
        if (std::abs(means[bit] - sync) >= kHalfWayHz) return fit;  // clearly another tone: not this code
      }
    }
    fit.fits = offTone <= 1;
    fit.clean = allClean;
    return fit;
  };
  int best = -1, bestKnown = -1;
  CodeFit bestFit, knownFit;
  for (int code = 0; code < 128; ++code) {
    const CodeFit fit = fitOf(code);
    if (!fit.fits) continue;
    if (best < 0 || fit.distance < bestFit.distance) best = code, bestFit = fit;
    if (kKnownCodes[static_cast<std::size_t>(code)] && (bestKnown < 0 || fit.distance < knownFit.distance))
      bestKnown = code, knownFit = fit;
  }
  if (best < 0) {
    // Every bit read clearly, but the parity broken: a header that refuses
    // any code (the votes would read it a bit off its place).
    bool clear = ends <= 2 * kCleanHz;
    for (const double mean : means)
      clear = clear && std::min(std::abs(mean - kOneHz - offset), std::abs(mean - kZeroHz - offset)) <= kCleanHz;
    if (clear) return Fit{kBrokenCode, 0, false, false};
    return std::nullopt;
  }
  if (bestKnown >= 0 && knownFit.distance <= bestFit.distance + kPreferKnownHz) best = bestKnown, bestFit = knownFit;
  return Fit{best, ends + bestFit.distance, LeaderBefore(startBit, offset), bestFit.clean && ends <= 2 * kCleanHz};
}

std::optional<HeaderDetector::Fit> HeaderDetector::VoteHeaderEndingAt(std::int64_t k) const {
  const double startBit = static_cast<double>(k) - 10 * kBit;
  if (startBit < 0 || startBit < static_cast<double>(count_ - kVoteRing + 2)) return std::nullopt;
  BitVotes v;
  auto count = [&](std::size_t bit) {
    const double from = startBit + static_cast<double>(bit) * kBit + kBitMargin;
    const double to = from + kBit - 2 * kBitMargin;
    v.readings[bit] = static_cast<double>(CeilIndex(to) - CeilIndex(from));
    const std::array<int, kBins> bins = BinsIn(from, to);
    for (std::size_t i = 0; i < kBins; ++i) v.prefix[bit][i + 1] = v.prefix[bit][i] + bins[i];
  };
  // The start and stop bits first: at no offset near enough 1200 Hz, no
  // header (the common case, and all that noise costs). The counts kept
  // over the readings before each bit's end span its middle and a little
  // more, so they pass wherever the bit's own would.
  const auto endOf = [&](int bit) {
    return static_cast<std::size_t>(CeilIndex(startBit + (bit + 1) * kBit - kBitMargin) % kVoteRing);
  };
  const double middle = std::ceil(kBit - 2 * kBitMargin) - 1;  // a bit's middle, in readings, at least
  bool maybe = false;
  for (std::size_t offset = 0; offset < kOffsets; ++offset) {
    const int start = nearSync_[endOf(0)][offset], stop = nearSync_[endOf(9)][offset];
    maybe = maybe || (start >= kVoteLeast * middle && stop >= kVoteLeast * middle &&
                      start + stop >= kVoteEnds * 2 * middle);
  }
  if (!maybe) return std::nullopt;
  count(0);
  count(9);
  auto endsFit = [&](int offset) {
    const int start = v.Near(0, offset, 1), stop = v.Near(9, offset, 1);
    return start >= kVoteLeast * v.readings[0] && stop >= kVoteLeast * v.readings[9] &&
           start + stop >= kVoteEnds * (v.readings[0] + v.readings[9]);
  };
  bool any = false;
  for (int offset = 0; offset < kOffsets && !any; ++offset) any = endsFit(offset);
  if (!any) return std::nullopt;
  for (std::size_t bit = 1; bit < 9; ++bit) count(bit);
  double all = 0;
  int inBins = 0;
  for (std::size_t bit = 0; bit < 10; ++bit) all += v.readings[bit], inBins += v.prefix[bit][kBins];
  if (inBins < kVoteShare * all) return std::nullopt;
  VotedCode best, bestKnown;
  for (int offset = 0; offset < kOffsets; ++offset)
    if (endsFit(offset)) VoteCodes(v, offset, best, bestKnown);
  if (best.code < 0 || best.votes < kVoteShare * all) return std::nullopt;
  if (bestKnown.code >= 0 && bestKnown.votes >= best.votes - kPreferKnownVotes * all / 10) best = bestKnown;
  const double offsetHz = -kMostOffTuneHz + kBinHz * best.offset;
  return Fit{best.code, kVoteScoreBase * (2 - best.votes / all), LeaderBefore(startBit, offsetHz), false};
}

bool HeaderDetector::Taken(const HeaderHeard& header, bool clean) {
  if (kKnownCodes[static_cast<std::size_t>(header.visCode)] || clean) return true;
  // An unknown code from a noisy reading: only when heard again.
  if (refusedCode_ == header.visCode && count_ - refusedAt_ <= kAgreeReadings) {
    refusedCode_ = -1;
    return true;
  }
  refusedCode_ = header.visCode;
  refusedAt_ = count_;
  return false;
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
  // The reading's bin, for the votes (none outside 900..1500 Hz).
  const int bin = f >= kBinLowHz && f < kBinLowHz + kBins * kBinHz ? static_cast<int>((f - kBinLowHz) / kBinHz) : -1;
  // The offsets at which a bin lies within 50 Hz of 1200 Hz: bins offset + 4 .. offset + 7.
  auto nearSync = [&](int b, int step) {
    for (int offset = std::max(0, b - 7); b >= 0 && offset <= std::min(kOffsets - 1, b - 4); ++offset)
      nearSyncNow_[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(nearSyncNow_[static_cast<std::size_t>(offset)] + step);
  };
  nearSync(bin, 1);
  if (count_ >= kSyncSpan) nearSync(binOf_[static_cast<std::size_t>((count_ - kSyncSpan) % kVoteRing)], -1);
  binOf_[static_cast<std::size_t>(count_ % kVoteRing)] = static_cast<std::int8_t>(bin);
  ++count_;
  cumulative_[static_cast<std::size_t>(count_ % kRing)] = sum_;
  nearSync_[static_cast<std::size_t>(count_ % kVoteRing)] = nearSyncNow_;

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

  result.header = NextHeader();
  return result;
}

std::optional<HeaderHeard> HeaderDetector::NextHeader() {
  // A header heard (or refused) ends the fits of its own bits.
  if (static_cast<double>(count_) < nextHeaderFrom_) return std::nullopt;
  std::optional<Fit> fit = FitHeaderEndingAt(count_);
  if (fit && fit->code == kBrokenCode) {
    candidate_.reset();
    candidateWait_ = 0;
    nextHeaderFrom_ = static_cast<double>(count_) + 10 * kBit;
    return std::nullopt;
  }
  if (!fit) fit = VoteHeaderEndingAt(count_);
  // Where a fade has the votes tell one code, a rough fit of the means (its
  // bits' means pulled by the noise) tells no other.
  if (fit && candidate_ && votedCode_ >= 0 && fit->score < kVoteScoreBase && !fit->clean && fit->code != votedCode_)
    fit.reset();
  if (fit) {
    const double stopEnd = static_cast<double>(count_);
    if (!candidate_ || fit->score < candidateScore_ - kEquallyGood) {
      if (!candidate_) votedCode_ = -1;
      if (fit->score >= kVoteScoreBase) votedCode_ = fit->code;
      // A better fit looks on from where it is (the fits nearest a header's
      // place come after rougher ones).
      candidateWait_ = 0;
      candidate_ = HeaderHeard{fit->code, stopEnd, stopEnd - 10 * kBit - (fit->leader ? 2 * kLeader + kBreak : 0),
                               fit->leader};
      candidateScore_ = fit->score;
      candidateClean_ = fit->clean;
      firstEquallyGood_ = lastEquallyGood_ = stopEnd;
    } else if (fit->code == candidate_->visCode && fit->score <= candidateScore_ + kEquallyGood) {
      lastEquallyGood_ = stopEnd;
    }
    if (candidateWait_ == 0) candidateWait_ = kLookForBetter;
  }
  if (!candidate_ || --candidateWait_ > 0) return std::nullopt;
  const double shift = (lastEquallyGood_ - firstEquallyGood_) / 2;
  HeaderHeard heard = *candidate_;
  heard.stopBitEnd += shift;
  heard.headerStart += shift;
  candidate_.reset();
  candidateWait_ = 0;
  nextHeaderFrom_ = heard.stopBitEnd + 10 * kBit;
  if (!Taken(heard, candidateClean_)) return std::nullopt;
  return heard;
}

}  // namespace quavel::monitor
