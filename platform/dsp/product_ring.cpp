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
  ComplexSample z = bandPass_.Apply(x);
  if (robust_) z = Tune(i, z);
  const std::size_t slot = Slot(i);
  re_[slot] = z.re;
  im_[slot] = z.im;
  // A real tone of peak a gives a complex output of magnitude a/2.
  const double power = 4.0 * (static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im);
  amplitude_[slot] = std::sqrt(power);
  if (!robust_) return;  // the moments serve only the noise rules
  const std::size_t prev = Slot(i - 1);
  const EnvelopeMoments sums =
      (restartSums_ ? EnvelopeMoments{} : EnvelopeMoments{power2Sum_[prev], power4Sum_[prev]}).After(power);
  power2Sum_[slot] = sums.power2;
  power4Sum_[slot] = sums.power4;
  restartSums_ = false;
}

ComplexSample ProductRing::Tune(std::int64_t i, ComplexSample z) {
  if (i > tunedUpTo_) {  // each output measured once, in order
    tuning_.Add(i, z);
    tunedUpTo_ = i;
  }
  const double offsetHz = tuning_.CorrectionHz();
  if (offsetHz == 0) return z;  // within the dead band: the output as it is
  tunePhase_ = std::remainder(tunePhase_ + radPerHz_ * offsetHz, 2 * std::numbers::pi);
  const double c = std::cos(tunePhase_), s = std::sin(tunePhase_);
  return {static_cast<float>(z.re * c - z.im * s), static_cast<float>(z.re * s + z.im * c)};
}

void ProductRing::ComputeProduct(std::int64_t i) {
  const std::size_t slot = Slot(i);
  const std::size_t prev = Slot(i - lagSteps_);
  const Complex p = lag_.Of({re_[slot], im_[slot]}, {re_[prev], im_[prev]});
  productRe_[slot] = p.re;
  productIm_[slot] = p.im;
  if (!robust_) return;  // the directions serve only the noise rules
  const double magnitude = std::sqrt(p.re * p.re + p.im * p.im);
  unitRe_[slot] = magnitude > 0 ? p.re / magnitude : 0.0;
  unitIm_[slot] = magnitude > 0 ? p.im / magnitude : 0.0;
  const double root = std::sqrt(magnitude);
  rootRe_[slot] = magnitude > 0 ? p.re / root : 0.0;
  rootIm_[slot] = magnitude > 0 ? p.im / root : 0.0;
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
  const std::array<double, kSize>& re = rootWeights ? rootRe_ : productRe_;
  const std::array<double, kSize>& im = rootWeights ? rootIm_ : productIm_;
  double sumRe = 0, sumIm = 0, amplitude = 0;
  for (int j = 0; j <= bank.length; ++j) {
    const std::size_t slot = Slot(top - j);
    sumRe += taps[j] * re[slot];
    sumIm += taps[j] * im[slot];
    amplitude += taps[j] * amplitude_[slot];
  }
  return {lag_.FrequencyHz(sumRe, sumIm), amplitude};
}

WindowSum ProductRing::Directions(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  DirectionSum sum;
  for (std::int64_t i = from; i <= to; ++i) sum.Add(unitRe_[Slot(i)], unitIm_[Slot(i)]);
  return sum.Result(lag_);
}

double ProductRing::Snr(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);  // band-pass outputs from `from` - lag on
  const std::size_t last = Slot(to), before = Slot(from - 1);
  const auto count = static_cast<double>(to - from + 1);
  return EnvelopeSnr((power2Sum_[last] - power2Sum_[before]) / count, (power4Sum_[last] - power4Sum_[before]) / count);
}

double ProductRing::SyncToneRatio(const ToneBank& bank, std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  ToneBank::Sums sums = bank.Start();
  for (std::int64_t i = from; i <= to; ++i) sums.Add(re_[Slot(i)], im_[Slot(i)]);
  return sums.SyncRatio();
}

std::int64_t ProductRing::LargestRiseEnd(std::int64_t from, std::int64_t to, double scoreRe, double scoreIm,
                                         SampleWindow& audio) {
  Ensure(from, to, audio);
  double sum = 0, lowest = 0, largestRise = -1;
  std::int64_t end = from;
  for (std::int64_t i = from; i <= to; ++i) {
    sum += productRe_[Slot(i)] * scoreRe + productIm_[Slot(i)] * scoreIm;
    lowest = std::min(lowest, sum);
    if (sum - lowest > largestRise) largestRise = sum - lowest, end = i;
  }
  return end;
}

}  // namespace quavel
