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
      longestBlocks_(std::max(1, SamplesOf(kClickLongestS, sampleRateHz) / block_)),
      margin_(SamplesOf(kClickMarginS, sampleRateHz)),
      ring_(SamplesOf(kClickRingS, sampleRateHz)),
      tail_(SamplesOf(kClickTailS, sampleRateHz)),
      after_(std::max(ring_, tail_)),
      ringAt_(SamplesOf(kClickRingAtS, sampleRateHz)),
      powerReach_(levelAway_ + levelBlocks_),
      power_(kBlocks),
      levelSum_(kBlocks),
      blocks_(kBlocks),
      groups_(kBlocks / kGroup) {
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
  // From an output's input: its blocks (and a group either side), the burst
  // around them, the powers and the band's windows each of those reads.
  const int blocks = (std::max(margin_, after_) + block_ - 1) / block_ + 2 * kGroup + longestBlocks_ + 2;
  reach_ = (blocks + powerReach_ + 1) * block_ + std::max(0, bandAway_.back() + half - powerReach_ * block_);
  // Clear: the groups over the input and the margins, and their powers; and
  // a few groups more, that later outputs find clear without more audio.
  quickReach_ = std::max(margin_, after_) + (5 * kGroup + powerReach_ + 2 * levelBlocks_ + 1) * block_;
}

void ClickBlanker::Invalidate() {
  powerFrom_ = 0, powerTo_ = -1;
  for (Decided& d : blocks_) d = Decided{};
  for (Decided& d : groups_) d = Decided{};
  clearFrom_ = 0, clearTo_ = -1;
}

void ClickBlanker::Powers(std::int64_t from, std::int64_t to, const AudioSpan& audio) {
  // Each block's level sum reads the levelBlocks_ - 1 before it too.
  from -= levelBlocks_ - 1;
  if (from < powerFrom_ || from > powerTo_ + 1) powerFrom_ = from, powerTo_ = from - 1;
  if (to <= powerTo_) return;
  // The lowest block read: the first new one, or those before it that the
  // range does not hold.
  const std::int64_t lowest = powerTo_ + 2 - levelBlocks_ < powerFrom_ ? powerTo_ + 2 - levelBlocks_ : powerTo_ + 1;
  if (lowest * block_ < audio.first || (to + 1) * block_ > audio.first + audio.count)
    throw std::logic_error("click blanker: a block outside the audio given");
  const auto blockPower = [&](std::int64_t k) {
    const float* x = audio.x + (k * block_ - audio.first);
    double power = 0;
    for (int n = 0; n < block_; ++n) power += static_cast<double>(x[n]) * x[n];
    return power;
  };
  for (std::int64_t k = powerTo_ + 1; k <= to; ++k) power_[Slot(k)] = blockPower(k);
  // The level's sum of each block and those before it (those before the
  // range's start worked out again: the same sum whichever way it is reached).
  for (std::int64_t k = powerTo_ + 1; k <= to; ++k) {
    double sum = power_[Slot(k)];
    if (k - levelBlocks_ + 1 >= powerFrom_) {
      for (int j = 1; j < levelBlocks_; ++j) sum += power_[Slot(k - j)];
    } else {
      for (int j = 1; j < levelBlocks_; ++j) sum += k - j >= powerFrom_ ? power_[Slot(k - j)] : blockPower(k - j);
    }
    levelSum_[Slot(k)] = sum;
  }
  powerTo_ = to;
  powerFrom_ = std::max(powerFrom_, powerTo_ - static_cast<std::int64_t>(kBlocks) + 1);
}

bool ClickBlanker::Risen(std::int64_t k) const {
  const double before = levelSum_[Slot(k - levelAway_)];
  const double after = levelSum_[Slot(k + levelAway_ + levelBlocks_ - 1)];
  const double level = std::max(before, after) / (levelBlocks_ * block_);  // per sample
  return level >= kClickQuietPower && Power(k) > kClickRiseRatio * level * block_;
}

bool ClickBlanker::GroupRisen(std::int64_t g, const AudioSpan& audio) {
  Decided& d = groups_[static_cast<std::size_t>(g & static_cast<std::int64_t>(groups_.size() - 1))];
  if (d.tag != g) {
    Powers(g * kGroup - powerReach_, (g + 1) * kGroup - 1 + powerReach_, audio);
    bool risen = false;
    for (std::int64_t k = g * kGroup; k < (g + 1) * kGroup && !risen; ++k) risen = Risen(k);
    d = Decided{g, -1, -1, static_cast<std::int8_t>(risen ? 1 : 0), -1};
  }
  return d.risen == 1;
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

bool ClickBlanker::Band(std::int64_t k, const AudioSpan& audio) {
  Decided& d = blocks_[Slot(k)];
  if (d.tag != k) d = Decided{k, -1, -1, -1, -1};
  if (d.band >= 0) return d.band == 1;
  const auto decide = [&]() {
    const std::int64_t centre = k * block_ + block_ / 2;
    const double energy = BandEnergy(centre, audio);
    const double before = levelSum_[Slot(k - levelAway_)];
    const double after = levelSum_[Slot(k + levelAway_ + levelBlocks_ - 1)];
    if (energy <= kClickBandFloor * std::max(before, after) / (levelBlocks_ * block_)) return false;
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
  d.band = decide() ? 1 : 0;
  return d.band == 1;
}

bool ClickBlanker::Hit(std::int64_t k, const AudioSpan& audio) {
  if (const Decided& d = blocks_[Slot(k)]; d.tag == k && d.hit >= 0) return d.hit == 1;
  Powers(k - longestBlocks_ - 2 - powerReach_, k + longestBlocks_ + 2 + powerReach_, audio);
  bool hit = false;
  if (Risen(k)) {
    // The burst: the risen blocks around k; a click when it is short and
    // the band rises in it.
    std::int64_t first = k, last = k;
    while (k - first <= longestBlocks_ && Risen(first - 1)) --first;
    while (last - k <= longestBlocks_ && Risen(last + 1)) ++last;
    if (last - first < longestBlocks_)
      for (std::int64_t j = first; j <= last && !hit; ++j) hit = Band(j, audio);
  }
  Decided& d = blocks_[Slot(k)];
  if (d.tag != k) d = Decided{k, -1, -1, -1, -1};
  d.hit = hit ? 1 : 0;
  return hit;
}

bool ClickBlanker::ClearAfterAll(std::int64_t from, std::int64_t to, const AudioSpan& audio) {
  const std::int64_t firstGroup = FloorDiv(FloorDiv(from, block_), kGroup);
  const std::int64_t lastGroup = FloorDiv(FloorDiv(to, block_), kGroup);
  for (std::int64_t g = firstGroup; g <= lastGroup; ++g)
    if (GroupRisen(g, audio)) return false;
  // None has risen: so for the outputs after these, up to the next group
  // that has (or the audio given).
  const std::int64_t end = audio.first + audio.count;
  std::int64_t g = lastGroup + 1;
  while (g <= lastGroup + 2 * kGroup && ((g + 1) * kGroup + powerReach_) * block_ <= end && !GroupRisen(g, audio)) ++g;
  clearFrom_ = firstGroup * kGroup * block_;
  clearTo_ = g * kGroup * block_ - 1;
  return true;
}

bool ClickBlanker::HitAfterAll(std::int64_t from, std::int64_t to, bool ringing, const AudioSpan& audio) {
  if (ClearAfterAll(from, to, audio)) return false;
  for (std::int64_t k = FloorDiv(from, block_); k <= FloorDiv(to, block_); ++k)
    if (Hit(k, audio) && (!ringing || Rings(k, audio))) return true;
  return false;
}

bool ClickBlanker::Rings(std::int64_t k, const AudioSpan& audio) {
  Decided& d = blocks_[Slot(k)];
  if (d.tag != k) d = Decided{k, -1, -1, -1, -1};
  if (d.rings < 0) {
    const std::int64_t centre = k * block_ + block_ / 2;
    const double energy = BandEnergy(centre + ringAt_, audio);
    const double before = levelSum_[Slot(k - levelAway_)];
    const double level = before / (levelBlocks_ * block_);  // the signal's power before the click
    d.rings =
        energy > kClickRingRatio * BandEnergy(centre - ringAt_, audio) && energy > kClickRingFloor * level ? 1 : 0;
  }
  return d.rings == 1;
}

}  // namespace quavel
