// Test-side HF path for the converter's tests: a schedule of tones passed
// through two fading paths (the Watterson model: each path a complex Gaussian
// gain with a Gaussian Doppler spectrum whose spread is twice its standard
// deviation, the second path delayed), plus white Gaussian noise set by the
// signal-to-noise ratio in 2500 Hz, written as a 16-bit WAV. The fading gains
// are sums of many complex sinusoids at Gaussian-drawn Doppler frequencies
// (Rayleigh envelopes). Every draw comes from the given seed.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tone_writer.h"

namespace quavel::test {

struct HfPath {
  int paths = 2;        // 1: no fading, no echo (white noise alone)
  double delayMs = 0;   // of the second path
  double spreadHz = 0;  // Doppler spread (0: steady paths)
  double snrDb = 100;   // signal power / noise power in 2500 Hz
  unsigned seed = 1;
};

// One fading gain: mean power 1, Gaussian Doppler spectrum.
class FadingGain {
 public:
  FadingGain(double spreadHz, std::mt19937& rng) {
    std::normal_distribution<double> doppler(0.0, spreadHz / 2);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    for (int k = 0; k < kTerms; ++k) terms_.push_back({2 * std::numbers::pi * doppler(rng), phase(rng)});
  }
  std::complex<double> At(double t) const {
    std::complex<double> sum;
    for (const auto& [w, p] : terms_) sum += std::polar(1.0, w * t + p);
    return sum / std::sqrt(static_cast<double>(kTerms));
  }

 private:
  static constexpr int kTerms = 48;
  std::vector<std::pair<double, double>> terms_;
};

// The schedule's analytic signal through the path, as real samples; the
// signal part at -22 dBFS RMS, as a receiver's audio would be.
inline std::vector<float> PassThroughHf(const std::vector<ToneSegment>& schedule, const HfPath& path, int rateHz) {
  std::vector<double> phase;  // the tone's phase at every sample (phase-continuous)
  double p = 0, elapsed = 0;
  for (const ToneSegment& s : schedule) {
    elapsed += s.seconds;
    const auto end = static_cast<std::size_t>(std::llround(elapsed * rateHz));
    while (phase.size() < end) {
      phase.push_back(p);
      p += 2 * std::numbers::pi * s.frequencyHz / rateHz;
    }
  }
  std::mt19937 rng(path.seed);
  const FadingGain g1(path.spreadHz, rng), g2(path.spreadHz, rng);
  const double delay = path.delayMs * 1e-3 * rateHz;
  std::vector<double> signal(phase.size());
  double power = 0;
  for (std::size_t n = 0; n < phase.size(); ++n) {
    const double t = static_cast<double>(n) / rateHz;
    std::complex<double> z = std::polar(1.0, phase[n]);
    if (path.paths == 2) {
      // The echo: the phase delay-interpolated (the tone's phase is smooth).
      const double at = static_cast<double>(n) - delay;
      std::complex<double> echo;
      if (at >= 0) {
        const auto i = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(i);
        const double ph = phase[i] + f * ((i + 1 < phase.size() ? phase[i + 1] : phase[i]) - phase[i]);
        echo = std::polar(1.0, ph);
      }
      const std::complex<double> gain1 = path.spreadHz > 0 ? g1.At(t) : 1.0;
      const std::complex<double> gain2 = path.spreadHz > 0 ? g2.At(t) : std::complex<double>(0.0, 1.0);
      z = std::sqrt(0.5) * (gain1 * z + gain2 * echo);
    }
    signal[n] = z.real();
    power += signal[n] * signal[n];
  }
  power /= static_cast<double>(std::max<std::size_t>(1, signal.size()));
  // Noise density such that the noise in 2500 Hz is snr below the signal.
  const double noiseVariance = power / std::pow(10.0, path.snrDb / 10) * (rateHz / 2.0) / 2500.0;
  std::normal_distribution<double> noise(0.0, std::sqrt(noiseVariance));
  const double gain = std::pow(10.0, -22.0 / 20) / std::sqrt(power);
  std::vector<float> out(signal.size());
  for (std::size_t n = 0; n < signal.size(); ++n)
    out[n] = static_cast<float>(std::clamp(gain * (signal[n] + noise(rng)), -1.0, 1.0));
  return out;
}

inline bool WriteMonoWav(const std::string& path, const std::vector<float>& samples, int rateHz) {
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t written = sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return written == static_cast<sf_count_t>(samples.size());
}

}  // namespace quavel::test
