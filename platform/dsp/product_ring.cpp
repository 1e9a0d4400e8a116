#include "platform/dsp/product_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/dsp/floor_div.h"

namespace quavel {

ProductRing::ProductRing(BandPass bandPass, LagProduct lag, int decimation, int lagSteps, bool robust,
                         double arcFromHz, double decimatedRateHz)
    : bandPass_(std::move(bandPass)),
      lag_(lag),
      decimation_(decimation),
      lagSteps_(lagSteps),
      robust_(robust),
      carrier_(decimatedRateHz),
      blanker_(static_cast<int>(std::lround(decimatedRateHz * decimation)), decimation,
               2 * static_cast<int>(bandPass_.DelaySamples()) + 1),
      narrow_(bandPass_.Narrowed(kClickBandPassCutoffHz, kClickBandPassStopDb)),
      holdOutputs_(static_cast<int>(std::ceil(kClickHoldS * decimatedRateHz))),
      decimatedRateHz_(decimatedRateHz),
      tuning_(decimatedRateHz),
      turn_(-2 * std::numbers::pi / decimatedRateHz),
      gapLead_(static_cast<std::int64_t>(std::lround(kTuneGapLeadS * decimatedRateHz))) {
  narrowedAt_.fill(std::numeric_limits<std::int64_t>::min());
  const double from = lag_.AngleRad(arcFromHz);
  arcFromRe_ = std::cos(from);
  arcFromIm_ = std::sin(from);
}

void ProductRing::Invalidate(std::int64_t fromSample) {
  if (robust_) blanker_.Invalidate();
  narrowedAt_.fill(std::numeric_limits<std::int64_t>::min());
  if (!any_) return;
  const std::int64_t firstBad = FloorDiv(fromSample + decimation_ - 1, decimation_);
  if (high_ >= firstBad) {
    high_ = firstBad - 1;
    if (high_ < low_) any_ = false;
  }
}

void ProductRing::ComputeOutputs(std::int64_t from, std::int64_t to, const float* x, EnvelopeMoments& moments,
                                 const AudioSpan& audio, bool clear) {
  // In passes over the run, each output's arithmetic as it always was: the
  // band-pass outputs (independent of each other), the tuning in order, then
  // the levels and the envelope's running sums.
  for (std::int64_t i = from; i <= to; ++i) {
    const ComplexSample z = bandPass_.Apply(x + (i - from) * decimation_);
    re_[Slot(i)] = z.re;
    im_[Slot(i)] = z.im;
  }
  if (robust_) {
    if (!clear) NarrowTails(from, to, x, audio);
    for (std::int64_t i = from; i <= to; ++i) {
      const ComplexSample received{re_[Slot(i)], im_[Slot(i)]};
      const ComplexSample z = Tune(i, received);
      re_[Slot(i)] = z.re;
      im_[Slot(i)] = z.im;
      if (!clear && narrowedAt_[Slot(i)] == i) TuneNarrow(i, received, z);
    }
  }
  EnvelopeMoments sums = moments;  // in registers, not stored and read back each output
  for (std::int64_t i = from; i <= to; ++i) {
    const std::size_t slot = Slot(i);
    // A real tone of peak a gives a complex output of magnitude a/2.
    const double power =
        4.0 * (static_cast<double>(re_[slot]) * re_[slot] + static_cast<double>(im_[slot]) * im_[slot]);
    amplitude_[slot] = std::sqrt(power);
    if (!robust_) continue;  // the moments serve only the noise rules
    // A product that reads a click's output is drawn from those either side
    // (ComputeProduct); the output itself (the tone bank, the level: the
    // silence test and the envelope moments, so the noise rules' longer spans
    // around it) stays as received.
    blanked_[slot] = !clear && blanker_.Touches(i, audio);
    sums = sums.After(power);
    power2Sum_[slot] = sums.power2;
    power4Sum_[slot] = sums.power4;
  }
  moments = sums;
}

ComplexSample ProductRing::Tune(std::int64_t i, ComplexSample z) {
  const bool first = i > tunedUpTo_;  // each output measured once, in order
  if (first) carrier_.Add(i, z);      // the carrier searched as received
  z = carrier_.Remove(i, z);
  if (first) {
    tuning_.Add(i, z);
    tunedUpTo_ = i;
  }
  const double offsetHz = tuning_.CorrectionHz();
  if (offsetHz == 0) return z;  // within the dead band: the output as it is
  return turn_.Next(offsetHz, z);
}

void ProductRing::MeasureGap(std::int64_t from, SampleWindow& audio) {
  // With the carrier found taken out, as from every output the measure
  // reads; the search itself keeps to the outputs the readings asked for
  // (fed these too, it lost a carrier under white pictures).
  const auto prepare = [this](std::int64_t i, ComplexSample z) { return carrier_.Remove(i, z); };
  const std::int64_t read =
      ReadOnOverGap(tuning_, bandPass_, decimation_, tunedUpTo_ + 1, from - gapLead_, audio, prepare);
  MeasureOutputs(tuning_, bandPass_, decimation_, std::max(read, from - gapLead_), from, audio, prepare);
  tunedUpTo_ = std::max(tunedUpTo_, from - 1);
}

void ProductRing::ComputeProduct(std::int64_t i, const AudioSpan& audio, bool clear) {
  const std::size_t slot = Slot(i);
  const std::size_t prev = Slot(i - lagSteps_);
  const Complex p = !clear && (blanked_[slot] || blanked_[prev]) ? HeldProduct(i, audio)
                    : clear ? lag_.Of({re_[slot], im_[slot]}, {re_[prev], im_[prev]})
                            : lag_.Of(ProductInput(i), ProductInput(i - lagSteps_));
  productRe_[slot] = p.re;
  productIm_[slot] = p.im;
  if (!robust_) return;  // the directions serve only the noise rules
  directionDone_[slot] = 0;
  // Inside the arc: less than half a turn counter-clockwise of its start.
  const bool inArc = arcFromRe_ * p.im - arcFromIm_ * p.re > 0;
  if (!inArc) latestOffArc_ = i;
  lastOffArc_[slot] = latestOffArc_;
}

void ProductRing::ComputeDirection(std::size_t slot) {
  const double re = productRe_[slot], im = productIm_[slot];
  const double magnitude = std::sqrt(re * re + im * im);
  unitRe_[slot] = magnitude > 0 ? re / magnitude : 0.0;
  unitIm_[slot] = magnitude > 0 ? im / magnitude : 0.0;
  const double root = std::sqrt(magnitude);
  rootRe_[slot] = magnitude > 0 ? re / root : 0.0;
  rootIm_[slot] = magnitude > 0 ? im / root : 0.0;
  directionDone_[slot] = 1;
}

void ProductRing::Extend(std::int64_t low, std::int64_t high, SampleWindow& audio) {
  const std::int64_t need = low - lagSteps_;
  const bool restart = !any_ || need < low_ || need > high_;
  const std::int64_t from = restart ? need : high_ + 1;
  if (from > high) return;
  if (robust_ && restart) MeasureGap(from, audio);
  // One window of input for all new outputs: output i reads samples
  // [i*D - L + 1, i*D].
  const int length = bandPass_.Length();
  const std::int64_t first = from * decimation_ - length + 1;
  // The blanker reads a little audio either side to tell that no click is
  // near, a few ms (and a held product the outputs around a click) where one may be.
  const auto window = [&](int reach) {
    const std::int64_t count = (high - from) * decimation_ + length + 2 * reach;
    return AudioSpan{audio.Samples(first - reach, static_cast<int>(count)), first - reach, count};
  };
  // (Clear also of the outputs a lag before, which the new products read.)
  const std::int64_t oldest = first - lagSteps_ * decimation_, newest = high * decimation_;
  bool clear = !robust_ || blanker_.KnownClear(oldest, newest);
  AudioSpan span = window(clear ? 0 : blanker_.QuickReachSamples() + lagSteps_ * decimation_);
  if (!clear) clear = blanker_.Clear(oldest, newest, span);
  if (!clear) span = window(ReachSamples());
  const float* x = span.x + (first - span.first);
  // The envelope's running sums go on from the last output (from zero at a
  // restart), kept in registers while the outputs are worked out.
  EnvelopeMoments moments;
  if (restart) {
    any_ = true;
    low_ = from;
    latestOffArc_ = from - 1;  // no product before `from` is read
  } else {
    moments = {power2Sum_[Slot(high_)], power4Sum_[Slot(high_)]};
    latestOffArc_ = lastOffArc_[Slot(high_)];
  }
  ComputeOutputs(from, high, x, moments, span, clear);
  // A restart's first lag outputs have no product.
  for (std::int64_t i = restart ? from + lagSteps_ : from; i <= high; ++i) ComputeProduct(i, span, clear);
  high_ = high;
  if (high_ - low_ >= kSize) low_ = high_ - kSize + 1;
}

DiscriminatorReading ProductRing::Filter(const VideoBank& bank, int phase, std::int64_t top, bool rootWeights,
                                         SampleWindow& audio) {
  Ensure(top - bank.length, top, audio);
  if (rootWeights)
    for (int j = 0; j <= bank.length; ++j)
      if (!directionDone_[Slot(top - j)]) ComputeDirection(Slot(top - j));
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
  for (std::int64_t i = from; i <= to; ++i) {
    if (!directionDone_[Slot(i)]) ComputeDirection(Slot(i));
    sum.Add(unitRe_[Slot(i)], unitIm_[Slot(i)]);
  }
  return sum.Result(lag_);
}

bool ProductRing::InPictureArc(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  return lastOffArc_[Slot(to)] < from;
}

double ProductRing::Snr(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);  // band-pass outputs from `from` - lag on
  const std::size_t last = Slot(to), before = Slot(from - 1);
  const auto count = static_cast<double>(to - from + 1);
  return EnvelopeSnr((power2Sum_[last] - power2Sum_[before]) / count, (power4Sum_[last] - power4Sum_[before]) / count);
}

double ProductRing::SnrUpTo(std::int64_t from, std::int64_t to, const SnrCeiling& ceiling, SampleWindow& audio) {
  Ensure(from, to, audio);
  const std::size_t last = Slot(to), before = Slot(from - 1);
  return EnvelopeSnrUpTo(power2Sum_[last] - power2Sum_[before], power4Sum_[last] - power4Sum_[before],
                         static_cast<double>(to - from + 1), ceiling);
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
