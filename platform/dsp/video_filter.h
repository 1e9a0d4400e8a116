// Stage 3 of the converter: the video filter, a parabolic weight
// 1 - (2 t / span)^2 over the lag products centred on the reading, as a
// polyphase bank of kPhases phases (so the sum sits on the exact instant),
// each phase normalised to unity gain. Parabolic weights on phase steps are
// the minimum-variance estimate of a constant frequency in white noise over
// a given span. The spans adapt to the noise: a set of banks from the base
// span to kVideoSpanMaxS in equal ratios, bank k + 1 serving in-band SNRs
// (power ratios) below the k-th bound.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace quavel {

struct VideoBank {
  static constexpr int kPhases = 64;
  int protoLength = 0;       // prototype length at kPhases times the decimated rate
  int length = 0;            // taps per phase minus one
  std::vector<double> taps;  // [phase][tap], length + 1 per phase

  const double* Phase(int phase) const { return &taps[static_cast<std::size_t>(phase * (length + 1))]; }
};

VideoBank MakeVideoBank(double spanS, double decimatedRateHz);

class VideoBanks {
 public:
  // adapts: the longer spans too, up to longestS (else the base span alone).
  VideoBanks(double baseSpanS, double longestS, int count, double fullSpanSnrDb, double decimatedRateHz, bool adapts);
  const VideoBank& operator[](std::size_t k) const { return banks_[k]; }
  const VideoBank& Base() const { return banks_.front(); }
  const VideoBank& Longest() const { return banks_.back(); }
  std::size_t Count() const { return banks_.size(); }
  // The bank for an in-band SNR (power ratio).
  std::size_t For(double snr) const;
  // The SNR from which the base span serves (infinite without longer spans).
  double FullSpanSnr() const { return snrBounds_.empty() ? HUGE_VAL : snrBounds_.front(); }

 private:
  std::vector<VideoBank> banks_;   // the base span first, then longer ones
  std::vector<double> snrBounds_;  // bank k + 1 below snrBounds_[k]
};

}  // namespace quavel
