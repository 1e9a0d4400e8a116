#include "platform/dsp/click_blanker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/dsp/floor_div.h"

namespace quavel {
namespace {

int SamplesOf(double seconds, int rateHz) { return static_cast<int>(std::lround(seconds * rateHz)); }

}  // namespace

ClickBlanker::ClickBlanker(int sampleRateHz, int decimation, int taps)
    : decimation_(decimation),
      taps_(taps),
      block_(std::max(1, SamplesOf(kClickBlockS, sampleRateHz))),
      levelBlocks_(std::max(1, SamplesOf(kClickLevelS, sampleRateHz) / block_)),
      levelAway_(std::max(1, SamplesOf(kClickLevelAwayS, sampleRateHz) / block_)),
      blocks_(kBlocks) {
  margin_ = SamplesOf(kClickMarginS, sampleRateHz);
  ring_ = SamplesOf(kClickRingS, sampleRateHz);
  nearBlocks_ = ((taps_ - 1) / 2 + std::max(margin_, ring_) + block_ - 1) / block_ + 1;
  for (std::size_t j = 0; j < bandAway_.size(); ++j) bandAway_[j] = SamplesOf(kClickBandAwayS[j], sampleRateHz);
  // The band: a Hann window mixed down from kClickBandHz, centred on its middle tap.
  const int half = SamplesOf(kClickBandSpanS / 2, sampleRateHz);
  const double step = 2 * std::numbers::pi * kClickBandHz / sampleRateHz;
  double sum = 0;
  for (int m = -half; m <= half; ++m) {
    const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * m / (half + 1));
    windowRe_.push_back(static_cast<float>(w * std::cos(step * m)));
    windowIm_.push_back(static_cast<float>(-w * std::sin(step * m)));
    sum += w;
  }
  // A tone of peak a at the centre sums to a/2 times the window's sum; its power is a^2/2.
  windowNorm_ = 2.0 / (sum * sum);
  longestBlocks_ = std::max(1, SamplesOf(kClickLongestS, sampleRateHz) / block_);
  const int levelReach = (longestBlocks_ + levelAway_ + levelBlocks_ + 3) * block_;
  const int bandReach = (longestBlocks_ + 3) * block_ + bandAway_.back() + half;
  reach_ = (nearBlocks_ + 1) * block_ + std::max(levelReach, bandReach) + block_;
}

void ClickBlanker::Invalidate() {
  for (Block& b : blocks_) b = Block{};
}

ClickBlanker::Block& ClickBlanker::At(std::int64_t k, const AudioSpan& audio) {
  Block& b = blocks_[static_cast<std::size_t>(k & static_cast<std::int64_t>(kBlocks - 1))];
  if (b.tag == k) return b;
  const std::int64_t first = k * block_;
  if (first < audio.first || first + block_ > audio.first + audio.count)
    throw std::logic_error("click blanker: a block outside the audio given");
  double power = 0;
  for (int n = 0; n < block_; ++n) {
    const double v = audio.At(first + n);
    power += v * v;
  }
  b = Block{k, power, -1, -1, -1, -1};
  return b;
}

double ClickBlanker::Level(std::int64_t k, const AudioSpan& audio) {
  double before = 0, after = 0;
  for (int j = 0; j < levelBlocks_; ++j) {
    before += Power(k - levelAway_ - j, audio);
    after += Power(k + levelAway_ + j, audio);
  }
  return std::max(before, after) / (levelBlocks_ * block_);
}

double ClickBlanker::BandEnergy(std::int64_t n, const AudioSpan& audio) const {
  const auto half = static_cast<std::int64_t>(windowRe_.size() / 2);
  if (n - half < audio.first || n + half >= audio.first + audio.count)
    throw std::logic_error("click blanker: the band's window outside the audio given");
  const float* x = audio.x + (n - half - audio.first);
  double re = 0, im = 0;
  for (std::size_t m = 0; m < windowRe_.size(); ++m) {
    re += static_cast<double>(windowRe_[m]) * x[m];
    im += static_cast<double>(windowIm_[m]) * x[m];
  }
  return windowNorm_ * (re * re + im * im);
}

bool ClickBlanker::Gated(std::int64_t k, const AudioSpan& audio) {
  Block& b = At(k, audio);
  if (b.gated < 0) {
    const double level = Level(k, audio);
    // The block's power, or its neighbours' with it where a few samples of
    // a click's noise happen to be low.
    const double power = Power(k, audio);
    At(k, audio).gated = level >= kClickQuietPower && power > kClickRiseRatio * level * block_ ? 1 : 0;
  }
  return At(k, audio).gated == 1;
}

bool ClickBlanker::Band(std::int64_t k, const AudioSpan& audio) {
  if (const std::int8_t known = At(k, audio).band; known >= 0) return known == 1;
  const auto decide = [&]() {
    const std::int64_t centre = k * block_ + block_ / 2;
    const double energy = BandEnergy(centre, audio);
    if (energy <= kClickBandFloor * Level(k, audio)) return false;
    // The band's own level: the mean of its energies a few ms either side,
    // the highest left out (other clicks may lie there).
    std::array<double, 2 * kClickBandAwayS.size()> around{};
    for (std::size_t j = 0; j < bandAway_.size(); ++j) {
      around[2 * j] = BandEnergy(centre - bandAway_[j], audio);
      around[2 * j + 1] = BandEnergy(centre + bandAway_[j], audio);
    }
    std::sort(around.begin(), around.end());
    double sum = 0;
    constexpr std::size_t kept = around.size() - kClickBandLeftOut;
    for (std::size_t j = 0; j < kept; ++j) sum += around[j];
    return energy > kClickBandRatio * sum / static_cast<double>(kept);
  };
  const bool band = decide();
  At(k, audio).band = band ? 1 : 0;
  return band;
}

bool ClickBlanker::Hit(std::int64_t k, const AudioSpan& audio) {
  if (const std::int8_t known = At(k, audio).hit; known >= 0) return known == 1;
  bool hit = false;
  if (Gated(k, audio)) {
    // The burst: the risen blocks around k (a single block between them
    // may have dipped); a click when it is short and the band rises in it.
    std::int64_t first = k, last = k;
    while (k - first <= longestBlocks_ && Gated(first - 1, audio)) --first;
    while (last - k <= longestBlocks_ && Gated(last + 1, audio)) ++last;
    if (last - first < longestBlocks_)
      for (std::int64_t j = first; j <= last && !hit; ++j) hit = Band(j, audio);
  }
  At(k, audio).hit = hit ? 1 : 0;
  return hit;
}

bool ClickBlanker::Near(std::int64_t k, const AudioSpan& audio) {
  if (const std::int8_t known = At(k, audio).near; known >= 0) return known == 1;
  bool near = false;
  for (std::int64_t j = k - nearBlocks_; j <= k + nearBlocks_ && !near; ++j) near = Hit(j, audio);
  At(k, audio).near = near ? 1 : 0;
  return near;
}

bool ClickBlanker::Touches(std::int64_t i, const AudioSpan& audio) {
  const std::int64_t newest = i * decimation_, oldest = newest - taps_ + 1;
  if (!Near(FloorDiv(oldest + (taps_ - 1) / 2, block_), audio)) return false;
  // The output is blanked when its input reaches a click's blocks (from the
  // margin before to the ringing after).
  for (std::int64_t k = FloorDiv(oldest - ring_, block_); k <= FloorDiv(newest + margin_, block_); ++k)
    if (Hit(k, audio)) return true;
  return false;
}

}  // namespace quavel
