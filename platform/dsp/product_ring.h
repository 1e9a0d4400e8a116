// The converter's memory: the last kSize decimated band-pass outputs, their
// levels and lag products (and, for the noise rules, the running envelope
// moments and which products point outside the picture's arc), computed on
// demand from a window of audio, so that only the outputs around the readings
// are ever computed. The products' directions and their values over the
// square root of their magnitude are worked out only for the products a rule
// reads: a clean signal's rules seldom read them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <utility>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/carrier_remover.h"
#include "platform/dsp/click_blanker.h"
#include "platform/dsp/direction_sum.h"
#include "platform/dsp/envelope_snr.h"
#include "platform/dsp/lag_product.h"
#include "platform/dsp/offset_estimator.h"
#include "platform/dsp/sample_window.h"
#include "platform/dsp/tone_bank.h"
#include "platform/dsp/video_filter.h"

namespace quavel {

// The video filter's sum at one instant: the frequency and the peak
// amplitude of the in-band signal (of full scale).
struct DiscriminatorReading {
  double frequencyHz = 0;
  double amplitude = 0;
};

class ProductRing {
 public:
  static constexpr int kSize = 256;

  // robust: also what the noise rules read (directions, roots, moments).
  // The picture's arc: the directions less than half a turn on from that of
  // the tone arcFromHz (below the centre), so any sum of them stays inside
  // it and reads above arcFromHz. decimatedRateHz: the band-pass outputs' rate.
  ProductRing(BandPass bandPass, LagProduct lag, int decimation, int lagSteps, bool robust, double arcFromHz,
              double decimatedRateHz);

  const BandPass& BandPassStage() const { return bandPass_; }
  // The tuning offset measured from the received outputs (robust only).
  const OffsetEstimator& Tuning() const { return tuning_; }

  // Input samples beyond an output's own that the ring reads.
  int ReachSamples() const {
    return robust_ ? std::max(blanker_.ReachSamples(), blanker_.QuickReachSamples()) +
                         (holdOutputs_ + lagSteps_) * decimation_
                   : 0;
  }
  // Products [low, high] (and so band-pass outputs [low - lag, high]) valid.
  void Ensure(std::int64_t low, std::int64_t high, SampleWindow& audio) {
    if (!any_ || low - lagSteps_ < low_ || low - lagSteps_ > high_ || high > high_) Extend(low, high, audio);
  }
  // Audio from input sample `fromSample` on has changed.
  void Invalidate(std::int64_t fromSample);

  // The video filter's phase `phase` over the products up to `top`;
  // rootWeights: each product counts by the square root of its magnitude.
  DiscriminatorReading Filter(const VideoBank& bank, int phase, std::int64_t top, bool rootWeights,
                              SampleWindow& audio);
  // The directions of the products [from, to] summed.
  WindowSum Directions(std::int64_t from, std::int64_t to, SampleWindow& audio);
  // Whether every product of [from, to] points inside the picture's arc (so
  // their directions' sum does too).
  bool InPictureArc(std::int64_t from, std::int64_t to, SampleWindow& audio);
  // The in-band SNR (power ratio) over the band-pass outputs [from, to].
  double Snr(std::int64_t from, std::int64_t to, SampleWindow& audio);
  // The same, up to a ceiling.
  double SnrUpTo(std::int64_t from, std::int64_t to, const SnrCeiling& ceiling, SampleWindow& audio);
  // The tone bank over the band-pass outputs [from, to].
  double SyncToneRatio(const ToneBank& bank, std::int64_t from, std::int64_t to, SampleWindow& audio);
  // The end of the largest rise of the running sum of the products' scores
  // Re(p) scoreRe + Im(p) scoreIm over [from, to].
  std::int64_t LargestRiseEnd(std::int64_t from, std::int64_t to, double scoreRe, double scoreIm, SampleWindow& audio);

 private:
  static std::size_t Slot(std::int64_t i) { return static_cast<std::size_t>(i & (kSize - 1)); }
  // Outputs [from, to] from their input samples x (output from's first);
  // moments: the envelope's sums up to the output before `from`, then `to`.
  // clear: no click near the outputs being worked out (nor those a lag
  // before); audio: the input around them, for the blanker.
  void ComputeOutputs(std::int64_t from, std::int64_t to, const float* x, EnvelopeMoments& moments,
                      const AudioSpan& audio, bool clear);
  void Extend(std::int64_t low, std::int64_t high, SampleWindow& audio);  // Ensure's work
  void ComputeProduct(std::int64_t i, const AudioSpan& audio, bool clear);
  // The product for i, where a click blanked one of its outputs: read on the
  // straight line between the nearest products before and after with neither
  // output blanked, within holdOutputs_ (else none), worked out from the
  // audio again (robust only).
  Complex HeldProduct(std::int64_t i, const AudioSpan& audio);
  bool ProductBlanked(std::int64_t j, const AudioSpan& audio);
  Complex ProductFromAudio(std::int64_t j, const AudioSpan& audio);
  // Outputs [from, to] (input x as for ComputeOutputs) within the ringing
  // after a click read through the narrower band-pass, as received.
  void NarrowTails(std::int64_t from, std::int64_t to, const float* x, const AudioSpan& audio);
  // The narrower output i given what the received one became: the carrier
  // taken out and turned alike.
  void TuneNarrow(std::int64_t i, ComplexSample received, ComplexSample tuned);
  // Output i as the products read it.
  ComplexSample ProductInput(std::int64_t i) const {
    const std::size_t slot = Slot(i);
    return narrowedAt_[slot] == i ? ComplexSample{narrowRe_[slot], narrowIm_[slot]}
                                  : ComplexSample{re_[slot], im_[slot]};
  }
  // Output i measured for the tuning and turned by its offset.
  ComplexSample Tune(std::int64_t i, ComplexSample z);
  // Before a restart at `from`: the outputs skipped up to gapLead_ before it
  // measured (not kept), so that a pulse just after a gap has the tones
  // before it; first a start signal not yet measured read on (ReadOnOverGap).
  void MeasureGap(std::int64_t from, SampleWindow& audio);
  void ComputeDirection(std::size_t slot);  // the product's direction and root, once

  BandPass bandPass_;
  LagProduct lag_;
  int decimation_, lagSteps_;
  bool robust_;
  // Parts in arrays of their own, as the sums over a window read them.
  std::array<float, kSize> re_{}, im_{};
  std::array<double, kSize> amplitude_{}, productRe_{}, productIm_{};
  std::array<double, kSize> unitRe_{}, unitIm_{};        // the products' directions
  std::array<double, kSize> rootRe_{}, rootIm_{};        // the products over the square root of their magnitude
  std::array<std::uint8_t, kSize> directionDone_{};      // 1 where the two above are worked out
  std::array<std::int64_t, kSize> lastOffArc_{};         // the latest product up to this one outside the arc
  std::int64_t latestOffArc_ = 0;                        // the same for the newest product
  double arcFromRe_ = 0, arcFromIm_ = 0;                 // the arc's start
  std::array<double, kSize> power2Sum_{}, power4Sum_{};  // the envelope moments since the last restart
  // A steady carrier, found in the outputs as received and subtracted
  // before every reader of them (the tuning too).
  CarrierRemover carrier_;
  ClickBlanker blanker_;                                 // robust only
  BandPass narrow_;                                      // of the same delay, for the outputs after a click
  std::array<std::uint8_t, kSize> blanked_{};            // 1 where the blanker took the output out
  // Where the blanker finds an output within the ringing after a click, the
  // products read it through the narrower band-pass (the output itself, as
  // the tone bank, the level and the tuning read it, stays as received).
  // (A call clear of clicks reads and marks none.)
  std::array<std::int64_t, kSize> narrowedAt_{};  // the output narrowed here (none: another index)
  std::array<float, kSize> narrowRe_{}, narrowIm_{};
  int holdOutputs_;
  double decimatedRateHz_;
  struct BlankedRun {
    std::int64_t from = -1, to = -1;  // the products either side
    Complex before, after;
  };
  BlankedRun heldRun_;  // the last one read
  // Tuning: the offset measured and taken out of the outputs by a phase that
  // turns against it, from output tunedUpTo_ on.
  OffsetEstimator tuning_;
  PhaseTurn turn_;
  std::int64_t tunedUpTo_ = -1;
  std::int64_t gapLead_;
  bool any_ = false;
  std::int64_t low_ = 0, high_ = 0;  // band-pass outputs valid for [low_, high_]
};

}  // namespace quavel
