// Samples held whole in memory as the converter reads audio.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::test {

class VectorWindow final : public SampleWindow {
 public:
  VectorWindow(const std::vector<float>& samples, int rateHz) : samples_(samples), rateHz_(rateHz) {}
  const float* Samples(std::int64_t first, int count) override {
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    const auto size = static_cast<std::int64_t>(samples_.size());
    for (std::int64_t n = std::max<std::int64_t>(first, 0); n < std::min(first + count, size); ++n)
      scratch_[static_cast<std::size_t>(n - first)] = samples_[static_cast<std::size_t>(n)];
    return scratch_.data();
  }
  int SampleRate() const override { return rateHz_; }

 private:
  const std::vector<float>& samples_;
  int rateHz_;
  std::vector<float> scratch_;
};

}  // namespace quavel::test
