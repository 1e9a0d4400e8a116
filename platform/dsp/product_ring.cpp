#include "platform/dsp/product_ring.h"

#include <algorithm>
#include <cmath>

#include "platform/dsp/floor_div.h"

namespace quavel {

void ProductRing::Invalidate(std::int64_t fromSample) {
  if (!any_) return;
  const std::int64_t firstBad = FloorDiv(fromSample + decimation_ - 1, decimation_);
  if (high_ >= firstBad) {
    high_ = firstBad - 1;
    if (high_ < low_) any_ = false;
  }
}

void ProductRing::ComputeBandPass(std::int64_t i, const float* x) {
  const ComplexSample z = bandPass_.Apply(x);
  const std::size_t slot = Slot(i);
  z_[slot] = z;
  // A real tone of peak a gives a complex output of magnitude a/2.
  const double power = 4.0 * (static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im);
  amplitude_[slot] = std::sqrt(power);
  if (!robust_) return;  // the moments serve only the noise rules
  moments_[slot] = (restartSums_ ? EnvelopeMoments{} : moments_[Slot(i - 1)]).After(power);
  restartSums_ = false;
}

void ProductRing::ComputeProduct(std::int64_t i) {
  const std::size_t slot = Slot(i);
  const Complex p = lag_.Of(z_[slot], z_[Slot(i - lagSteps_)]);
  product_[slot] = p;
  if (!robust_) return;  // the directions serve only the noise rules
  const double magnitude = std::sqrt(p.re * p.re + p.im * p.im);
  unit_[slot] = magnitude > 0 ? Complex{p.re / magnitude, p.im / magnitude} : Complex{};
  const double root = std::sqrt(magnitude);
  root_[slot] = magnitude > 0 ? Complex{p.re / root, p.im / root} : Complex{};
}

void ProductRing::Ensure(std::int64_t low, std::int64_t high, SampleWindow& audio) {
  const std::int64_t need = low - lagSteps_;
  const bool restart = !any_ || need < low_ || need > high_;
  const std::int64_t from = restart ? need : high_ + 1;
  if (from > high) return;
  // One window of input for all new outputs: output i reads samples
  // [i*D - L + 1, i*D].
  const int length = bandPass_.Length();
  const std::int64_t first = from * decimation_ - length + 1;
  const float* x = audio.Samples(first, static_cast<int>((high - from) * decimation_ + length));
  if (restart) {
    any_ = true;
    restartSums_ = true;
    low_ = from;
    high_ = from + lagSteps_ - 1;
    for (std::int64_t i = from; i <= high_; ++i) ComputeBandPass(i, x + (i - from) * decimation_);
  }
  while (high_ < high) {
    ++high_;
    ComputeBandPass(high_, x + (high_ - from) * decimation_);
    ComputeProduct(high_);
    if (high_ - low_ >= kSize) low_ = high_ - kSize + 1;
  }
}

DiscriminatorReading ProductRing::Filter(const VideoBank& bank, int phase, std::int64_t top, bool rootWeights,
                                         SampleWindow& audio) {
  Ensure(top - bank.length, top, audio);
  const double* taps = bank.Phase(phase);
  const std::array<Complex, kSize>& products = rootWeights ? root_ : product_;
  double sumRe = 0, sumIm = 0, amplitude = 0;
  for (int j = 0; j <= bank.length; ++j) {
    const std::size_t slot = Slot(top - j);
    sumRe += taps[j] * products[slot].re;
    sumIm += taps[j] * products[slot].im;
    amplitude += taps[j] * amplitude_[slot];
  }
  return {lag_.FrequencyHz(sumRe, sumIm), amplitude};
}

WindowSum ProductRing::Directions(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  DirectionSum sum;
  for (std::int64_t i = from; i <= to; ++i) sum.Add(unit_[Slot(i)].re, unit_[Slot(i)].im);
  return sum.Result(lag_);
}

double ProductRing::Snr(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);  // band-pass outputs from `from` - lag on
  const EnvelopeMoments& last = moments_[Slot(to)];
  const EnvelopeMoments& before = moments_[Slot(from - 1)];
  const auto count = static_cast<double>(to - from + 1);
  return EnvelopeSnr((last.power2 - before.power2) / count, (last.power4 - before.power4) / count);
}

double ProductRing::SyncToneRatio(const ToneBank& bank, std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  ToneBank::Sums sums = bank.Start();
  for (std::int64_t i = from; i <= to; ++i) sums.Add(z_[Slot(i)].re, z_[Slot(i)].im);
  return sums.SyncRatio();
}

std::int64_t ProductRing::LargestRiseEnd(std::int64_t from, std::int64_t to, double scoreRe, double scoreIm,
                                         SampleWindow& audio) {
  Ensure(from, to, audio);
  double sum = 0, lowest = 0, largestRise = -1;
  std::int64_t end = from;
  for (std::int64_t i = from; i <= to; ++i) {
    sum += product_[Slot(i)].re * scoreRe + product_[Slot(i)].im * scoreIm;
    lowest = std::min(lowest, sum);
    if (sum - lowest > largestRise) largestRise = sum - lowest, end = i;
  }
  return end;
}

}  // namespace quavel
