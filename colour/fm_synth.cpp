/*
 * Turns a list of tones into sine samples by carrying one phase across calls. Render writes a
 * sample from the current phase, then advances it by the exact cycles up to the next, so buffers
 * of any size join without a break. The tones are viewed, not copied, so they must outlive the
 * synthesiser.
 */
#include "colour/fm_synth.h"

#include <cmath>
#include <numbers>

#include "colour/transmission.h"

namespace quavel::colour {

FmSynthesiser::FmSynthesiser(std::span<const ToneSegment> tones, int rateHz, double amplitude)
    : tones_(tones), rateHz_(rateHz), amplitude_(amplitude) {
  if (!tones_.empty()) total_ = static_cast<std::int64_t>(std::ceil(tones_.back().endSeconds * rateHz_));
}

double FmSynthesiser::Gain(double t) const {
  if (tone_ >= tones_.size()) return 0;
  const bool on = tones_[tone_].on;
  const bool before = tone_ > 0 && tones_[tone_ - 1].on;
  // Only a change between sounding and silent fades. The fade starts at the boundary, so a tone's
  // fall runs inside the silent segment after it.
  if (on == before) return on ? 1 : 0;
  const double start = tone_ > 0 ? tones_[tone_ - 1].endSeconds : 0;
  const double x = (t - start) / (kFadeMs / 1000);
  if (x >= 1) return on ? 1 : 0;
  const double rise = 0.5 - 0.5 * std::cos(std::numbers::pi * x);
  return on ? rise : 1 - rise;
}

std::size_t FmSynthesiser::Render(std::span<float> out) {
  std::size_t n = 0;
  for (; n < out.size() && next_ < total_; ++n, ++next_) {
    const double t0 = static_cast<double>(next_) / rateHz_;
    const double t1 = static_cast<double>(next_ + 1) / rateHz_;
    out[n] = static_cast<float>(amplitude_ * Gain(t0) * std::sin(2 * std::numbers::pi * phase_));
    // The phase gained to the next sample: each tone's frequency times its
    // share of the sample's interval.
    double cycles = 0, from = t0;
    // Handles several tones ending within one interval. At 1000 samples a second, 0.4 ms of 1000
    // Hz then 0.6 ms of 2000 Hz adds 0.4 + 1.2 = 1.6 cycles.
    while (tone_ < tones_.size() && tones_[tone_].endSeconds <= t1) {
      cycles += tones_[tone_].hz * (tones_[tone_].endSeconds - from);
      from = tones_[tone_].endSeconds;
      ++tone_;
    }
    if (tone_ < tones_.size()) cycles += tones_[tone_].hz * (t1 - from);
    phase_ += cycles;
    phase_ -= std::floor(phase_);
  }
  return n;
}

std::vector<float> Synthesise(std::span<const ToneSegment> tones, int rateHz, double amplitude) {
  FmSynthesiser synth(tones, rateHz, amplitude);
  std::vector<float> samples(static_cast<std::size_t>(synth.TotalSamples()));
  synth.Render(samples);
  return samples;
}

}  // namespace quavel::colour
