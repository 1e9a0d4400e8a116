// Phase-continuous synthesis of the tone generator's output at a fixed
// sample rate. Tone changes are placed on sample indices (from SampleIndexAt),
// and each sample is computed from the phase at the last change plus an exact
// sample count, so nothing accumulates over a long tone.
#pragma once

#include <cstdint>

namespace quavel {

class ToneRenderer {
 public:
  ToneRenderer(int sampleRateHz, double amplitude) : rateHz_(sampleRateHz), amplitude_(amplitude) {}
  int SampleRate() const { return rateHz_; }
  // Samples [from, from + count) of the tone set at the last change (from must
  // not lie before that change).
  void Render(std::int64_t from, int count, float* out) const;
  // From sample `at` on the generator sounds tone code `code`.
  void ChangeAt(std::int64_t at, std::uint8_t code);
  std::int64_t LastChange() const { return segmentStart_; }

 private:
  int rateHz_;
  double amplitude_;
  std::int64_t segmentStart_ = 0;
  double segmentPhaseRad_ = 0;
  double stepRad_ = 0;
  bool silent_ = true;
};

}  // namespace quavel
