#include "platform/dsp/band_pass.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>

#include "platform/dsp/converter_constants.h"

namespace quavel {

BandPass::BandPass(int sampleRateHz, double centreHz) {
  // Real low-pass prototype, unity gain at 0 Hz, shifted to the centre.
  const int designLength = static_cast<int>(estimate_req_filter_len(
                               static_cast<float>(kBandPassTransitionHz / sampleRateHz), kBandPassStopDb)) |
                           1;
  std::vector<float> proto(static_cast<std::size_t>(designLength));
  liquid_firdes_kaiser(static_cast<unsigned>(designLength), static_cast<float>(kBandPassCutoffHz / sampleRateHz),
                       kBandPassStopDb, 0.0f, proto.data());
  double sum = 0;
  for (float h : proto) sum += h;
  length_ = (designLength + 7) / 8 * 8;
  delaySamples_ = 0.5 * (designLength - 1);
  re_.assign(static_cast<std::size_t>(length_), 0.0f);
  im_.assign(static_cast<std::size_t>(length_), 0.0f);
  const double centreRad = 2 * std::numbers::pi * centreHz / sampleRateHz;
  for (int k = 0; k < designLength; ++k) {
    const double h = proto[static_cast<std::size_t>(k)] / sum;
    const auto j = static_cast<std::size_t>(length_ - 1 - k);
    re_[j] = static_cast<float>(h * std::cos(centreRad * k));
    im_[j] = static_cast<float>(h * std::sin(centreRad * k));
  }
}

ComplexSample BandPass::Apply(const float* x) const {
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
