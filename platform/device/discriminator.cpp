// Frequency discriminator of the simulated converter (see discriminator.h).
// Work per reading: new band-pass outputs since the last reading (5.6..6.1
// per 512 us clock period, PreFilterLength() complex taps each, one complex
// lag product each), then one video-filter sum of VideoFilterLength() + 1
// taps over the products and the level, and one atan2.
#include "platform/device/discriminator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/device/fast_atan2.h"

namespace quavel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Band-pass prototype: 6 dB cut-off, transition width and stop band. Short
// (1.2 ms at 11025 Hz) so that it leaves most of the one-period settling
// budget to the video filter; its stop band need only hold the images (the
// video filter rejects the noise beside the signal).
constexpr double kPreCutoffHz = 1800.0;
constexpr double kPreTransitionHz = 2400.0;
constexpr float kPreStopDb = 50.0f;
// Lowest decimated rate: the lag products then resolve |f - centre| up to
// rate / (2 kLagSteps) = 1378 Hz, and nothing the band-pass passes aliases.
constexpr double kMinDecimatedRateHz = 11025.0;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::uint8_t ConverterValueForFrequency(double frequencyHz) {
  const double value = std::clamp(65.0 + 0.225 * (frequencyHz - 1500.0), 0.0, 255.0);
  return static_cast<std::uint8_t>(value + 0.5);  // rounds halves up, as round() does for values >= 0
}

Discriminator::Discriminator(int sampleRateHz, double videoSpanS) : rateHz_(sampleRateHz) {
  if (sampleRateHz < 6000) throw std::invalid_argument("audio sample rate below 6000 Hz");
  decimation_ = std::max(1, static_cast<int>(sampleRateHz / kMinDecimatedRateHz));
  decimatedRateHz_ = static_cast<double>(sampleRateHz) / decimation_;
  phasesPerSample_ = static_cast<double>(kPhases) / decimation_;
  const double centreLagRad = kTwoPi * kDiscriminatorCentreHz / decimatedRateHz_ * kLagSteps;
  centreCos_ = std::cos(centreLagRad);
  centreSin_ = std::sin(centreLagRad);
  hzPerRad_ = decimatedRateHz_ / (kTwoPi * kLagSteps);

  // Band-pass: real low-pass prototype, unity gain at 0 Hz, shifted to the
  // centre; stored time-reversed, padded in front with zeros to a multiple of 8.
  // An odd length, so the group delay is a whole number of samples.
  const int designLength =
      static_cast<int>(estimate_req_filter_len(static_cast<float>(kPreTransitionHz / sampleRateHz), kPreStopDb)) | 1;
  std::vector<float> proto(static_cast<std::size_t>(designLength));
  liquid_firdes_kaiser(static_cast<unsigned>(designLength), static_cast<float>(kPreCutoffHz / sampleRateHz), kPreStopDb, 0.0f,
                       proto.data());
  double sum = 0;
  for (float h : proto) sum += h;
  preLength_ = (designLength + 7) / 8 * 8;
  preDelaySamples_ = 0.5 * (designLength - 1);
  preRe_.assign(static_cast<std::size_t>(preLength_), 0.0f);
  preIm_.assign(static_cast<std::size_t>(preLength_), 0.0f);
  const double centreRad = kTwoPi * kDiscriminatorCentreHz / sampleRateHz;
  for (int k = 0; k < designLength; ++k) {
    const double h = proto[static_cast<std::size_t>(k)] / sum;
    const auto j = static_cast<std::size_t>(preLength_ - 1 - k);
    preRe_[j] = static_cast<float>(h * std::cos(centreRad * k));
    preIm_[j] = static_cast<float>(h * std::sin(centreRad * k));
  }

  // Video filter as a polyphase bank of kPhases phases: the parabola
  // 1 - (2 t / videoSpanS)^2, spanning videoSpanS at every rate; each phase
  // normalised to unity gain.
  videoProtoLength_ = 2 * static_cast<int>(std::lround(videoSpanS * decimatedRateHz_ * kPhases / 2)) + 1;
  videoLength_ = (videoProtoLength_ - 1) / kPhases;
  std::vector<double> video(static_cast<std::size_t>(videoProtoLength_));
  for (int k = 0; k < videoProtoLength_; ++k) {
    const double x = 2.0 * k / (videoProtoLength_ - 1) - 1.0;
    video[static_cast<std::size_t>(k)] = 1.0 - x * x;
  }
  const int perPhase = videoLength_ + 1;
  videoTaps_.assign(static_cast<std::size_t>(perPhase * kPhases), 0.0);
  for (int phase = 0; phase < kPhases; ++phase) {
    double phaseSum = 0;
    for (int k = phase; k < videoProtoLength_; k += kPhases) phaseSum += video[static_cast<std::size_t>(k)];
    for (int j = 0; phase + j * kPhases < videoProtoLength_; ++j)
      videoTaps_[static_cast<std::size_t>(phase * perPhase + j)] =
          video[static_cast<std::size_t>(phase + j * kPhases)] / phaseSum;
  }
  if (videoLength_ + kLagSteps + 2 > kRing) throw std::invalid_argument("video filter longer than the ring");
}

std::int64_t Discriminator::LookaheadSamples() const {
  // Centre of the newest product used, plus half the video span, in input samples.
  return static_cast<std::int64_t>(videoLength_ / 2 + 2 + kLagSteps / 2) * decimation_ +
         static_cast<std::int64_t>(preDelaySamples_) + 1;
}

void Discriminator::Invalidate(std::int64_t fromSample) {
  if (!any_) return;
  const std::int64_t firstBad = FloorDiv(fromSample + decimation_ - 1, decimation_);
  if (high_ >= firstBad) {
    high_ = firstBad - 1;
    if (high_ < low_) any_ = false;
  }
}

void Discriminator::ComputeBandPass(std::int64_t i, const float* x) {
  // Eight independent partial sums per part, in two 4-lane vectors each (the
  // taps are padded with leading zeros to a multiple of eight).
  using Lanes = float __attribute__((vector_size(16)));
  Lanes re0{}, re1{}, im0{}, im1{};
  const float* hr = preRe_.data();
  const float* hi = preIm_.data();
  for (int k = 0; k < preLength_; k += 8) {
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
  const float sumRe = (re[0] + re[1]) + (re[2] + re[3]);
  const float sumIm = (im[0] + im[1]) + (im[2] + im[3]);
  const auto slot = static_cast<std::size_t>(i & (kRing - 1));
  re_[slot] = sumRe;
  im_[slot] = sumIm;
  // A real tone of peak a gives a complex output of magnitude a/2.
  amplitude_[slot] = 2.0 * std::sqrt(static_cast<double>(sumRe) * sumRe + static_cast<double>(sumIm) * sumIm);
}

void Discriminator::ComputeProduct(std::int64_t i) {
  const auto prev = static_cast<std::size_t>((i - kLagSteps) & (kRing - 1));
  const auto slot = static_cast<std::size_t>(i & (kRing - 1));
  // z[i] conj(z[i - lag]) turned back by the centre frequency's own advance
  // over the lag: its angle is the advance of (f - centre) alone, inside
  // -pi..pi for 522..3278 Hz (at the lowest decimated rate).
  const double re = static_cast<double>(re_[slot]) * re_[prev] + static_cast<double>(im_[slot]) * im_[prev];
  const double im = static_cast<double>(im_[slot]) * re_[prev] - static_cast<double>(re_[slot]) * im_[prev];
  productRe_[slot] = re * centreCos_ + im * centreSin_;
  productIm_[slot] = im * centreCos_ - re * centreSin_;
}

void Discriminator::Ensure(std::int64_t low, std::int64_t high, SampleWindow& audio) {
  // Products [low, high] need band-pass outputs [low - lag, high].
  const std::int64_t need = low - kLagSteps;
  const bool restart = !any_ || need < low_ || need > high_;
  const std::int64_t from = restart ? need : high_ + 1;
  if (from > high) return;
  // One window of input for all new outputs: output i reads samples
  // [i*D - L + 1, i*D].
  const std::int64_t first = from * decimation_ - preLength_ + 1;
  const float* x = audio.Samples(first, static_cast<int>((high - from) * decimation_ + preLength_));
  if (restart) {
    any_ = true;
    low_ = from;
    high_ = from + kLagSteps - 1;
    for (std::int64_t i = from; i <= high_; ++i) ComputeBandPass(i, x + (i - from) * decimation_);
  }
  while (high_ < high) {
    ++high_;
    ComputeBandPass(high_, x + (high_ - from) * decimation_);
    ComputeProduct(high_);
    if (high_ - low_ >= kRing) low_ = high_ - kRing + 1;
  }
}

DiscriminatorReading Discriminator::ReadingAt(DeviceTime t, SampleWindow& audio) {
  // Product i describes the input around sample i*D - delay - lag*D/2, so t
  // lies at decimated position (t*rate + delay + lag*D/2) / D; q is that
  // position in 1/kPhases steps, rounded. (Double precision keeps it exact
  // to far below a step for days of device time.)
  const double samplePosition = static_cast<double>(std::max<std::int64_t>(0, t.Nanoseconds())) * 1e-9 * rateHz_;
  const auto q = static_cast<std::int64_t>(std::floor((samplePosition + preDelaySamples_ + 0.5 * kLagSteps * decimation_) * phasesPerSample_ + 0.5));
  const std::int64_t half = (videoProtoLength_ - 1) / 2;
  const std::int64_t top = FloorDiv(q + half, kPhases);
  const auto phase = static_cast<int>(q + half - top * kPhases);
  Ensure(top - videoLength_, top, audio);

  const double* taps = &videoTaps_[static_cast<std::size_t>(phase * (videoLength_ + 1))];
  double sumRe = 0, sumIm = 0, amplitude = 0;
  for (int j = 0; j <= videoLength_; ++j) {
    const auto slot = static_cast<std::size_t>((top - j) & (kRing - 1));
    sumRe += taps[j] * productRe_[slot];
    sumIm += taps[j] * productIm_[slot];
    amplitude += taps[j] * amplitude_[slot];
  }
  return {kDiscriminatorCentreHz + FastAtan2(sumIm, sumRe) * hzPerRad_, amplitude};
}

std::uint8_t Discriminator::ValueAt(DeviceTime t, SampleWindow& audio) {
  const DiscriminatorReading reading = ReadingAt(t, audio);
  if (reading.amplitude < kSilenceAmplitude) return 0;
  return ConverterValueForFrequency(reading.frequencyHz);
}

}  // namespace quavel
