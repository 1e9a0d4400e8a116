#include "platform/dsp/carrier_remover.h"

#include "platform/dsp/envelope_snr.h"

#include <complex>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>

namespace quavel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kStep = kCarrierSegment / 2;
constexpr int kSegments = (kCarrierBlock - kCarrierSegment) / kStep + 1;

// e^(-j 2 pi hz i / rate), the phase reduced before the cosine so that
// large indices keep their precision.
std::complex<double> Mixer(double hz, std::int64_t i, double rateHz) {
  const double cycles = hz * static_cast<double>(i) / rateHz;
  const double phase = kTwoPi * (cycles - std::floor(cycles));
  return {std::cos(phase), -std::sin(phase)};
}

// A spectral peak: its power and its place in bins, refined between them.
struct Peak {
  double power = 0, bin = 0;
};

// Whether peak `c` is one of a comb: kCarrierCombLines more peaks of
// comparable power on a grid c + k d (0 < |k| <= kCarrierCombReach, d
// kCarrierCombLeastHz or more, each within kCarrierCombBins of its place),
// as a periodic signal makes (a fax's start signal); a carrier stands alone.
bool InComb(const std::vector<Peak>& peaks, std::size_t c, double leastSpacing) {
  const auto comparable = [&](std::size_t k) { return peaks[k].power >= kCarrierCombShare * peaks[c].power; };
  const auto peakAt = [&](double bin) {
    for (std::size_t k = 0; k < peaks.size(); ++k)
      if (k != c && comparable(k) && std::abs(peaks[k].bin - bin) <= kCarrierCombBins) return true;
    return false;
  };
  for (std::size_t a = 0; a < peaks.size(); ++a) {
    if (a == c || !comparable(a)) continue;
    const double d = peaks[a].bin - peaks[c].bin;
    if (std::abs(d) < leastSpacing) continue;
    int lines = 0;
    for (int k = -kCarrierCombReach; k <= kCarrierCombReach; ++k) lines += k != 0 && peakAt(peaks[c].bin + k * d);
    if (lines >= kCarrierCombLines) return true;
  }
  return false;
}

}  // namespace

CarrierRemover::CarrierRemover(double rateHz)
    : rateHz_(rateHz),
      block_(kCarrierBlock),
      have_(kCarrierBlock),
      whole_(kSegments),
      segmentHz_(kSegments),
      window_(kCarrierSegment),
      hann_(kCarrierBlock),
      fft_(kCarrierBlock) {
  for (int k = 0; k < kCarrierBlock; ++k)
    hann_[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * k / kCarrierBlock));
  for (int k = 0; k < kCarrierSegment; ++k)
    window_[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * (k + 0.5) / kCarrierSegment));
}

// A block ends: searched when enough of it is there, unless nothing is
// found or followed and its envelope is steady; then the next
// kCarrierSteadySkip blocks are left out (a clean signal is looked at once in
// every kCarrierSteadySkip + 1 blocks, and no more).
void CarrierRemover::NextBlock(std::int64_t i, ComplexSample z) {
  if (skipping_ > 0) {
    --skipping_;
  } else if (open_ && count_ >= kCarrierLeastFill * kCarrierBlock) {
    if (!found_ && run_ == 0 && Steady())
      skipping_ = kCarrierSteadySkip;
    else
      Analyse();
  }
  first_ = i, count_ = 0, open_ = true;
  if (skipping_ > 0) return;
  std::fill(block_.begin(), block_.end(), ComplexSample{});
  std::fill(have_.begin(), have_.end(), std::uint8_t{0});
  block_[0] = z, have_[0] = 1, count_ = 1;
}

ComplexSample CarrierRemover::Subtract(std::int64_t i, ComplexSample z) const {
  const std::complex<double> line = std::complex<double>(re_, im_) * std::conj(Mixer(hz_, i, rateHz_));
  return {static_cast<float>(z.re - line.real()), static_cast<float>(z.im - line.imag())};
}

double CarrierRemover::FrequencyHz() const { return hz_; }

// The block's strongest lines within the band searched that stand alone:
// bins kCarrierLineRatio over the median and over their neighbours,
// strongest first.
CarrierRemover::Peaks CarrierRemover::FindPeaks() const {
  const int n = kCarrierBlock;
  std::vector<std::complex<float>> out(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = {block_[k].re * hann_[k], block_[k].im * hann_[k]};
  fft_.Forward(out);
  const double binHz = rateHz_ / n;
  const int low = static_cast<int>(std::ceil(kCarrierLowHz / binHz)), high = static_cast<int>(kCarrierHighHz / binHz);
  std::vector<double> power;
  for (int b = low - 1; b <= high + 1; ++b) power.push_back(std::norm(out[static_cast<std::size_t>(b)]));
  std::vector<double> sorted(power);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double floor = kCarrierLineRatio * sorted[sorted.size() / 2];
  std::vector<Peak> peaks;
  for (std::size_t k = 1; k + 1 < power.size(); ++k)
    if (power[k] > floor && power[k] >= power[k - 1] && power[k] > power[k + 1]) {  // silence has none
      // The place between bins from a parabola through the log powers.
      const double l = std::log(power[k - 1]), m = std::log(power[k]), r = std::log(power[k + 1]);
      const double curve = l - 2 * m + r;
      const double shift = curve < 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
      peaks.push_back({power[k], low - 1 + static_cast<double>(k) + shift});
    }
  std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
  if (peaks.size() > kCarrierPeaks) peaks.resize(kCarrierPeaks);
  const double leastSpacing = kCarrierCombLeastHz / binHz;
  // Candidates: the strongest outside any comb, one a cluster (a picture
  // tone's lines at its line rate); the comb's lines listed too.
  Peaks found;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const double hz = peaks[k].bin * binHz;
    if (InComb(peaks, k, leastSpacing)) {
      found.comb.push_back(hz);
      continue;
    }
    const bool near = std::any_of(found.candidates.begin(), found.candidates.end(),
                                  [&](double c) { return std::abs(c - hz) <= kCarrierClusterHz; });
    if (!near && found.candidates.size() < kCarrierCandidates) found.candidates.push_back(hz);
  }
  return found;
}

// The block's segment sums mixed down by hz, 0 for the segments that say
// nothing of a line there: those that lack an output, and those whose own
// tone lies within kCarrierClearHz of it (a picture tone passing near the
// line moves its sum by a phase of its own). The mixer steps along a
// segment from its first output's phase. `strict`: also those with a
// quarter near it (WhollyClear). Returns the segments kept.
int CarrierRemover::SegmentSums(double hz, std::vector<std::complex<double>>& sums, bool strict) const {
  const std::complex<double> step = Mixer(hz, 1, rateHz_);
  int kept = 0;
  for (std::size_t s = 0; s < sums.size(); ++s) {
    sums[s] = 0;
    if (!whole_[s] || std::abs(segmentHz_[s] - hz) < kCarrierClearHz) continue;
    if (strict && !WhollyClear(s, hz)) continue;
    ++kept;
    const std::int64_t from = static_cast<std::int64_t>(s) * kStep;
    std::complex<double> mix = Mixer(hz, first_ + from, rateHz_), sum = 0;
    for (int k = 0; k < kCarrierSegment; ++k) {
      const ComplexSample z = block_[static_cast<std::size_t>(from + k)];
      sum += static_cast<double>(window_[static_cast<std::size_t>(k)]) * std::complex<double>(z.re, z.im) * mix;
      mix *= step;
    }
    sums[s] = sum / (kCarrierSegment / 2.0);
  }
  return kept;
}

// Whether the block's envelope is steady, as a signal's alone is (its tones
// change frequency, not level): a carrier kCarrierSearchSnr or more under it
// makes the envelope beat, so the block reads as noisy as that.
bool CarrierRemover::Steady() const {
  double power2 = 0, power4 = 0;
  for (const ComplexSample z : block_) {
    const double p = static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im;
    power2 += p, power4 += p * p;
  }
  const double snr = EnvelopeSnr(power2 / count_, power4 / count_);
  return snr > std::pow(10.0, kCarrierSearchSnrDb / 10);
}

// Each whole segment's own tone: the frequency of its outputs' mean turn.
void CarrierRemover::SegmentTones() {
  for (int s = 0; s < kSegments; ++s) {
    const auto from = have_.begin() + s * kStep;
    const auto k = static_cast<std::size_t>(s);
    whole_[k] = std::all_of(from, from + kCarrierSegment, [](std::uint8_t h) { return h != 0; });
    if (!whole_[k]) continue;
    std::complex<double> turn = 0;
    for (int j = 1; j < kCarrierSegment; ++j) {
      const ComplexSample a = block_[k * kStep + static_cast<std::size_t>(j)], b = block_[k * kStep + static_cast<std::size_t>(j) - 1];
      turn += std::complex<double>(a.re, a.im) * std::conj(std::complex<double>(b.re, b.im));
    }
    segmentHz_[k] = std::arg(turn) / kTwoPi * rateHz_;
  }
}

// Whether every quarter of whole segment s reads its own tone (its outputs'
// mean turn) kCarrierClearHz or more from hz: a segment across the edge of a
// sync pulse reads between its two tones as a whole, yet holds the
// picture's tone near the line.
bool CarrierRemover::WhollyClear(std::size_t s, double hz) const {
  constexpr int kQuarter = kCarrierSegment / 4;
  for (int q = 0; q < 4; ++q) {
    std::complex<double> turn = 0;
    for (int j = std::max(1, q * kQuarter); j < (q + 1) * kQuarter; ++j) {
      const ComplexSample a = block_[s * kStep + static_cast<std::size_t>(j)], b = block_[s * kStep + static_cast<std::size_t>(j) - 1];
      turn += std::complex<double>(a.re, a.im) * std::conj(std::complex<double>(b.re, b.im));
    }
    if (std::abs(std::arg(turn) / kTwoPi * rateHz_ - hz) < kCarrierClearHz) return false;
  }
  return true;
}

// The line at hz (the peak's place), its frequency refined by the turn of
// the segment sums from quarter to quarter of the block when `refine`: its
// mean, and whether it is there in nearly every segment that can tell. A
// line refined more than kCarrierOwnBins away is another's (a weak peak
// beside a strong line of a comb, or the picture's): nothing is learnt.
CarrierRemover::Line CarrierRemover::Measure(double hz, bool refine, bool pooled) {
  std::vector<std::complex<double>> sums(static_cast<std::size_t>(kSegments));
  const double from = hz;
  for (int pass = 0; refine && pass < 2; ++pass) {
    std::array<std::complex<double>, 4> quarter{};
    const int kept = SegmentSums(hz, sums, false);
    if (kept < kCarrierLeastClear) break;  // too few to tell: not turned either
    for (int s = 0; s < kSegments; ++s)
      quarter[static_cast<std::size_t>(4 * s / kSegments)] += sums[static_cast<std::size_t>(s)];
    std::complex<double> slow = 0;
    for (std::size_t q = 1; q < quarter.size(); ++q) slow += quarter[q] * std::conj(quarter[q - 1]);
    hz += std::arg(slow) / kTwoPi * rateHz_ / (static_cast<double>(kSegments) / 4 * kStep);
  }
  if (std::abs(hz - from) > kCarrierOwnBins * rateHz_ / kCarrierBlock) return {hz, 0, 0, LineState::kUnknown};
  int segments = SegmentSums(hz, sums, false);
  double total = 0;
  for (const ComplexSample z : block_) total += static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im;
  int count = count_;
  if (pooled && segments >= kCarrierLeastClear) {
    pool_.clear(), poolPower_ = 0, poolCount_ = 0;  // the block tells alone
  } else if (pooled) {
    // Too few to tell: gathered with those of the blocks before that could
    // not tell either, and none may touch the picture's tone (a segment
    // across a sync pulse's edge would, each time).
    segments = SegmentSums(hz, sums, true);
    sums.insert(sums.begin(), pool_.begin(), pool_.end());
    segments += static_cast<int>(pool_.size());
    total += poolPower_, count += poolCount_;
    pool_.clear(), poolPower_ = 0, poolCount_ = 0;
  }
  if (segments < (pooled ? kCarrierLeastPooled : kCarrierLeastClear)) {
    if (pooled) {
      std::copy_if(sums.begin(), sums.end(), std::back_inserter(pool_), [](const auto& sum) { return sum != 0.0; });
      poolPower_ = total, poolCount_ = count;
    }
    return {hz, 0, 0, LineState::kUnknown};
  }
  std::complex<double> mean = 0;
  for (const auto& sum : sums) mean += sum;
  mean /= segments;
  // Present: each segment's sum along the mean at least kCarrierPresent of
  // it, in all but kCarrierGaps of them and never kCarrierLongestGap in a
  // row (a picture tone near the carrier can cancel it in a few; the
  // picture's own line is gone for a whole sync pulse).
  const double level2 = std::norm(mean);
  int below = 0, run = 0, longest = 0;
  for (std::size_t s = 0; s < sums.size(); ++s) {
    if (sums[s] == 0.0) continue;  // not kept
    run = (sums[s] * std::conj(mean)).real() < kCarrierPresent * level2 ? run + 1 : 0;
    below += run > 0;
    longest = std::max(longest, run);
  }
  const double share = level2 / (total / count);  // a tone alone is the signal, not a carrier
  const bool present = share >= kCarrierLeast && share <= kCarrierMost && below <= kCarrierGaps * segments &&
                       longest <= kCarrierLongestGap;
  return {hz, mean.real(), mean.imag(), present ? LineState::kPresent : LineState::kAbsent};
}

void CarrierRemover::Analyse() {
  SegmentTones();
  if (found_) {
    Follow();
    return;
  }
  const Peaks peaks = FindPeaks();
  const double binHz = rateHz_ / kCarrierBlock;
  if (run_ > 0) {  // the line of the blocks before where it was, unless it sits on a comb now
    const bool onComb =
        std::any_of(peaks.comb.begin(), peaks.comb.end(), [&](double hz) { return std::abs(hz - runHz_) <= binHz; });
    const Line line = onComb ? Line{} : Measure(runHz_, true, true);
    if (line.state == LineState::kUnknown) return;  // nothing learnt
    if (line.state == LineState::kPresent) return Judge(line);
    run_ = 0;
    pool_.clear(), poolPower_ = 0, poolCount_ = 0;
  }
  for (const double hz : peaks.candidates) {
    const Line line = Measure(hz, true, false);
    if (line.state == LineState::kPresent) return Judge(line);
  }
}

// The carrier found, followed: its segment sums at its frequency, those
// near its amplitude (a picture tone passing near it moves the others), give
// its new amplitude and a small turn of its frequency; too few of them are
// a miss, and kCarrierBlocksToFind misses in a row lose it.
void CarrierRemover::Follow() {
  std::vector<std::complex<double>> sums(static_cast<std::size_t>(kSegments));
  const int segments = SegmentSums(hz_, sums, false);
  if (segments < kCarrierLeastClear) return;  // the picture lay on it: nothing learnt
  const std::complex<double> a(re_, im_);
  const std::int64_t middle = first_ + kCarrierBlock / 2;
  std::complex<double> mean = 0;
  int near = 0;
  const auto gather = [&](std::complex<double> line) {
    mean = 0, near = 0;
    for (const auto& sum : sums)
      if (sum != 0.0 && std::abs(sum - line) <= kCarrierFollowSpread * std::abs(a)) mean += sum, ++near;
  };
  gather(a);
  // After blocks that could not tell (the picture lay on it) the line's
  // phase may have run off by the frequency's small error: when the sums
  // miss it, the segments' own mean phase says where it is now.
  if (near < kCarrierFollowNear * segments && middle - measuredAt_ > kCarrierFollowGap * kCarrierBlock) {
    std::complex<double> phases = 0;
    for (const auto& sum : sums)
      if (sum != 0.0) phases += sum * std::conj(a) / std::abs(sum);
    if (phases != 0.0) gather(a * phases / std::abs(phases));
  }
  if (near < kCarrierFollowNear * segments) {
    if (++misses_ >= kCarrierBlocksToFind) found_ = false, run_ = 0;
    return;
  }
  misses_ = 0;
  mean /= near;
  // The amplitude's turn since it was last measured says how far the
  // carrier lies off hz_; the frequency moves part of the way, the amplitude
  // (the phase at output 0) turned to keep the line's phase at the block's
  // middle.
  const double offHz = std::arg(mean * std::conj(a)) / kTwoPi * rateHz_ / static_cast<double>(middle - measuredAt_);
  const double turnHz = std::clamp(kCarrierFollowGain * offHz, -kCarrierFollowHz, kCarrierFollowHz);
  mean *= Mixer(turnHz, middle, rateHz_);
  hz_ += turnHz;
  re_ = mean.real(), im_ = mean.imag();
  measuredAt_ = middle;
}

// A carrier is found once kCarrierBlocksToFind blocks with a present line
// at one frequency have come without a block that lacked it. From block to
// block the line's turn at the blocks' middles sets its frequency finer than
// one block can (a block's own estimate is within a fraction of a bin).
void CarrierRemover::Judge(const Line& line) {
  const std::int64_t middle = first_ + kCarrierBlock / 2;
  const std::complex<double> here = std::complex<double>(line.re, line.im) * std::conj(Mixer(line.hz, middle, rateHz_));
  double hz = line.hz;
  const bool goesOn = run_ > 0 && std::abs(line.hz - runHz_) <= kCarrierSameHz;
  if (goesOn && middle - runAt_ <= 2 * kCarrierBlock) {
    const double span = static_cast<double>(middle - runAt_) / rateHz_;
    const std::complex<double> predicted = runHere_ * std::conj(Mixer(runHz_, middle - runAt_, rateHz_));
    hz = runHz_ + std::arg(here * std::conj(predicted)) / (kTwoPi * span);
  }
  run_ = goesOn ? run_ + 1 : 1;
  runHz_ = hz, runHere_ = here, runAt_ = middle;
  if (run_ < kCarrierBlocksToFind) return;
  found_ = true;
  misses_ = 0;
  hz_ = hz;
  const std::complex<double> a = here * Mixer(hz, middle, rateHz_);
  re_ = a.real(), im_ = a.imag();
  measuredAt_ = middle;
}

}  // namespace quavel
