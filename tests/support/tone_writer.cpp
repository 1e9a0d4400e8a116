// Test-side signal source: phase-continuous sine schedules with optional white
// Gaussian noise, written as 16-bit PCM WAV through libsndfile. Written apart
// from the program's own tone generator so receive tests have an independent
// reference.
#include "tests/support/tone_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace quavel::test {

std::vector<float> SynthesiseTones(const std::vector<ToneSegment>& schedule, const ToneWriterOptions& options) {
  const double rateHz = options.sampleRate;
  std::vector<float> samples;
  double phaseRad = 0;       // phase at the start of the current segment
  double elapsedS = 0;       // schedule time at the start of the current segment
  std::int64_t written = 0;  // samples emitted so far
  for (const ToneSegment& segment : schedule) {
    elapsedS += std::max(0.0, segment.seconds);
    // Segment boundaries fall on the sample nearest the cumulative time, so a
    // long schedule never drifts against its nominal timing.
    const auto endSample = static_cast<std::int64_t>(std::llround(elapsedS * rateHz));
    const double stepRad = 2 * std::numbers::pi * segment.frequencyHz / rateHz;
    const std::int64_t count = std::max<std::int64_t>(0, endSample - written);
    for (std::int64_t n = 0; n < count; ++n) {
      const double value = segment.frequencyHz > 0 ? options.amplitude * std::sin(phaseRad + stepRad * n) : 0.0;
      samples.push_back(static_cast<float>(value));
    }
    if (segment.frequencyHz > 0) phaseRad = std::fmod(phaseRad + stepRad * count, 2 * std::numbers::pi);
    written += count;
  }
  if (options.snrDb != 0) {
    // Signal power of a sine is A^2/2; the noise carries that power divided
    // by the SNR ratio, spread evenly over 0..rate/2 (white).
    const double signalPower = options.amplitude * options.amplitude / 2;
    const double noiseSigma = std::sqrt(signalPower / std::pow(10.0, options.snrDb / 10));
    std::mt19937 generator(options.seed);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    for (float& s : samples) s = static_cast<float>(s + noise(generator));
  }
  for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
  return samples;
}

bool WriteToneWav(const std::string& path, const std::vector<ToneSegment>& schedule, const ToneWriterOptions& options) {
  const std::vector<float> mono = SynthesiseTones(schedule, options);
  const int channels = std::max(1, options.channels);
  SF_INFO info{};
  info.samplerate = options.sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<float> frames(mono.size() * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < mono.size(); ++i)
    for (int c = 0; c < channels; ++c)
      frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = mono[i];
  const auto frameCount = static_cast<sf_count_t>(mono.size());
  const bool ok = sf_writef_float(file, frames.data(), frameCount) == frameCount;
  return sf_close(file) == 0 && ok;
}

namespace {

// Reads a scratch file whole and removes it.
std::string TakeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  in.close();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return bytes.str();
}

// A fresh file name of its own in the temporary folder (made empty).
std::filesystem::path ScratchWav() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quavel-wav-XXXXXX.wav").string();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

std::string WavFileBytes(const std::vector<std::int16_t>& pcm, int sampleRate) {
  const auto path = ScratchWav();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return "";
  const auto count = static_cast<sf_count_t>(pcm.size());
  const bool ok = sf_write_short(file, pcm.data(), count) == count;
  if (sf_close(file) != 0 || !ok) {
    TakeFile(path);
    return "";
  }
  return TakeFile(path);
}

std::string ToneWavBytes(const std::vector<ToneSegment>& schedule, const ToneWriterOptions& options) {
  const auto path = ScratchWav();
  if (!WriteToneWav(path.string(), schedule, options)) {
    TakeFile(path);
    return "";
  }
  return TakeFile(path);
}

}  // namespace quavel::test
