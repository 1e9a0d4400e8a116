/*
 * Loads, saves and alters mono float audio held in memory with its sample rate. ReadAudio mixes a
 * file down to one channel and WriteAudio stores 16-bit samples. Resample, WithNoise and Mistuned
 * each leave their input untouched and return a new Audio, so they can be chained in whatever
 * order a test needs. AudioWindow hands out stretches of a recording, padded with zeros.
 */
#include "bench/colour/audio.h"

#include <liquid/liquid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace quavel::bench {

Audio ReadAudio(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  // Sized by the frames actually read, which can be fewer than the header announces.
  Audio audio{info.samplerate, std::vector<float>(static_cast<std::size_t>(got))};
  for (sf_count_t i = 0; i < got; ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += frames[static_cast<std::size_t>(i * info.channels + c)];
    audio.samples[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
  }
  return audio;
}

bool WriteAudio(const std::string& path, const Audio& audio) {
  SF_INFO info{};
  info.samplerate = audio.rateHz;
  info.channels = 1;
  // The match is case-sensitive and needs a character before the dot; every other name is written
  // as FLAC.
  const bool wav = path.size() > 4 && path.substr(path.size() - 4) == ".wav";
  info.format = (wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t n = static_cast<sf_count_t>(audio.samples.size());
  const bool ok = sf_writef_float(file, audio.samples.data(), n) == n;
  // The close comes first in the test so that it also happens after a short write.
  return sf_close(file) == 0 && ok;
}

Audio Resample(const Audio& audio, int rateHz) {
  if (rateHz == audio.rateHz) return audio;
  const float r = static_cast<float>(rateHz) / static_cast<float>(audio.rateHz);
  msresamp_rrrf q = msresamp_rrrf_create(r, 70.0f);
  const float delay = msresamp_rrrf_get_delay(q);
  std::vector<float> in = audio.samples;
  // Trailing zeros push the last real samples out of the filter; without them the end would be
  // lost to its delay. Dividing by r turns the delay from output samples into input samples.
  in.resize(in.size() + static_cast<std::size_t>(std::ceil(delay / r)) + 64, 0.0f);
  std::vector<float> out(static_cast<std::size_t>(std::ceil(2 + 2 * r * static_cast<float>(in.size()))));
  unsigned produced = 0;
  msresamp_rrrf_execute(q, in.data(), static_cast<unsigned>(in.size()), out.data(), &produced);
  msresamp_rrrf_destroy(q);
  Audio result{rateHz, {}};
  const auto skip = static_cast<std::size_t>(std::lround(delay));
  const auto want = static_cast<std::size_t>(std::llround(static_cast<double>(audio.samples.size()) * r));
  // Skipping the delay lines the result up with the input, and the cap drops the padding: 48000
  // samples at 48000 Hz become 8000 at 8000 Hz.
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
  // Measured after scaling the peak to 0.3, so the ratio refers to the signal as returned. At 10
  // dB the noise gets a tenth of this power, and its square root is the deviation.
  power /= static_cast<double>(result.samples.size());
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10)));
  for (float& v : result.samples) v = std::clamp(static_cast<float>(v + noise(random)), -1.0f, 1.0f);
  return result;
}

// Shifts every frequency by the same amount, upwards for positive hz, by combining the signal with
// a copy turned a quarter cycle. Samples beyond either end count as zero.
Audio Mistuned(const Audio& audio, double hz, double driftHz) {
  constexpr int kHalf = 128;  // taps either side of the centre
  std::vector<double> h(kHalf + 1, 0.0);  // h[k] for odd k; the taps at -k are -h[k]
  for (int k = 1; k <= kHalf; k += 2) {
    const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * k / (kHalf + 1)) +
                     0.08 * std::cos(2 * std::numbers::pi * k / (kHalf + 1));
    h[static_cast<std::size_t>(k)] = 2 / (std::numbers::pi * k) * w;
  }
  const auto n = static_cast<std::int64_t>(audio.samples.size());
  const auto x = [&](std::int64_t i) { return i >= 0 && i < n ? audio.samples[static_cast<std::size_t>(i)] : 0.0f; };
  Audio result{audio.rateHz, std::vector<float>(audio.samples.size())};
  const double step = 2 * std::numbers::pi * hz / audio.rateHz;
  // Half the drift rate, since the slope of bend * t * t is 2 * bend * t: with hz 50 and driftHz
  // 10 the shift runs from 50 to 60 Hz.
  const double bend = std::numbers::pi * driftHz / audio.rateHz / static_cast<double>(std::max<std::int64_t>(n, 1));
  for (std::int64_t i = 0; i < n; ++i) {
    double quadrature = 0;
    for (int k = 1; k <= kHalf; k += 2) quadrature += h[static_cast<std::size_t>(k)] * (x(i - k) - x(i + k));
    const auto t = static_cast<double>(i);
    const double phase = std::remainder((step + bend * t) * t, 2 * std::numbers::pi);
    result.samples[static_cast<std::size_t>(i)] =
        static_cast<float>(x(i) * std::cos(phase) - quadrature * std::sin(phase));
  }
  return result;
}

// The pointer refers to scratch_, so the next call overwrites what it shows. With first -3 and
// count 5, samples 0 and 1 land at positions 3 and 4 after three zeros.
const float* AudioWindow::Samples(std::int64_t first, int count) {
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  const auto n = static_cast<std::int64_t>(audio_.samples.size());
  const std::int64_t from = std::clamp<std::int64_t>(first, 0, n), to = std::clamp<std::int64_t>(first + count, 0, n);
  std::copy(audio_.samples.begin() + from, audio_.samples.begin() + to, scratch_.begin() + (from - first));
  return scratch_.data();
}

}  // namespace quavel::bench
