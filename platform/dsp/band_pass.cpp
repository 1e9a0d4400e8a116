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

}  // namespace quavel
