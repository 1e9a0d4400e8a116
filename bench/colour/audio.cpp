#include "bench/colour/audio.h"

#include <liquid/liquid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace quavel::bench {

Audio ReadAudio(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  Audio audio{info.samplerate, std::vector<float>(static_cast<std::size_t>(got))};
  for (sf_count_t i = 0; i < got; ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += frames[static_cast<std::size_t>(i * info.channels + c)];
    audio.samples[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
  }
  return audio;
}

Audio Resample(const Audio& audio, int rateHz) {
  if (rateHz == audio.rateHz) return audio;
  const float r = static_cast<float>(rateHz) / static_cast<float>(audio.rateHz);
  msresamp_rrrf q = msresamp_rrrf_create(r, 70.0f);
  const float delay = msresamp_rrrf_get_delay(q);
  std::vector<float> in = audio.samples;
  in.resize(in.size() + static_cast<std::size_t>(std::ceil(delay / r)) + 64, 0.0f);
  std::vector<float> out(static_cast<std::size_t>(std::ceil(2 + 2 * r * static_cast<float>(in.size()))));
  unsigned produced = 0;
  msresamp_rrrf_execute(q, in.data(), static_cast<unsigned>(in.size()), out.data(), &produced);
  msresamp_rrrf_destroy(q);
  Audio result{rateHz, {}};
  const auto skip = static_cast<std::size_t>(std::lround(delay));
  const auto want = static_cast<std::size_t>(std::llround(static_cast<double>(audio.samples.size()) * r));
  for (std::size_t i = skip; i < produced && result.samples.size() < want; ++i) result.samples.push_back(out[i]);
  return result;
}

Audio WithNoise(const Audio& audio, double snrDb, std::uint32_t seed) {
  float peak = 0;
  for (float v : audio.samples) peak = std::max(peak, std::abs(v));
  Audio result = audio;
  double power = 0;
  for (float& v : result.samples) {
    v *= 0.3f / peak;
    power += static_cast<double>(v) * v;
  }
  power /= static_cast<double>(result.samples.size());
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10)));
  for (float& v : result.samples) v = std::clamp(static_cast<float>(v + noise(random)), -1.0f, 1.0f);
  return result;
}

const float* AudioWindow::Samples(std::int64_t first, int count) {
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  const auto n = static_cast<std::int64_t>(audio_.samples.size());
  for (int k = 0; k < count; ++k)
    if (first + k >= 0 && first + k < n) scratch_[static_cast<std::size_t>(k)] = audio_.samples[static_cast<std::size_t>(first + k)];
  return scratch_.data();
}

}  // namespace quavel::bench
