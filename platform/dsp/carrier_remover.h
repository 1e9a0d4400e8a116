// A steady carrier in the passband (a whistle) found and taken out of the
// band-pass outputs before any reader of them. The outputs are gathered in
// blocks of kCarrierBlock indices (the converter computes only the outputs
// around its readings, so a block may lack some: they count as zero and
// the short segments they touch are left out). In each block the strongest
// spectral peaks that are not one of a comb (as a periodic signal such as a
// fax's start signal makes) are candidates, each one's frequency refined
// and its complex amplitude taken as the mean of its segment sums. Only the
// segments whose own tone lies well away from the line say anything of it
// (a picture tone passing near the carrier moves a segment's sum by a phase
// of its own); in nearly all of those the line must be there at about its
// mean. A steady picture area (a run of one grey, a fax's white) makes a
// line too, but it vanishes exactly where the picture lies elsewhere: in
// the sync pulses, porches and other parts of the line. Under a mostly white
// picture with the carrier at white a block has too few such segments to
// tell: a line seen before (in the header) is then judged on the segments of
// several blocks together, only those wholly clear of it, its phase carried
// from block to block. Once
// kCarrierBlocksToFind blocks with no block against agree on one frequency,
// the carrier is subtracted: the line a e^(j w i) at output i, its
// amplitude and frequency followed block by block (after blocks the picture
// covered, its phase found anew from the segments clear of it). A subtraction, not a
// filter: it has no state along the outputs (the converter computes them on
// demand, from anywhere), and it takes out only the carrier's own line.
//
// Nothing is subtracted until a carrier is found; the search costs one FFT
// a block and a few lines measured over its segments.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/block_fft.h"

namespace quavel {

inline constexpr int kCarrierBlock = 4096;             // outputs a block (0.34 to 0.37 s)
inline constexpr double kCarrierLeastFill = 0.25;      // outputs of a block there, at least, for it to be searched
inline constexpr int kCarrierSegment = 64;             // outputs in a short segment (Hann-weighted, half overlapped)
inline constexpr double kCarrierSearchSnrDb = 20.0;    // a block searched only when its envelope reads below
inline constexpr int kCarrierSteadySkip = 3;           // blocks left out after a steady one (1.1 s)
inline constexpr double kCarrierLowHz = 950.0;         // the band searched (the outputs' tones lie at their
inline constexpr double kCarrierHighHz = 2750.0;       // own frequencies: every decimated rate is over 5.5 kHz)
// Candidates.
inline constexpr double kCarrierLineRatio = 30.0;      // a peak's power over the median bin's, at least
inline constexpr std::size_t kCarrierPeaks = 40;       // peaks of a block looked at for a comb, the strongest
inline constexpr std::size_t kCarrierCandidates = 4;   // peaks of a block tried, the strongest
inline constexpr double kCarrierClusterHz = 20.0;      // peaks this near a stronger candidate passed over
inline constexpr double kCarrierCombLeastHz = 50.0;    // a comb's spacing, at least (a picture's lines make
                                                       // clusters at its line rate, a few Hz apart)
inline constexpr int kCarrierCombLines = 3;            // a comb's other peaks on a candidate's grid, at least
inline constexpr int kCarrierCombReach = 4;            // spacings either side they are looked for
inline constexpr double kCarrierCombBins = 0.35;       // each within this of its place (FFT bins)
inline constexpr double kCarrierCombShare = 0.1;       // each of the candidate's power, at least
inline constexpr double kCarrierOwnBins = 1.5;         // a peak's line refined at most this far (FFT bins)
// A line present.
inline constexpr double kCarrierClearHz = 300.0;       // a segment whose own tone lies this near says nothing of it
inline constexpr int kCarrierLeastClear = 8;           // judged only on this many other segments, at least
inline constexpr int kCarrierLeastPooled = 6;          // or, gathered over blocks wholly clear of it, this many
inline constexpr double kCarrierPresent = 0.5;         // a segment's sum along the mean at least this of it
inline constexpr double kCarrierGaps = 0.1;            // segments judged that may lack it, at most
inline constexpr int kCarrierLongestGap = 2;           // in a row, at most
inline constexpr double kCarrierLeast = 0.01;          // the line's power of the block's, at least
inline constexpr double kCarrierMost = 0.5;            // and at most (a tone alone is the signal)
inline constexpr int kCarrierBlocksToFind = 3;         // blocks that find it
inline constexpr double kCarrierSameHz = 3.0;          // their frequencies this close
// Once found.
inline constexpr double kCarrierFollowSpread = 0.5;    // a segment's sum this near the amplitude counts
inline constexpr double kCarrierFollowNear = 0.25;     // in this share of the segments judged at least, or a miss
inline constexpr double kCarrierFollowGain = 0.5;      // the frequency moved this share of the way to the measured
inline constexpr double kCarrierFollowHz = 0.3;        // and at most this a block
inline constexpr int kCarrierFollowGap = 2;            // blocks since it was measured, over which its phase is found anew

class CarrierRemover {
 public:
  // rateHz: the band-pass outputs' rate.
  explicit CarrierRemover(double rateHz);

  // The band-pass output of index i, before anything is taken out (indices
  // rise; those skipped are missing from the block).
  void Add(std::int64_t i, ComplexSample z) {
    if (!open_ || i - first_ >= kCarrierBlock) return NextBlock(i, z);
    if (skipping_ > 0) return;
    const auto at = static_cast<std::size_t>(i - first_);
    block_[at] = z;
    have_[at] = 1;
    ++count_;
  }
  // Output i with the carrier found taken out (as it is when none is).
  ComplexSample Remove(std::int64_t i, ComplexSample z) const { return found_ ? Subtract(i, z) : z; }
  bool Found() const { return found_; }
  // The carrier's frequency (Hz), when found.
  double FrequencyHz() const;

 private:
  // kUnknown: too few segments clear of the picture's tones to tell.
  enum class LineState { kAbsent, kPresent, kUnknown };
  struct Line {
    double hz = 0, re = 0, im = 0;  // frequency; the block's mean mixed down by it
    LineState state = LineState::kAbsent;
  };
  // A block's candidates (Hz, strongest first) and the lines of a comb.
  struct Peaks {
    std::vector<double> candidates, comb;
  };
  void NextBlock(std::int64_t i, ComplexSample z);
  ComplexSample Subtract(std::int64_t i, ComplexSample z) const;
  void Analyse();
  Peaks FindPeaks() const;
  int SegmentSums(double hz, std::vector<std::complex<double>>& sums, bool strict) const;
  void SegmentTones();
  bool WhollyClear(std::size_t s, double hz) const;
  bool Steady() const;
  Line Measure(double hz, bool refine, bool pooled);
  void Judge(const Line& line);
  void Follow();

  double rateHz_;
  std::vector<ComplexSample> block_;  // outputs [first_, first_ + kCarrierBlock), 0 where missing
  std::vector<std::uint8_t> have_;    // 1 where the output is there
  std::vector<std::uint8_t> whole_;   // per segment: 1 when all its outputs are there
  std::vector<double> segmentHz_;     // per whole segment: its own tone (Hz)
  int count_ = 0;                     // outputs there
  std::int64_t first_ = 0;
  bool open_ = false;
  int skipping_ = 0;                  // blocks still to leave out, this one among them
  std::vector<float> window_;  // a segment's
  std::vector<float> hann_;    // a block's
  BlockFft fft_;
  // Blocks in a row with a present line near the same frequency.
  int run_ = 0;
  double runHz_ = 0;
  std::complex<double> runHere_;  // its amplitude at the middle of the last block that found it
  std::int64_t runAt_ = 0;        // that middle
  // The run's segment sums (mixed down by runHz_ from output 0) of blocks
  // with too few clear of the picture to tell, and those blocks' power.
  std::vector<std::complex<double>> pool_;
  double poolPower_ = 0;
  int poolCount_ = 0;
  int misses_ = 0;  // blocks in a row without it once found: kCarrierBlocksToFind lose it
  bool found_ = false;
  double hz_ = 0, re_ = 0, im_ = 0;  // the carrier: frequency, amplitude at output 0
  std::int64_t measuredAt_ = 0;      // the middle of the block it was last measured in
};

}  // namespace quavel
