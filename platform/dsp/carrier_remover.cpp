#include "platform/dsp/carrier_remover.h"

#include <complex>
// liquid-dsp's complex type is std::complex<float> once <complex> is in.
#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace quavel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// e^(-j 2 pi hz i / rate), the phase reduced before the cosine so that
// large indices keep their precision.
std::complex<double> Mixer(double hz, std::int64_t i, double rateHz) {
  const double cycles = hz * static_cast<double>(i) / rateHz;
  const double phase = kTwoPi * (cycles - std::floor(cycles));
  return {std::cos(phase), -std::sin(phase)};
}

// Whether line `c` of the peaks is one of a comb: two more lines of
// comparable power evenly spaced with it (c, c + d, c + 2d or c - d, c, c + d),
// as a periodic signal makes (a fax's start signal); a carrier stands alone.
bool InComb(const std::vector<std::pair<double, int>>& peaks, std::size_t c) {
  const auto comparable = [&](std::size_t k) { return peaks[k].first >= kCarrierCombShare * peaks[c].first; };
  const auto lineNear = [&](int bin, std::size_t other) {
    for (std::size_t k = 0; k < peaks.size(); ++k)
      if (k != c && k != other && comparable(k) && std::abs(peaks[k].second - bin) <= 1) return true;
    return false;
  };
  for (std::size_t a = 0; a < peaks.size(); ++a) {
    if (a == c || !comparable(a)) continue;
    const int d = peaks[a].second - peaks[c].second;
    if (lineNear(peaks[c].second + 2 * d, a) || lineNear(peaks[c].second - d, a)) return true;
  }
  return false;
}

}  // namespace

CarrierRemover::CarrierRemover(double rateHz) : rateHz_(rateHz), window_(kCarrierSegment) {
  block_.reserve(kCarrierBlock);
  for (int k = 0; k < kCarrierSegment; ++k)
    window_[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * (k + 0.5) / kCarrierSegment));
}

void CarrierRemover::Add(std::int64_t i, ComplexSample z) {
  if (i != last_ + 1) block_.clear();
  last_ = i;
  if (block_.empty()) first_ = i;
  block_.push_back(z);
  if (static_cast<int>(block_.size()) < kCarrierBlock) return;
  Analyse();
  block_.clear();
}

ComplexSample CarrierRemover::Remove(std::int64_t i, ComplexSample z) const {
  if (!found_) return z;
  const std::complex<double> line = std::complex<double>(re_, im_) * std::conj(Mixer(hz_, i, rateHz_));
  return {static_cast<float>(z.re - line.real()), static_cast<float>(z.im - line.imag())};
}

double CarrierRemover::FrequencyHz() const { return hz_; }
double CarrierRemover::Amplitude() const { return 2 * std::hypot(re_, im_); }

// The block's strongest lines within the band searched that stand alone:
// bins kCarrierLineRatio over the median and over their neighbours,
// strongest first.
std::vector<int> CarrierRemover::Peaks() const {
  const int n = kCarrierBlock;
  std::vector<std::complex<float>> in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float w = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * k / n));
    const ComplexSample z = block_[static_cast<std::size_t>(k)];
    in[static_cast<std::size_t>(k)] = {z.re * w, z.im * w};
  }
  fftplan plan = fft_create_plan(static_cast<unsigned>(n), in.data(), out.data(), LIQUID_FFT_FORWARD, 0);
  fft_execute(plan);
  fft_destroy_plan(plan);
  const double binHz = rateHz_ / n;
  const int low = static_cast<int>(std::ceil(kCarrierLowHz / binHz)), high = static_cast<int>(kCarrierHighHz / binHz);
  std::vector<double> power;
  for (int b = low - 1; b <= high + 1; ++b) power.push_back(std::norm(out[static_cast<std::size_t>(b)]));
  std::vector<double> sorted(power);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double floor = kCarrierLineRatio * sorted[sorted.size() / 2];
  std::vector<std::pair<double, int>> peaks;
  for (std::size_t k = 1; k + 1 < power.size(); ++k)
    if (power[k] > floor && power[k] >= power[k - 1] && power[k] > power[k + 1])  // silence has none
      peaks.emplace_back(power[k], low - 1 + static_cast<int>(k));
  std::sort(peaks.begin(), peaks.end(), std::greater<>());
  if (peaks.size() > kCarrierPeaks) peaks.resize(kCarrierPeaks);
  std::vector<int> bins;
  for (std::size_t k = 0; k < peaks.size() && bins.size() < kCarrierCandidates; ++k)
    if (!InComb(peaks, k)) bins.push_back(peaks[k].second);
  return bins;
}

// The block's segment sums mixed down by hz.
void CarrierRemover::SegmentSums(double hz, std::vector<std::complex<double>>& sums) const {
  constexpr int step = kCarrierSegment / 2;
  for (std::size_t s = 0; s < sums.size(); ++s) {
    std::complex<double> sum = 0;
    for (int k = 0; k < kCarrierSegment; ++k) {
      const std::int64_t at = static_cast<std::int64_t>(s) * step + k;
      const ComplexSample z = block_[static_cast<std::size_t>(at)];
      sum += static_cast<double>(window_[static_cast<std::size_t>(k)]) * std::complex<double>(z.re, z.im) *
             Mixer(hz, first_ + at, rateHz_);
    }
    sums[s] = sum / (kCarrierSegment / 2.0);
  }
}

// The line near bin `bin`: its frequency refined by the turn of the segment
// sums' phases (segment to segment, then quarter to quarter of the block),
// its mean, and whether it is there in nearly every segment.
CarrierRemover::Line CarrierRemover::Measure(int bin) const {
  constexpr int step = kCarrierSegment / 2;
  const int segments = (kCarrierBlock - kCarrierSegment) / step + 1;
  std::vector<std::complex<double>> sums(static_cast<std::size_t>(segments));
  double hz = bin * rateHz_ / kCarrierBlock;
  SegmentSums(hz, sums);
  std::complex<double> turn = 0;
  for (std::size_t s = 1; s < sums.size(); ++s) turn += sums[s] * std::conj(sums[s - 1]);
  hz += std::arg(turn) / kTwoPi * rateHz_ / step;
  for (int pass = 0; pass < 2; ++pass) {
    SegmentSums(hz, sums);
    std::array<std::complex<double>, 4> quarter{};
    for (int s = 0; s < segments; ++s)
      quarter[static_cast<std::size_t>(4 * s / segments)] += sums[static_cast<std::size_t>(s)];
    std::complex<double> slow = 0;
    for (std::size_t q = 1; q < quarter.size(); ++q) slow += quarter[q] * std::conj(quarter[q - 1]);
    hz += std::arg(slow) / kTwoPi * rateHz_ / (static_cast<double>(segments) / 4 * step);
  }
  SegmentSums(hz, sums);
  std::complex<double> mean = 0;
  for (const auto& s : sums) mean += s;
  mean /= segments;
  double total = 0;
  for (const ComplexSample z : block_) total += static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im;
  // Present: each segment's sum along the mean at least kCarrierPresent of
  // it, in all but kCarrierGaps of them and never kCarrierLongestGap in a
  // row (a picture tone near the carrier can cancel it in a few; the
  // picture's own line is gone for a whole sync pulse).
  const double level2 = std::norm(mean);
  int below = 0, run = 0, longest = 0;
  for (const auto& s : sums) {
    run = (s * std::conj(mean)).real() < kCarrierPresent * level2 ? run + 1 : 0;
    below += run > 0;
    longest = std::max(longest, run);
  }
  const double share = level2 / (total / kCarrierBlock);  // a tone alone is the signal, not a carrier
  const bool present = share >= kCarrierLeast && share <= kCarrierMost && below <= kCarrierGaps * segments &&
                       longest <= kCarrierLongestGap;
  return {hz, mean.real(), mean.imag(), present};
}

void CarrierRemover::Analyse() {
  if (found_) {  // the carrier followed: measured where it is, present or not
    const Line line = Measure(static_cast<int>(std::lround(hz_ * kCarrierBlock / rateHz_)));
    if (std::abs(line.hz - hz_) <= kCarrierSameHz) hz_ = line.hz, re_ = line.re, im_ = line.im;
    misses_ = line.present ? 0 : misses_ + 1;
    if (misses_ >= kCarrierBlocksToFind) found_ = false, run_ = 0;
    return;
  }
  Line chosen;
  for (const int bin : Peaks()) {
    const Line line = Measure(bin);
    if (!line.present) continue;
    chosen = line;
    if (run_ == 0 || std::abs(line.hz - runHz_) <= kCarrierSameHz) break;  // the one already followed first
  }
  Judge(chosen);
}

// A carrier is found once kCarrierBlocksToFind blocks in a row have a
// present line at one frequency.
void CarrierRemover::Judge(const Line& line) {
  if (!line.present) {
    run_ = 0;
    return;
  }
  run_ = run_ > 0 && std::abs(line.hz - runHz_) <= kCarrierSameHz ? run_ + 1 : 1;
  runHz_ = line.hz;
  if (run_ < kCarrierBlocksToFind) return;
  found_ = true;
  misses_ = 0;
  hz_ = line.hz, re_ = line.re, im_ = line.im;
}

}  // namespace quavel
