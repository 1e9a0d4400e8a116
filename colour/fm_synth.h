// Samples of a tone list at any rate: frequency modulation whose phase is
// the exact integral of the tones' frequency, so it never jumps, and every
// tone's edge falls at its exact time between samples. Sample n stands at
// n / rate seconds. A tone that starts or stops sounding rises or falls
// over kFadeMs (a raised cosine), so keying the CW makes no clicks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "colour/tone_list.h"

namespace quavel::colour {

class FmSynthesiser {
 public:
  FmSynthesiser(std::span<const ToneSegment> tones, int rateHz, double amplitude);
  // Writes the next samples into `out`; returns how many (fewer at the end).
  std::size_t Render(std::span<float> out);
  std::int64_t TotalSamples() const { return total_; }
  std::int64_t SamplesDone() const { return next_; }
  bool Done() const { return next_ >= total_; }

 private:
  double Gain(double t) const;

  std::span<const ToneSegment> tones_;
  double rateHz_;
  double amplitude_;
  std::int64_t total_ = 0;
  std::int64_t next_ = 0;
  std::size_t tone_ = 0;  // the tone sounding at sample next_
  double phase_ = 0;      // in cycles, 0..1
};

// Every sample of `tones` at once.
std::vector<float> Synthesise(std::span<const ToneSegment> tones, int rateHz, double amplitude);

}  // namespace quavel::colour
