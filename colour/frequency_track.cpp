/*
 * Filters audio to a complex signal around 1900 Hz, keeps it, and reads mean frequency, SNR and
 * power from stretches of it. DesignTrack picks the decimation and widths, FrequencyTrack builds
 * two filters from them, and ReadUpTo pulls input forward in chunks through low-pass, band-pass
 * and mix-down. The filters' delays go into the track's origin, so readings are asked for in
 * window seconds. A stretch must have been reached by ReadUpTo before it is read.
 */
#include "colour/frequency_track.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/dsp/envelope_snr.h"

namespace quavel::colour {
namespace {

constexpr double kCentreHz = 1900;
constexpr double kHighestToneHz = 2300;
constexpr float kStopDb = 50;
constexpr double kLeastRateHz = 11025;  // decimated rate: at least this, or the input's
constexpr double kSignalTopHz = 3800;   // stage 1 passes the band-pass's whole width
constexpr double kTransitionHz = 600;

// A Kaiser low-pass of 6 dB cut-off cutoffHz, unity gain at 0 Hz.
std::vector<float> LowPass(double rateHz, double cutoffHz, double transitionHz) {
  // Setting the lowest bit makes the length odd, which puts the group delay, (length - 1) / 2, on
  // a whole sample.
  const auto length =
      static_cast<unsigned>(estimate_req_filter_len(static_cast<float>(transitionHz / rateHz), kStopDb)) | 1u;
  std::vector<float> h(length);
  liquid_firdes_kaiser(length, static_cast<float>(cutoffHz / rateHz), kStopDb, 0.0f, h.data());
  double sum = 0;
  for (float v : h) sum += v;
  for (float& v : h) v = static_cast<float>(v / sum);
  return h;
}

using Lanes = float __attribute__((vector_size(16)));

float Sum(Lanes a, Lanes b) {
  const Lanes s = a + b;
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

// Taps are reversed so that Apply walks the samples in memory order. Padding goes in front,
// against the oldest samples: 21 taps give length 24 with three leading zeros. The delay uses the
// unpadded count, here 10, because the zeros do not move the output in time.
Fir::Fir(const std::vector<float>& taps, const std::vector<float>& imag)
    : length_((static_cast<int>(taps.size()) + 7) / 8 * 8), delay_(0.5 * (static_cast<double>(taps.size()) - 1)) {
  re_.assign(static_cast<std::size_t>(length_), 0.0f);
  im_.assign(static_cast<std::size_t>(length_), 0.0f);
  for (std::size_t k = 0; k < taps.size(); ++k) {
    const auto j = static_cast<std::size_t>(length_) - 1 - k;
    re_[j] = taps[k];
    if (!imag.empty()) im_[j] = imag[k];
  }
}

std::complex<float> Fir::Apply(const float* x) const {
  Lanes re0{}, re1{}, im0{}, im1{};
  for (int k = 0; k < length_; k += 8) {
    Lanes x0, x1, r0, r1, i0, i1;
    __builtin_memcpy(&x0, x + k, sizeof x0);
    __builtin_memcpy(&x1, x + k + 4, sizeof x1);
    __builtin_memcpy(&r0, re_.data() + k, sizeof r0);
    __builtin_memcpy(&r1, re_.data() + k + 4, sizeof r1);
    __builtin_memcpy(&i0, im_.data() + k, sizeof i0);
    __builtin_memcpy(&i1, im_.data() + k + 4, sizeof i1);
    re0 += r0 * x0, re1 += r1 * x1, im0 += i0 * x0, im1 += i1 * x1;
  }
  return {Sum(re0, re1), Sum(im0, im1)};
}

std::complex<float> Fir::Apply(const std::complex<float>* x) const {
  float re = 0, im = 0;
  for (int k = 0; k < length_; ++k) {
    const float hr = re_[static_cast<std::size_t>(k)], hi = im_[static_cast<std::size_t>(k)];
    re += hr * x[k].real() - hi * x[k].imag();
    im += hr * x[k].imag() + hi * x[k].real();
  }
  return {re, im};
}

Fir BandPassAround(double rateHz, double halfWidthHz, double transitionHz, double centreShiftHz) {
  const std::vector<float> proto = LowPass(rateHz, halfWidthHz, transitionHz);
  std::vector<float> re(proto.size()), im(proto.size());
  // Multiplying the low-pass by a turning phasor moves its pass band to the positive centre
  // frequency only, so real input gives an analytic output. The constant phase this leaves cancels
  // in MeanHz's lag products.
  const double w = 2 * std::numbers::pi * (kCentreHz + centreShiftHz) / rateHz;
  for (std::size_t k = 0; k < proto.size(); ++k) {
    re[k] = static_cast<float>(proto[k] * std::cos(w * static_cast<double>(k)));
    im[k] = static_cast<float>(proto[k] * std::sin(w * static_cast<double>(k)));
  }
  return Fir(re, im);
}

double AnalyticTrack::MeanHz(double fromS, double toS, bool parabolic) const {
  const double u0 = Position(fromS), u1 = Position(toS);
  const double mid = (u0 + u1) / 2, half = std::max(1e-9, (u1 - u0) / 2);
  const auto n = static_cast<std::int64_t>(z.size());
  const std::int64_t lo = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(u0)) + 1);
  const std::int64_t hi = std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(std::ceil(u1)));
  std::complex<double> sum{};
  for (std::int64_t m = lo; m <= hi; ++m) {
    // Step m turns the phase from z[m - 1] to z[m]: positions m - 1 to m.
    const double a = std::max(static_cast<double>(m - 1), u0), b = std::min(static_cast<double>(m), u1);
    if (b <= a) continue;
    double weight = b - a;
    if (parabolic) {
      const double x = ((a + b) / 2 - mid) / half;
      weight *= 1 - x * x;
    }
    const std::complex<float> p = z[static_cast<std::size_t>(m)] * std::conj(z[static_cast<std::size_t>(m - 1)]);
    sum += weight * std::complex<double>(p.real(), p.imag());
  }
  return std::arg(sum) * rateHz_ / (2 * std::numbers::pi);
}

double AnalyticTrack::Snr(double fromS, double toS) const {
  const auto n = static_cast<std::int64_t>(z.size());
  const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(Position(fromS)), 0, n);
  const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(Position(toS)), lo, n);
  if (hi - lo < 2) return 0;
  double m2 = 0, m4 = 0;
  for (std::int64_t m = lo; m < hi; ++m) {
    const double p = std::norm(std::complex<double>(z[static_cast<std::size_t>(m)]));
    m2 += p;
    m4 += p * p;
  }
  const auto count = static_cast<double>(hi - lo);
  return EnvelopeSnr(m2 / count, m4 / count);
}

double AnalyticTrack::Power(double fromS, double toS) const {
  const auto n = static_cast<std::int64_t>(z.size());
  const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(Position(fromS)), 0, n);
  const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(Position(toS)), lo, n);
  double sum = 0;
  for (std::int64_t m = lo; m < hi; ++m) sum += std::norm(std::complex<double>(z[static_cast<std::size_t>(m)]));
  return hi > lo ? sum / static_cast<double>(hi - lo) : 0;
}

AnalyticTrack AnalyticTrack::Through(const Fir& band, double fromS, double toS) const {
  const auto n = static_cast<std::int64_t>(z.size());
  const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(Position(fromS))), 0, n);
  const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(Position(toS))) + 1, lo, n);
  const int length = band.Length();
  // Output j reads z up to lo + j and stands for lo + j - delay.
  AnalyticTrack out(rateHz_, originS_ + (static_cast<double>(lo) - band.Delay()) / rateHz_);
  // Apply needs length - 1 samples of history before the first output. They come from z where it
  // has them and are zeros before that: with lo 5 and length 24, 18 zeros precede z[0] to z[4].
  std::vector<std::complex<float>> padded(static_cast<std::size_t>(length - 1));
  const std::size_t before = static_cast<std::size_t>(std::min<std::int64_t>(lo, length - 1));
  padded.resize(static_cast<std::size_t>(length - 1) - before);
  padded.insert(padded.end(), z.begin() + lo - static_cast<std::int64_t>(before), z.begin() + hi);
  out.z.reserve(static_cast<std::size_t>(hi - lo));
  for (std::int64_t j = 0; j < hi - lo; ++j) out.z.push_back(band.Apply(padded.data() + j));
  return out;
}

TrackDesign DesignTrack(int sampleRateHz, double dotMs, double mostHalfWidthHz) {
  TrackDesign d;
  // 48000 Hz gives 4 and a rate of 12000 Hz, 44100 Hz gives 4 and 11025 Hz; 8000 Hz divides to 0,
  // is raised to 1 and stays undecimated.
  d.decimation = std::max(1, static_cast<int>(sampleRateHz / kLeastRateHz));
  d.rateHz = static_cast<double>(sampleRateHz) / d.decimation;
  // The tones' spread: the deviation (400 Hz either side of 1900) and the
  // dots' own rate; a finer dot needs a wider band.
  const double dotRateHz = 1000.0 / dotMs;
  d.transitionHz = kTransitionHz;
  // Dots of 0.5 ms come at 2000 Hz and ask for 500 + 1000 = 1500 Hz.
  d.halfWidthHz = std::clamp(500 + 0.5 * dotRateHz, 800.0, 1800.0);
  if (mostHalfWidthHz > 0) d.halfWidthHz = std::min(d.halfWidthHz, mostHalfWidthHz);
  // White's image (rate - 2300 Hz, folded) must stay in the stop band.
  const double imageHz = d.rateHz - kHighestToneHz - kCentreHz;
  // Applied last, so it overrides the 800 Hz floor. At a 6000 Hz rate the image stands 1800 Hz
  // from the centre and the half-width is held to 1500; at 8000 Hz the bound is 3500 and has no
  // effect.
  d.halfWidthHz = std::min(d.halfWidthHz, imageHz - d.transitionHz / 2);
  return d;
}

// The low-pass transition runs from 3800 Hz to rate - 3800 Hz, so what it lets through folds back
// no lower than 3800 Hz: at 12000 Hz it ends at 8200, which folds to 3800. Without decimation the
// filter is one unit tap with no delay. track_ takes its origin from both filters, so they must
// stay declared before it.
FrequencyTrack::FrequencyTrack(int sampleRateHz, const TrackDesign& design, std::int64_t firstSample,
                               std::int64_t lastSample, double tunedHz)
    : design_(design),
      lowPass_(design.decimation > 1 ? LowPass(sampleRateHz, design.rateHz / 2, design.rateHz - 2 * kSignalTopHz)
                                     : std::vector<float>{1.0f}),
      band_(BandPassAround(design.rateHz, design.halfWidthHz, design.transitionHz, tunedHz)),
      last_(std::max(firstSample, lastSample)),
      next_(firstSample),
      // Output m reads input up to firstSample + m * decimation and stands
      // for that sample less both stages' delays.
      track_(design.rateHz,
             (static_cast<double>(firstSample) - lowPass_.Delay() - design.decimation * band_.Delay()) / sampleRateHz),
      offsetHz_(tunedHz) {
  track_.z.reserve(static_cast<std::size_t>((last_ - firstSample + design.decimation - 1) / design.decimation));
  decimated_.assign(static_cast<std::size_t>(band_.Length() - 1), 0.0f);
}

// The offset changes only the step, not phase_ itself, so SetOffsetHz between reads causes no
// phase jump. The remainder keeps the angle within pi of zero however long the picture.
void FrequencyTrack::MixDown(std::span<std::complex<float>> z) {
  const double step = 2 * std::numbers::pi * offsetHz_ / design_.rateHz;
  for (std::complex<float>& v : z) {
    v *= std::complex<float>(std::polar(1.0, -phase_));
    phase_ = std::remainder(phase_ + step, 2 * std::numbers::pi);
  }
}

void FrequencyTrack::ReadUpTo(std::int64_t upTo, SampleWindow& audio) {
  const int d = design_.decimation, l1 = lowPass_.Length(), l2 = band_.Length();
  upTo = std::min(upTo, last_);
  constexpr int kChunkSteps = 1024;
  while (next_ < upTo) {
    // Rounded up: with d 4, next_ 100 and upTo 110, three outputs end at inputs 100, 104 and 108,
    // and next_ becomes 112. ReadSoFar can thus pass upTo.
    const std::int64_t steps = std::min<std::int64_t>(kChunkSteps, (upTo - next_ + d - 1) / d);
    const std::int64_t from = next_ - (l1 - 1);
    const int count = static_cast<int>((steps - 1) * d + l1);
    const float* x = audio.Samples(from, count);
    chunk_.assign(x, x + count);
    for (std::int64_t s = 0; s < steps; ++s) decimated_.push_back(lowPass_.Apply(chunk_.data() + s * d).real());
    const std::size_t base = decimated_.size() - static_cast<std::size_t>(steps) - static_cast<std::size_t>(l2 - 1);
    for (std::int64_t s = 0; s < steps; ++s) track_.z.push_back(band_.Apply(decimated_.data() + base + s));
    // A non-zero phase keeps the mix running after the offset returns to 0; stopping would make
    // the phase jump between chunks.
    if (offsetHz_ != 0 || phase_ != 0) MixDown(std::span(track_.z).last(static_cast<std::size_t>(steps)));
    decimated_.erase(decimated_.begin(), decimated_.end() - (l2 - 1));
    next_ += steps * d;
  }
}

}  // namespace quavel::colour
