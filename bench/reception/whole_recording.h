// A recording held whole in memory, mixed to mono, read as the converter
// reads a recording: samples outside it read 0. The same samples as the
// device's streamed recording source, for tools that run the converter
// themselves.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/sndfile_handle.h"
#include "platform/dsp/sample_window.h"

namespace quavel::bench {

class WholeRecording final : public SampleWindow {
 public:
  explicit WholeRecording(const std::string& path) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return;
    rate_ = info.samplerate;
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file.get(), frames.data(), info.frames);
    mono_.resize(static_cast<std::size_t>(got));
    MixToMono(frames.data(), got, info.channels, mono_.data());
  }
  bool Opened() const { return rate_ > 0; }
  const float* Samples(std::int64_t first, int count) override {
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    for (int k = 0; k < count; ++k) {
      const std::int64_t n = first + k;
      if (n >= 0 && n < Length()) scratch_[static_cast<std::size_t>(k)] = mono_[static_cast<std::size_t>(n)];
    }
    return scratch_.data();
  }
  int SampleRate() const override { return rate_; }
  std::int64_t Length() const { return static_cast<std::int64_t>(mono_.size()); }

 private:
  int rate_ = 0;
  std::vector<float> mono_;
  std::vector<float> scratch_;
};

}  // namespace quavel::bench
