/*
 * Decodes an audio file through libsndfile, keeps its first channel, and scans that for the
 * outermost nonzero samples to get a time span.
 */
#include "tests/support/wav_samples.h"

#include <sndfile.h>

namespace quavel::test {

WavSamples ReadWavSamples(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  WavSamples s;
  if (!file) return s;
  std::vector<short> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_readf_short(file, frames.data(), info.frames);
  sf_close(file);
  s.rate = info.samplerate;
  // Samples are interleaved by frame, so stereo takes indices 0, 2, 4.
  for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
    s.values.push_back(frames[i]);
  return s;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SoundingSpan(const std::filesystem::path& path) {
  const WavSamples wav = ReadWavSamples(path);
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i < wav.values.size(); ++i) {
    if (wav.values[i] == 0) continue;
    if (first < 0) first = static_cast<std::int64_t>(i);
    last = static_cast<std::int64_t>(i);
  }
  if (first < 0) return std::nullopt;
  // An unreadable file left no values and returned above, so its rate of 0 never divides.
  // Multiplying first keeps fractions of a second: sample 24000 at 48000 Hz gives 500,000,000.
  const auto ns = [&](std::int64_t sample) { return sample * 1'000'000'000 / wav.rate; };
  return std::pair{ns(first), ns(last + 1)};
}

}  // namespace quavel::test
