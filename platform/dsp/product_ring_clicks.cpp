// The ring's products across a click's blanked outputs.
#include <cmath>
#include <numbers>

#include "platform/dsp/product_ring.h"

namespace quavel {

bool ProductRing::ProductBlanked(std::int64_t j, const AudioSpan& audio) {
  return blanker_.Touches(j, audio) || blanker_.Touches(j - lagSteps_, audio);
}

void ProductRing::NarrowTails(std::int64_t from, std::int64_t to, const float* x, const AudioSpan& audio) {
  for (std::int64_t i = from; i <= to; ++i)
    if (blanker_.InTail(i, audio)) {
      const ComplexSample z = narrow_.Apply(x + (i - from) * decimation_);
      narrowRe_[Slot(i)] = z.re;
      narrowIm_[Slot(i)] = z.im;
      narrowedAt_[Slot(i)] = i;
    }
}

void ProductRing::TuneNarrow(std::int64_t i, ComplexSample received, ComplexSample tuned) {
  const std::size_t slot = Slot(i);
  const ComplexSample z = carrier_.Remove(i, {narrowRe_[slot], narrowIm_[slot]});
  narrowRe_[slot] = z.re, narrowIm_[slot] = z.im;
  if (tuning_.CorrectionHz() == 0) return;  // not turned
  // The received output's turn (after the carrier went), taken over.
  const ComplexSample removed = carrier_.Remove(i, received);
  const double power = static_cast<double>(removed.re) * removed.re + static_cast<double>(removed.im) * removed.im;
  if (power == 0) return;
  const double c = (static_cast<double>(tuned.re) * removed.re + static_cast<double>(tuned.im) * removed.im) / power;
  const double s = (static_cast<double>(tuned.im) * removed.re - static_cast<double>(tuned.re) * removed.im) / power;
  narrowRe_[slot] = static_cast<float>(z.re * c - z.im * s);
  narrowIm_[slot] = static_cast<float>(z.re * s + z.im * c);
}

Complex ProductRing::ProductFromAudio(std::int64_t j, const AudioSpan& audio) {
  // The outputs with the carrier found taken out, as the ring keeps them.
  const auto outputAt = [&](std::int64_t k) {
    const BandPass& filter = blanker_.InTail(k, audio) ? narrow_ : bandPass_;
    return carrier_.Remove(k, filter.Apply(audio.x + (k * decimation_ - bandPass_.Length() + 1 - audio.first)));
  };
  Complex p = lag_.Of(outputAt(j), outputAt(j - lagSteps_));
  // The outputs as the tuning turns them: the product turns by the lag's share.
  if (const double offsetHz = tuning_.CorrectionHz(); offsetHz != 0) {
    const double turn = -2 * std::numbers::pi * offsetHz * lagSteps_ / decimatedRateHz_;
    const double c = std::cos(turn), s = std::sin(turn);
    p = {p.re * c - p.im * s, p.re * s + p.im * c};
  }
  return p;
}

Complex ProductRing::HeldProduct(std::int64_t i, const AudioSpan& audio) {
  // A blanked run of products lies between two products with no output
  // blanked, each found within holdOutputs_ (else the run holds nothing);
  // the product at i is read on the straight line between them.
  if (!(i > heldRun_.from && i < heldRun_.to)) {
    heldRun_ = {};
    for (std::int64_t j = i - 1; j >= i - holdOutputs_ && heldRun_.from < 0; --j)
      if (!ProductBlanked(j, audio)) heldRun_.from = j;
    for (std::int64_t j = i + 1; j <= i + holdOutputs_ && heldRun_.to < 0; ++j)
      if (!ProductBlanked(j, audio)) heldRun_.to = j;
    if (heldRun_.from < 0 || heldRun_.to < 0) {
      heldRun_ = {};
      return {};
    }
    heldRun_.before = ProductFromAudio(heldRun_.from, audio);
    heldRun_.after = ProductFromAudio(heldRun_.to, audio);
  }
  const double t = static_cast<double>(i - heldRun_.from) / static_cast<double>(heldRun_.to - heldRun_.from);
  return {heldRun_.before.re + t * (heldRun_.after.re - heldRun_.before.re),
          heldRun_.before.im + t * (heldRun_.after.im - heldRun_.before.im)};
}

}  // namespace quavel
