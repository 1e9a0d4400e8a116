// Samples held in memory as the converter reads audio: a recording made in
// the test, read by absolute index (0 outside it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::test {

class VectorWindow final : public SampleWindow {
 public:
  VectorWindow(std::vector<float> samples, int rateHz) : samples_(std::move(samples)), rateHz_(rateHz) {}
  const float* Samples(std::int64_t first, int count) override {
    out_.assign(static_cast<std::size_t>(count), 0.0f);
    const auto size = static_cast<std::int64_t>(samples_.size());
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < std::min(first + count, size); ++i)
      out_[static_cast<std::size_t>(i - first)] = samples_[static_cast<std::size_t>(i)];
    return out_.data();
  }
  int SampleRate() const override { return rateHz_; }

 private:
  std::vector<float> samples_;
  int rateHz_;
  std::vector<float> out_;
};

}  // namespace quavel::test
