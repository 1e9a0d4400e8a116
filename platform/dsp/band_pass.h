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
  // Of the same length and delay, with the prototype's 6 dB cut-off cutoffHz
  // from the centre and a stop band of stopDb: a narrower band, whose
  // outputs line up with this one's.
  BandPass Narrowed(double cutoffHz, float stopDb) const;
  // The output for the input samples x[0 .. Length() - 1], the newest last.
  ComplexSample Apply(const float* x) const;
  // Taps, padded in front with zeros to a multiple of 8.
  int Length() const { return length_; }
  // Group delay in input samples (a whole number: the design has an odd length).
  double DelaySamples() const { return delaySamples_; }

 private:
  BandPass(int sampleRateHz, double centreHz, int designLength, double cutoffHz, float stopDb);

  int sampleRateHz_ = 0, designLength_ = 0;
  double centreHz_ = 0;
  int length_ = 0;
  double delaySamples_ = 0;
  std::vector<float> re_, im_;  // time-reversed
};

inline ComplexSample BandPass::Apply(const float* x) const {
  // Eight independent partial sums per part, in two 4-lane vectors each.
  using Lanes = float __attribute__((vector_size(16)));
  Lanes re0{}, re1{}, im0{}, im1{};
  const float* hr = re_.data();
  const float* hi = im_.data();
  for (int k = 0; k < length_; k += 8) {
    Lanes x0, x1, r0, r1, i0, i1;
    __builtin_memcpy(&x0, x + k, sizeof x0);
    __builtin_memcpy(&x1, x + k + 4, sizeof x1);
    __builtin_memcpy(&r0, hr + k, sizeof r0);
    __builtin_memcpy(&r1, hr + k + 4, sizeof r1);
    __builtin_memcpy(&i0, hi + k, sizeof i0);
    __builtin_memcpy(&i1, hi + k + 4, sizeof i1);
    re0 += r0 * x0;
    re1 += r1 * x1;
    im0 += i0 * x0;
    im1 += i1 * x1;
  }
  const Lanes re = re0 + re1, im = im0 + im1;
  return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

}  // namespace quavel
