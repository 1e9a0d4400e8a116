// Samples held whole in memory as the converter reads audio, zeros outside
// them; those from `captured` on read as zeros too (not yet arrived), as a
// live card's would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::test {

class VectorWindow final : public SampleWindow {
 public:
  explicit VectorWindow(std::vector<float> samples, int rateHz = 11025)
      : samples_(std::move(samples)), rateHz_(rateHz) {}
  std::int64_t captured = std::numeric_limits<std::int64_t>::max();
  const float* Samples(std::int64_t first, int count) override {
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    const auto size = std::min(static_cast<std::int64_t>(samples_.size()), captured);
    for (std::int64_t n = std::max<std::int64_t>(first, 0); n < std::min(first + count, size); ++n)
      scratch_[static_cast<std::size_t>(n - first)] = samples_[static_cast<std::size_t>(n)];
    return scratch_.data();
  }
  int SampleRate() const override { return rateHz_; }

 private:
  std::vector<float> samples_;
  int rateHz_;
  std::vector<float> scratch_;
};

}  // namespace quavel::test
