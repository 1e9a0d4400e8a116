// A steady tone as the converter reads audio: samples by absolute index,
// computed on demand, at any rate; and samples held in a vector.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::test {

class ToneWindow final : public SampleWindow {
 public:
  ToneWindow(double hz, double peak, int rateHz = 11025) : hz_(hz), peak_(peak), rateHz_(rateHz) {}
  const float* Samples(std::int64_t first, int count) override {
    samples_.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
      samples_[static_cast<std::size_t>(k)] =
          static_cast<float>(peak_ * std::cos(2 * std::numbers::pi * hz_ * static_cast<double>(first + k) / rateHz_));
    return samples_.data();
  }
  int SampleRate() const override { return rateHz_; }

 private:
  double hz_, peak_;
  int rateHz_;
  std::vector<float> samples_;
};

// Samples from a vector, zeros outside it.
class VectorWindow final : public SampleWindow {
 public:
  explicit VectorWindow(std::vector<float> samples, int rateHz = 11025)
      : samples_(std::move(samples)), rateHz_(rateHz) {}
  const float* Samples(std::int64_t first, int count) override {
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    for (int k = 0; k < count; ++k)
      if (first + k >= 0 && first + k < Length())
        scratch_[static_cast<std::size_t>(k)] = samples_[static_cast<std::size_t>(first + k)];
    return scratch_.data();
  }
  int SampleRate() const override { return rateHz_; }
  std::int64_t Length() const { return static_cast<std::int64_t>(samples_.size()); }
  double Seconds() const { return static_cast<double>(samples_.size()) / rateHz_; }

 private:
  std::vector<float> samples_;
  int rateHz_;
  std::vector<float> scratch_;
};

}  // namespace quavel::test
