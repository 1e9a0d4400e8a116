// Audio samples by absolute index, as the converter reads them: a sliding
// window over a recording or over the loopback's own rendered tones.
#pragma once

#include <cstdint>

namespace quavel {

class SampleWindow {
 public:
  virtual ~SampleWindow() = default;
  // Mono samples [first, first + count) in -1..1, contiguous, valid until the
  // next call; samples outside the audio read 0. Requests move forward in
  // time; one may reach back at most kSampleWindowRetain samples behind the
  // furthest `first` asked for so far.
  virtual const float* Samples(std::int64_t first, int count) = 0;
  virtual int SampleRate() const = 0;
};

inline constexpr std::int64_t kSampleWindowRetain = 16384;

}  // namespace quavel
