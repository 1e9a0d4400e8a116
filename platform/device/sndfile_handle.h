// Owning handle for a libsndfile stream, and what every reader of one does
// with its frames and its failures.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

namespace quavel {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// The reason libsndfile gives, on one line and without a closing full stop.
inline std::string SndfileReason(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// `frames` interleaved frames of `channels` channels mixed to mono into `out`:
// the sum of the channels times 1/channels.
inline void MixToMono(const float* interleaved, sf_count_t frames, int channels, float* out) {
  if (channels == 1) {
    // The same sum (0 + x) times 1, four frames at a time: x, but +0 for -0.
    using Lanes = float __attribute__((vector_size(16)));
    sf_count_t f = 0;
    for (; f + 4 <= frames; f += 4) {
      Lanes x;
      __builtin_memcpy(&x, interleaved + f, sizeof x);
      x = Lanes{} + x;
      __builtin_memcpy(out + f, &x, sizeof x);
    }
    for (; f < frames; ++f) out[f] = 0.0f + interleaved[f];
    return;
  }
  const float scale = 1.0f / static_cast<float>(channels);
  for (sf_count_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[static_cast<std::size_t>(f * channels + c)];
    out[f] = sum * scale;
  }
}

}  // namespace quavel
