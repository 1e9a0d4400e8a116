// Frequency discriminator of the simulated converter (see discriminator.h).
// Work per reading: new band-pass outputs since the last reading (5.6..6.1
// per 512 us clock period, PreFilterLength() complex taps each, one complex
// lag product each), then one video-filter sum of VideoFilterLength() + 1
// taps over the products and the level, and one atan2. With the robust rules
// also the directions summed over the sync hold's window behind, the noise
// estimate from running sums, and, around a sync pulse, the window ahead,
// the narrow-band detector's tones over it and, where those let a reading
// through, one pass over the products of the pulse to locate its end; at a
// pulse's start, the directions over the header-bit window ahead. The line
// timing is refitted once per pulse end (a few thousand operations). A low
// reading that starts no pulse (about one in a hundred on a poor channel)
// takes four more video-filter sums around it.
#include "platform/dsp/discriminator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/dsp/fast_atan2.h"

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
const double kSyncCleanSnr = std::pow(10.0, kSyncCleanSnrDb / 10);
const double kSyncSteadySnr = std::pow(10.0, kSyncSteadySnrDb / 10);
const double kMissingPulseSnr = std::pow(10.0, kMissingPulseSnrDb / 10);
const double kStrayStartSnr = std::pow(10.0, kStrayStartSnrDb / 10);
// The interface clock's period: the receivers take one reading per period.
constexpr double kClockPeriodS = static_cast<double>(kClockPeriod.Nanoseconds()) * 1e-9;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::uint8_t ConverterValueForFrequency(double frequencyHz) {
  const double value = std::clamp(65.0 + 0.225 * (frequencyHz - 1500.0), 0.0, 255.0);
  return static_cast<std::uint8_t>(value + 0.5);  // rounds halves up, as round() does for values >= 0
}

Discriminator::Discriminator(int sampleRateHz, double videoSpanS, bool robust)
    : rateHz_(sampleRateHz), robust_(robust) {
  if (sampleRateHz < 6000) throw std::invalid_argument("audio sample rate below 6000 Hz");
  decimation_ = std::max(1, static_cast<int>(sampleRateHz / kMinDecimatedRateHz));
  decimatedRateHz_ = static_cast<double>(sampleRateHz) / decimation_;
  phasesPerSample_ = static_cast<double>(kPhases) / decimation_;
  const double centreLagRad = kTwoPi * kDiscriminatorCentreHz / decimatedRateHz_ * kLagSteps;
  centreCos_ = std::cos(centreLagRad);
  centreSin_ = std::sin(centreLagRad);
  hzPerRad_ = decimatedRateHz_ / (kTwoPi * kLagSteps);
  for (int k = 0; k < kToneBins; ++k) {
    const double hz = k == 0 ? kSyncToneHz : 1500.0 + 200.0 * (k - 1);
    binCos_[static_cast<std::size_t>(k)] = std::cos(kTwoPi * hz / decimatedRateHz_);
    binSin_[static_cast<std::size_t>(k)] = -std::sin(kTwoPi * hz / decimatedRateHz_);
  }

  // Band-pass: real low-pass prototype, unity gain at 0 Hz, shifted to the
  // centre; stored time-reversed, padded in front with zeros to a multiple of 8.
  // An odd length, so the group delay is a whole number of samples.
  const int designLength =
      static_cast<int>(estimate_req_filter_len(static_cast<float>(kPreTransitionHz / sampleRateHz), kPreStopDb)) | 1;
  std::vector<float> proto(static_cast<std::size_t>(designLength));
  liquid_firdes_kaiser(static_cast<unsigned>(designLength), static_cast<float>(kPreCutoffHz / sampleRateHz), kPreStopDb,
                       0.0f, proto.data());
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

  // Video filters: one bank for the base span and, when the span adapts to
  // the noise, kVideoBanks - 1 longer ones in equal ratios up to kVideoSpanMaxS.
  banks_.push_back(MakeVideoBank(videoSpanS));
  if (robust_) {
    for (int k = 1; k < kVideoBanks; ++k)
      banks_.push_back(MakeVideoBank(
          videoSpanS * std::pow(kVideoSpanMaxS / videoSpanS, static_cast<double>(k) / (kVideoBanks - 1))));
  }
  snrHalf_ = static_cast<int>(std::lround(kSnrWindowS * decimatedRateHz_ / 2));
  // The span minimising blur plus frequency noise grows as SNR^(-1/5) (the
  // noise falls as span^-3 in power, the blur grows as span^2): bank k (of
  // spans in equal ratios r) serves SNRs where that span rounds to it, below
  // full * r^(-5 (k - 1/2)).
  const double ratioStep = std::log(kVideoSpanMaxS / videoSpanS) / (kVideoBanks - 1);
  for (std::size_t k = 1; k < banks_.size(); ++k)
    bankSnrBounds_.push_back(std::pow(10.0, kFullSpanSnrDb / 10) *
                             std::exp(-5.0 * (static_cast<double>(k) - 0.5) * ratioStep));
  syncBehind_ = std::max(1, static_cast<int>(std::lround(kSyncBehindS * decimatedRateHz_)));
  syncAhead_ = std::max(1, static_cast<int>(std::lround(kSyncAheadS * decimatedRateHz_)));
  syncStartAhead_ = std::max(1, static_cast<int>(std::lround(kSyncStartAheadS * decimatedRateHz_)));
  pulseBehind_ = static_cast<int>(std::lround(kPulseEndBehindS * decimatedRateHz_));
  pulseAhead_ = std::min(snrHalf_, static_cast<int>(std::lround(kPulseEndAheadS * decimatedRateHz_)));
  headerBitAhead_ = std::min(snrHalf_, static_cast<int>(std::lround(kHeaderBitAheadS * decimatedRateHz_)));
  pulseMargin_ = static_cast<int>(std::lround(kPulseEndMargin * kClockPeriodS * decimatedRateHz_));
  // A product's angle for a tone of f is a(f) = 2 pi (f - centre) lag / rate.
  const double syncAngle = kTwoPi * (kSyncToneHz - kDiscriminatorCentreHz) / decimatedRateHz_ * kLagSteps;
  const double blackAngle = kTwoPi * (1500.0 - kDiscriminatorCentreHz) / decimatedRateHz_ * kLagSteps;
  scoreRe_ = std::cos(syncAngle) - std::cos(blackAngle);
  scoreIm_ = std::sin(syncAngle) - std::sin(blackAngle);
  // One reading reaches from the window behind to the readings a few periods
  // on (a click's neighbours) and the end of the noise estimate's window.
  const int longest = banks_.back().length;
  const int clickReach = static_cast<int>(std::ceil((kClickNearPeriods + 1) * kClockPeriodS * decimatedRateHz_));
  const int ahead = std::max({syncAhead_, longest / 2 + clickReach, snrHalf_});
  const int behind = std::max({syncBehind_, longest / 2 + clickReach, snrHalf_, pulseBehind_ + 2});
  if (robust_ ? ahead + behind + kLagSteps + 4 > kRing : longest + kLagSteps + 2 > kRing)
    throw std::invalid_argument("converter windows longer than the ring");
}

Discriminator::VideoBank Discriminator::MakeVideoBank(double spanS) const {
  // A polyphase bank of kPhases phases: the parabola 1 - (2 t / spanS)^2,
  // spanning spanS at every rate; each phase normalised to unity gain.
  VideoBank bank;
  bank.protoLength = 2 * static_cast<int>(std::lround(spanS * decimatedRateHz_ * kPhases / 2)) + 1;
  bank.length = (bank.protoLength - 1) / kPhases;
  std::vector<double> video(static_cast<std::size_t>(bank.protoLength));
  for (int k = 0; k < bank.protoLength; ++k) {
    const double x = 2.0 * k / (bank.protoLength - 1) - 1.0;
    video[static_cast<std::size_t>(k)] = 1.0 - x * x;
  }
  const int perPhase = bank.length + 1;
  bank.taps.assign(static_cast<std::size_t>(perPhase * kPhases), 0.0);
  for (int phase = 0; phase < kPhases; ++phase) {
    double phaseSum = 0;
    for (int k = phase; k < bank.protoLength; k += kPhases) phaseSum += video[static_cast<std::size_t>(k)];
    for (int j = 0; phase + j * kPhases < bank.protoLength; ++j)
      bank.taps[static_cast<std::size_t>(phase * perPhase + j)] =
          video[static_cast<std::size_t>(phase + j * kPhases)] / phaseSum;
  }
  return bank;
}

std::int64_t Discriminator::LookaheadSamples() const {
  // Centre of the newest product used, in input samples: half the longest
  // video span; when robust, also the sync hold's window ahead, the readings
  // up to kClickNearPeriods + 1 periods on and half the noise estimate's
  // window (the longest of these).
  const int longest = banks_.back().length;
  const int clickReach = static_cast<int>(std::ceil((kClickNearPeriods + 1) * kClockPeriodS * decimatedRateHz_));
  const int ahead = robust_ ? std::max({syncAhead_ + 1, longest / 2 + 2 + clickReach, snrHalf_ + 1}) : longest / 2 + 2;
  return static_cast<std::int64_t>(ahead + kLagSteps / 2) * decimation_ + static_cast<std::int64_t>(preDelaySamples_) +
         1;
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
  const double power = 4.0 * (static_cast<double>(sumRe) * sumRe + static_cast<double>(sumIm) * sumIm);
  amplitude_[slot] = std::sqrt(power);
  if (!robust_) return;  // the sums serve only the robust rules
  // Running sums of the envelope's second and fourth powers, for the SNR.
  const auto prev = static_cast<std::size_t>((i - 1) & (kRing - 1));
  power2Sum_[slot] = (restartSums_ ? 0.0 : power2Sum_[prev]) + power;
  power4Sum_[slot] = (restartSums_ ? 0.0 : power4Sum_[prev]) + power * power;
  restartSums_ = false;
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
  if (!robust_) return;  // the directions serve only the robust rules
  const double magnitude = std::sqrt(productRe_[slot] * productRe_[slot] + productIm_[slot] * productIm_[slot]);
  unitRe_[slot] = magnitude > 0 ? productRe_[slot] / magnitude : 0.0;
  unitIm_[slot] = magnitude > 0 ? productIm_[slot] / magnitude : 0.0;
  const double root = std::sqrt(magnitude);
  rootRe_[slot] = magnitude > 0 ? productRe_[slot] / root : 0.0;
  rootIm_[slot] = magnitude > 0 ? productIm_[slot] / root : 0.0;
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
    restartSums_ = true;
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

std::int64_t Discriminator::PhasePosition(DeviceTime t) const {
  // Product i describes the input around sample i*D - delay - lag*D/2, so t
  // lies at decimated position (t*rate + delay + lag*D/2) / D; q is that
  // position in 1/kPhases steps, rounded. (Double precision keeps it exact
  // to far below a step for days of device time.)
  const double samplePosition = static_cast<double>(std::max<std::int64_t>(0, t.Nanoseconds())) * 1e-9 * rateHz_;
  return static_cast<std::int64_t>(
      std::floor((samplePosition + preDelaySamples_ + 0.5 * kLagSteps * decimation_) * phasesPerSample_ + 0.5));
}

Discriminator::WindowSum Discriminator::SumWindow(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  // Each product counts by its direction alone, so a burst of noise (a few
  // products of large magnitude) cannot outweigh the tone around it.
  Ensure(from, to, audio);
  double sumRe = 0, sumIm = 0;
  for (std::int64_t i = from; i <= to; ++i) {
    const auto slot = static_cast<std::size_t>(i & (kRing - 1));
    sumRe += unitRe_[slot];
    sumIm += unitIm_[slot];
  }
  return {kDiscriminatorCentreHz + FastAtan2(sumIm, sumRe) * hzPerRad_,
          std::sqrt(sumRe * sumRe + sumIm * sumIm) / static_cast<double>(to - from + 1)};
}

double Discriminator::EnvelopeSnr(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  // Second and fourth moments of the band-pass output's envelope: a steady
  // envelope S plus complex Gaussian noise N has M2 = S + N and
  // M4 = S^2 + 4 S N + 2 N^2, so S = sqrt(2 M2^2 - M4). The signal's own
  // frequency changes leave its envelope steady.
  Ensure(from, to, audio);  // band-pass outputs from `from` - kLagSteps on
  const auto last = static_cast<std::size_t>(to & (kRing - 1));
  const auto before = static_cast<std::size_t>((from - 1) & (kRing - 1));
  const auto count = static_cast<double>(to - from + 1);
  const double m2 = (power2Sum_[last] - power2Sum_[before]) / count;
  const double m4 = (power4Sum_[last] - power4Sum_[before]) / count;
  const double signal = std::sqrt(std::max(0.0, 2 * m2 * m2 - m4));
  const double noise = m2 - signal;
  return noise > 0 ? signal / noise : 1e9;
}

double Discriminator::SyncToneRatio(std::int64_t from, std::int64_t to, SampleWindow& audio) {
  Ensure(from, to, audio);
  std::array<double, kToneBins> sumRe{}, sumIm{}, rotRe{}, rotIm{};
  rotRe.fill(1.0);
  for (std::int64_t i = from; i <= to; ++i) {
    const auto slot = static_cast<std::size_t>(i & (kRing - 1));
    const double zr = re_[slot], zi = im_[slot];
    for (std::size_t k = 0; k < kToneBins; ++k) {
      sumRe[k] += zr * rotRe[k] - zi * rotIm[k];
      sumIm[k] += zr * rotIm[k] + zi * rotRe[k];
      const double r = rotRe[k] * binCos_[k] - rotIm[k] * binSin_[k];
      rotIm[k] = rotRe[k] * binSin_[k] + rotIm[k] * binCos_[k];
      rotRe[k] = r;
    }
  }
  const double sync = sumRe[0] * sumRe[0] + sumIm[0] * sumIm[0];
  double picture = 0;
  for (std::size_t k = 1; k < kToneBins; ++k) picture = std::max(picture, sumRe[k] * sumRe[k] + sumIm[k] * sumIm[k]);
  return picture > 0 ? sync / picture : 1e9;
}

double Discriminator::InBandSnr(std::int64_t centre, SampleWindow& audio) {
  return EnvelopeSnr(centre - snrHalf_, centre + snrHalf_, audio);
}

std::size_t Discriminator::BankFor(double snr) const {
  std::size_t bank = 0;
  while (bank < bankSnrBounds_.size() && snr < bankSnrBounds_[bank]) ++bank;
  return bank;
}

DiscriminatorReading Discriminator::ReadingAt(DeviceTime t, SampleWindow& audio) {
  if (banks_.size() == 1) return ReadingWith(banks_.front(), t, audio);
  const double snr = InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio);
  return ReadingWith(banks_[BankFor(snr)], t, audio);
}

DiscriminatorReading Discriminator::ReadingWith(const VideoBank& bank, DeviceTime t, SampleWindow& audio,
                                                bool rootWeights) {
  const std::int64_t q = PhasePosition(t);
  const std::int64_t half = (bank.protoLength - 1) / 2;
  const std::int64_t top = FloorDiv(q + half, kPhases);
  const auto phase = static_cast<int>(q + half - top * kPhases);
  Ensure(top - bank.length, top, audio);

  const double* taps = &bank.taps[static_cast<std::size_t>(phase * (bank.length + 1))];
  const std::array<double, kRing>& re = rootWeights ? rootRe_ : productRe_;
  const std::array<double, kRing>& im = rootWeights ? rootIm_ : productIm_;
  double sumRe = 0, sumIm = 0, amplitude = 0;
  for (int j = 0; j <= bank.length; ++j) {
    const auto slot = static_cast<std::size_t>((top - j) & (kRing - 1));
    sumRe += taps[j] * re[slot];
    sumIm += taps[j] * im[slot];
    amplitude += taps[j] * amplitude_[slot];
  }
  return {kDiscriminatorCentreHz + FastAtan2(sumIm, sumRe) * hzPerRad_, amplitude};
}

std::uint8_t Discriminator::PlainValueAt(DeviceTime t, SampleWindow& audio) {
  const DiscriminatorReading reading = ReadingWith(banks_.front(), t, audio);
  if (reading.amplitude < kSilenceAmplitude) return 0;
  return ConverterValueForFrequency(reading.frequencyHz);
}

bool Discriminator::FollowsLow(DeviceTime t) const {
  return lastReadingNs_ >= 0 && lastValue_ < kSyncLimit &&
         t.Nanoseconds() - lastReadingNs_ <= kClockPeriod.Nanoseconds() * 3 / 2;
}

bool Discriminator::SteadySyncBehind(DeviceTime t, SampleWindow& audio) {
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  const WindowSum behind = SumWindow(centre - syncBehind_ + 1, centre, audio);
  const bool steady = behind.frequencyHz < kSyncToneLimitHz && behind.coherence >= kSyncSteadyCoherence;
  if (steady) steadySyncNs_ = t.Nanoseconds();
  return steady;
}

bool Discriminator::IsHeaderTone(const WindowSum& window) {
  return window.coherence >= kHeaderToneCoherence && window.frequencyHz >= kSyncToneLimitHz &&
         window.frequencyHz < kHeaderToneLimitHz;
}

bool Discriminator::HeldAsSync(DeviceTime t, bool syncBehind, SampleWindow& audio) {
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  const bool afterLow = FollowsLow(t);
  if (!syncBehind && !afterLow) return false;
  const WindowSum ahead = SumWindow(centre + 1, centre + syncAhead_, audio);
  if (ahead.frequencyHz < kSyncToneLimitHz) return true;  // the pulse goes on
  // The narrow-band detector over the same window: a sync tone still as
  // strong as a picture tone's (a fade or a second path that the frequency
  // reading misjudges) holds; a picture tone well above it ends the pulse
  // unless the next period would still read low.
  // Over 2 ms the detector cannot tell the sync tone from the header's
  // 1300 Hz bits: a steady tone that reads above the sync limit but below
  // kHeaderToneLimitHz is such a bit, not a pulse.
  const double toneRatio = SyncToneRatio(centre + 1, centre + syncAhead_, audio);
  if (toneRatio > kSyncToneHoldRatio && !IsHeaderTone(ahead)) return true;
  if (toneRatio < kSyncToneEndRatio) return PlainValueAt(t + kClockPeriod, audio) < kSyncLimit;
  // No clean tone ahead (a burst of noise, a fade) shortly after a steady
  // pulse: held.
  const bool recentSync =
      syncBehind || (afterLow && steadySyncNs_ >= 0 && t.Nanoseconds() - steadySyncNs_ <= kSyncBurstHold.Nanoseconds());
  if (recentSync) {
    // Clean: the envelope steady; a tone changing its frequency may turn the
    // products' directions, but never makes the envelope noisy.
    const double snr = EnvelopeSnr(centre + 1, centre + syncAhead_, audio);
    if (snr < kSyncCleanSnr || (ahead.coherence < kSyncSteadyCoherence && snr < kSyncSteadySnr)) return true;
  }
  // A picture tone ahead: the pulse is ending; held while one of the next
  // two periods would still read low. Right after a low reading the same
  // holds without a steady tone behind: a lone high reading inside a pulse
  // that a fade has left noisy does not end it.
  return PlainValueAt(t + kClockPeriod, audio) < kSyncLimit ||
         PlainValueAt(t + kClockPeriod + kClockPeriod, audio) < kSyncLimit;
}

bool Discriminator::HeaderBitAhead(DeviceTime t, SampleWindow& audio) {
  // A 1300 Hz bit reads 20, a few values above the sync limit, so noise takes
  // single readings of it below; over the longer window its frequency is sure.
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  const WindowSum bit = SumWindow(centre + 1, centre + headerBitAhead_, audio);
  return bit.coherence >= kHeaderToneCoherence && bit.frequencyHz >= kSyncToneLimitHz &&
         bit.frequencyHz < kHeaderBitLimitHz;
}

bool Discriminator::MixedWithSync(DeviceTime t, SampleWindow& audio) {
  // Two paths, the first turned to the picture, the second still on sync.
  const std::uint8_t next = PlainValueAt(t + kClockPeriod, audio);
  if (next < kSyncLimit || next >= kMixedLimit || HeaderBitAhead(t, audio)) return false;
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  return SyncToneRatio(centre + 1, centre + syncAhead_, audio) > kMixedToneRatio;
}

bool Discriminator::SyncStarts(DeviceTime t, SampleWindow& audio) {
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  if (HeaderBitAhead(t, audio)) return false;
  // Late in a pulse (sync behind): a start, however weak the pulse.
  if (SumWindow(centre - syncBehind_ + 1, centre, audio).frequencyHz < kSyncToneLimitHz) return true;
  const WindowSum ahead = SumWindow(centre + 1, centre + syncStartAhead_, audio);
  if (ahead.frequencyHz >= kSyncToneLimitHz && ahead.coherence >= kSyncSteadyCoherence) return false;
  return PlainValueAt(t + kClockPeriod, audio) < kSyncLimit ||
         PlainValueAt(t + kClockPeriod + kClockPeriod, audio) < kSyncLimit;
}

std::int64_t Discriminator::LocatedPulseEnd(DeviceTime t, SampleWindow& audio) {
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  std::int64_t from = centre - pulseBehind_;
  if (pulseStartNs_ >= 0) from = std::max(from, FloorDiv(PhasePosition(DeviceTime(pulseStartNs_)), kPhases) - 2);
  const std::int64_t to = centre + pulseAhead_;
  Ensure(from, to, audio);
  // The end of the largest rise of the running sum: the sync tone scores
  // above 0, the picture's tones below.
  double sum = 0, lowest = 0, largestRise = -1;
  std::int64_t end = from;
  for (std::int64_t i = from; i <= to; ++i) {
    const auto slot = static_cast<std::size_t>(i & (kRing - 1));
    sum += productRe_[slot] * scoreRe_ + productIm_[slot] * scoreIm_;
    lowest = std::min(lowest, sum);
    if (sum - lowest > largestRise) largestRise = sum - lowest, end = i;
  }
  return end;
}

bool Discriminator::PulseGoesOn(DeviceTime t, SampleWindow& audio) {
  const std::int64_t centre = FloorDiv(PhasePosition(t), kPhases);
  // A header bit ahead (1300 Hz, which scores as sync against black): not a
  // pulse, whatever the sum behind says.
  if (IsHeaderTone(SumWindow(centre + 1, centre + syncAhead_, audio))) return false;
  return LocatedPulseEnd(t, audio) > centre + pulseMargin_;
}

bool Discriminator::FillsMissingPulse(DeviceTime t, SampleWindow& audio) {
  const std::optional<std::int64_t> end = timing_.PredictedEnd(t.Nanoseconds());
  if (!end) return false;
  const std::int64_t now = t.Nanoseconds(), period = kClockPeriod.Nanoseconds();
  if (now < *end - timing_.PulseNs() + period || now > *end - period * 3 / 2) return false;
  if (fillingEndNs_ == *end) return true;
  // A pulse of its own (however short) is there: the other rules read it.
  if (lastOwnLowNs_ >= 0 && lastOwnLowNs_ > *end - timing_.PulseNs() - 3 * period) return false;
  if (InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio) >= kMissingPulseSnr) return false;
  fillingEndNs_ = *end;
  return true;
}

bool Discriminator::HoldOutlastsTiming(DeviceTime t, SampleWindow& audio) {
  const std::optional<std::int64_t> end = timing_.PredictedEnd(t.Nanoseconds());
  if (!end) return false;
  const std::int64_t now = t.Nanoseconds();
  if (now <= *end + kHoldPastEndPeriods * kClockPeriod.Nanoseconds() || now > *end + timing_.PulseNs()) return false;
  return InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio) < kStrayStartSnr;
}

bool Discriminator::StrayStart(DeviceTime t, SampleWindow& audio) {
  const std::optional<std::int64_t> end = timing_.PredictedEnd(t.Nanoseconds());
  if (!end) return false;
  const std::int64_t now = t.Nanoseconds();
  if (now >= *end - timing_.PulseNs() - kStrayStartMargin.Nanoseconds() && now <= *end + 2 * kClockPeriod.Nanoseconds())
    return false;
  return InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio) < kStrayStartSnr;
}

void Discriminator::FollowRuns(DeviceTime t, std::uint8_t value, bool afterLow, bool filled) {
  const std::int64_t now = t.Nanoseconds();
  if (value < kSyncLimit) {
    if (lastReadingNs_ < 0 || lastValue_ >= kSyncLimit || !afterLow) runStartNs_ = now;
    if (!filled) lastOwnLowNs_ = now;
  } else if (lastReadingNs_ >= 0 && lastValue_ < kSyncLimit && runStartNs_ >= 0 &&
             now - runStartNs_ >= 4 * kClockPeriod.Nanoseconds() && steadySyncNs_ >= runStartNs_) {
    timing_.NoteEnd(now, now - runStartNs_);
  }
}

std::uint8_t Discriminator::PictureValueAround(DeviceTime t, SampleWindow& audio) {
  // The reading itself is most likely a click (a low run of one reading, or
  // a stray one in a weak signal), and the video filter spreads a click over
  // its span, so the readings from kClickNearPeriods on either side stand
  // for the picture: the median of the four at kClickNearPeriods and one
  // period further, each on the span the noise calls for.
  const std::size_t bank = BankFor(InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio));
  auto valueAt = [&](int periods) {
    const DeviceTime u(t.Nanoseconds() + periods * kClockPeriod.Nanoseconds());
    return static_cast<int>(ConverterValueForFrequency(ReadingWith(banks_[bank], u, audio, bank != 0).frequencyHz));
  };
  std::array<int, 4> around{valueAt(-kClickNearPeriods - 1), valueAt(-kClickNearPeriods), valueAt(kClickNearPeriods),
                            valueAt(kClickNearPeriods + 1)};
  std::sort(around.begin(), around.end());
  return static_cast<std::uint8_t>(std::max<int>(kSyncLimit, (around[1] + around[2] + 1) / 2));
}

std::uint8_t Discriminator::ValueAt(DeviceTime t, SampleWindow& audio) {
  // Sync or picture is decided on the base span's reading, so the pulses'
  // edges stay where the base span puts them; picture values come from the
  // span the noise calls for.
  const DiscriminatorReading reading = ReadingWith(banks_.front(), t, audio);
  const bool silent = reading.amplitude < kSilenceAmplitude;
  std::uint8_t value = silent ? 0 : ConverterValueForFrequency(reading.frequencyHz);
  const bool afterLow = FollowsLow(t);
  bool filled = false;
  if (value < kSyncLimit && !afterLow) pulseStartNs_ = t.Nanoseconds();
  if (robust_ && !silent) {
    const bool syncBehind = SteadySyncBehind(t, audio);
    // A hold right after a reading of 16 or more starts a pulse: not in a
    // header bit either.
    // No hold outlasts the pulse the line timing expects (in a weak signal).
    const bool overlong = HoldOutlastsTiming(t, audio);
    if (value >= kSyncLimit && !overlong && !(!afterLow && syncBehind && HeaderBitAhead(t, audio)) &&
        (HeldAsSync(t, syncBehind, audio) || ((syncBehind || afterLow) && PulseGoesOn(t, audio)))) {
      value = kSyncLimit - 1;
    } else if (value >= kSyncLimit && !overlong && value < kMixedLimit && afterLow && MixedWithSync(t, audio)) {
      value = kSyncLimit - 1;
    } else if (value < kSyncLimit && !afterLow && !SyncStarts(t, audio)) {
      value = PictureValueAround(t, audio);
    } else if (value >= kSyncLimit && FillsMissingPulse(t, audio)) {
      value = kSyncLimit - 1;
      filled = true;
    } else if (value >= kSyncLimit) {
      const double snr = InBandSnr(FloorDiv(PhasePosition(t), kPhases), audio);
      if (const std::size_t bank = BankFor(snr); bank != 0)
        value = std::max(kSyncLimit, ConverterValueForFrequency(ReadingWith(banks_[bank], t, audio, true).frequencyHz));
    }
  }
  // However a pulse would start here, it does not when the line timing
  // expects none near and the signal is weak.
  if (robust_ && !silent && value < kSyncLimit && !afterLow && !filled && StrayStart(t, audio))
    value = PictureValueAround(t, audio);
  if (robust_) FollowRuns(t, value, afterLow, filled);
  lastReadingNs_ = t.Nanoseconds();
  lastValue_ = value;
  return value;
}

}  // namespace quavel
