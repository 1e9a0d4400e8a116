// A steady carrier in the passband (a whistle) found and taken out of the
// band-pass outputs before the lag products. The outputs are read in blocks
// of kCarrierBlock; in each, the strongest spectral lines that stand alone
// (not one of a comb, as a periodic signal such as a fax's start signal
// makes) are candidates, each one's frequency refined and its complex
// amplitude taken as the block's mean mixed down by it. A candidate is a carrier when, in every short segment
// of the block, the line is there at half its mean level or more: a steady
// picture area (a run of one grey, a fax's white, the sync tone) makes a
// line too, but it vanishes in the sync pulses or the picture between. Once
// kCarrierBlocksToFind blocks running agree on one frequency, the carrier
// is subtracted: the line a e^(j w i) at output i, from the amplitude and
// frequency followed block by block. A subtraction, not a filter: it has no
// state along the outputs (the converter computes them on demand, from
// anywhere), and it takes out only the carrier's own line.
//
// Nothing is subtracted until a carrier is found; the search costs one FFT
// a block.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "platform/dsp/band_pass.h"

namespace quavel {

inline constexpr int kCarrierBlock = 4096;          // outputs a block (0.34 to 0.37 s)
inline constexpr int kCarrierSegment = 64;          // outputs in a short segment (Hann-weighted, half overlapped)
inline constexpr double kCarrierPresent = 0.5;      // a segment's line at least this of the block's level
inline constexpr double kCarrierLineRatio = 30.0;   // the line's power over the median bin's, at least
inline constexpr double kCarrierGaps = 0.05;        // segments of a block that may lack it, at most
inline constexpr int kCarrierLongestGap = 2;        // segments in a row that may lack it, at most
inline constexpr double kCarrierLeast = 0.01;       // the line's power of the block's, at least
inline constexpr std::size_t kCarrierCandidates = 4;  // lines of a block tried, the strongest
inline constexpr std::size_t kCarrierPeaks = 40;     // lines of a block looked at for a comb
inline constexpr double kCarrierCombShare = 0.03;   // a comb's lines: of the candidate's power, at least
inline constexpr double kCarrierMost = 0.5;        // and at most (a tone alone is the signal)
inline constexpr int kCarrierBlocksToFind = 3;      // blocks in a row that find it
inline constexpr double kCarrierSameHz = 3.0;       // their frequencies this close
inline constexpr double kCarrierLowHz = 950.0;      // the band searched (the outputs' tones lie at their
inline constexpr double kCarrierHighHz = 2750.0;    // own frequencies: every decimated rate is over 5.5 kHz)

class CarrierRemover {
 public:
  // rateHz: the band-pass outputs' rate.
  explicit CarrierRemover(double rateHz);

  // The band-pass output of index i, before anything is taken out (indices
  // rise; a gap restarts the block).
  void Add(std::int64_t i, ComplexSample z);
  // Output i with the carrier found taken out (as it is when none is).
  ComplexSample Remove(std::int64_t i, ComplexSample z) const;
  bool Found() const { return found_; }
  // The carrier's frequency (Hz) and peak amplitude, when found.
  double FrequencyHz() const;
  double Amplitude() const;

 private:
  struct Line {
    double hz = 0, re = 0, im = 0;  // frequency; the block's mean mixed down by it
    bool present = false;           // there in every segment
  };
  void Analyse();
  std::vector<int> Peaks() const;
  void SegmentSums(double hz, std::vector<std::complex<double>>& sums) const;
  Line Measure(int bin) const;
  void Judge(const Line& line);

  double rateHz_;
  std::vector<ComplexSample> block_;
  std::int64_t first_ = 0, last_ = -2;
  std::vector<float> window_;
  // Blocks in a row with a present line near the same frequency.
  int run_ = 0;
  double runHz_ = 0;
  int misses_ = 0;  // blocks in a row without it once found: kCarrierBlocksToFind lose it
  bool found_ = false;
  double hz_ = 0, re_ = 0, im_ = 0;  // the carrier: frequency, amplitude at output 0
};

}  // namespace quavel
