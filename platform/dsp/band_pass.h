// Stage 1 of the converter: a complex band-pass around the centre (a Kaiser
// low-pass prototype shifted up, unity gain at the centre; 6 dB cut-off
// kBandPassCutoffHz either side, transition kBandPassTransitionHz, stop band
// kBandPassStopDb), so a real tone of peak a gives an output of magnitude a/2
// and its negative-frequency image lies in the stop band from 1100 Hz up.
#pragma once

#include <vector>

namespace quavel {

struct ComplexSample {
  float re = 0, im = 0;
};

class BandPass {
 public:
  BandPass(int sampleRateHz, double centreHz);
  // The output for the input samples x[0 .. Length() - 1], the newest last.
  ComplexSample Apply(const float* x) const;
  // Taps, padded in front with zeros to a multiple of 8.
  int Length() const { return length_; }
  // Group delay in input samples (a whole number: the design has an odd length).
  double DelaySamples() const { return delaySamples_; }

 private:
  int length_ = 0;
  double delaySamples_ = 0;
  std::vector<float> re_, im_;  // time-reversed
};

}  // namespace quavel
