#include "platform/dsp/band_pass.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>

#include "platform/dsp/converter_constants.h"

namespace quavel {

namespace {

struct Design {
  double cutoffHz, transitionHz;  // from the centre
  int extraTaps;                  // beyond the length the estimate gives
};

// The image of a tone at f lies rate - f - centre Hz from the centre (the
// negative frequency, aliased). Below 7200 Hz that of white falls inside
// the usual transition, and at 6000 Hz at the usual cut-off, where it beats
// with the tone: the envelope then reads as noise and the frequency is off. There the stop band begins at white's
// image, the pass band's edge stays, and the cut-off lies half-way between; the estimate falls two taps short of the
// stop band for a transition so wide against the rate.
Design DesignFor(int sampleRateHz, double centreHz) {
  const double passEdge = kBandPassCutoffHz - kBandPassTransitionHz / 2;
  const double whiteImage = sampleRateHz - kHighestToneHz - centreHz;
  if (whiteImage >= kBandPassCutoffHz + kBandPassTransitionHz / 2) return {kBandPassCutoffHz, kBandPassTransitionHz, 0};
  return {(passEdge + whiteImage) / 2, whiteImage - passEdge, 2};
}

// An odd length (a whole sample's delay).
int DesignLength(const Design& design, int sampleRateHz) {
  return (static_cast<int>(
              estimate_req_filter_len(static_cast<float>(design.transitionHz / sampleRateHz), kBandPassStopDb)) |
          1) +
         design.extraTaps;
}

}  // namespace

BandPass::BandPass(int sampleRateHz, double centreHz)
    : BandPass(sampleRateHz, centreHz, DesignLength(DesignFor(sampleRateHz, centreHz), sampleRateHz),
               DesignFor(sampleRateHz, centreHz).cutoffHz, kBandPassStopDb) {}

BandPass BandPass::Narrowed(double cutoffHz, float stopDb) const {
  return BandPass(sampleRateHz_, centreHz_, designLength_, cutoffHz, stopDb);
}

BandPass::BandPass(int sampleRateHz, double centreHz, int designLength, double cutoffHz, float stopDb)
    : sampleRateHz_(sampleRateHz), designLength_(designLength), centreHz_(centreHz) {
  // Real low-pass prototype, unity gain at 0 Hz, shifted to the centre.
  std::vector<float> proto(static_cast<std::size_t>(designLength));
  liquid_firdes_kaiser(static_cast<unsigned>(designLength), static_cast<float>(cutoffHz / sampleRateHz), stopDb, 0.0f,
                       proto.data());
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
