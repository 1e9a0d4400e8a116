/*
 * Turns a recording into one frequency per sample step, then reads each dot of each line as a mean
 * of those frequencies at a place computed from startS alone. No sync is searched for and no
 * tuning offset is corrected, so a timing or frequency error in the audio goes straight into the
 * picture.
 */
#include "bench/colour/plain_decoder.h"

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "colour/colour_lines.h"

namespace quavel::bench {
namespace {

using colour::Channel;

// The instantaneous frequency between samples n and n + 1, in Hz.
std::vector<float> InstantaneousHz(const Audio& audio) {
  // The next power of two; the samples past the recording's end stay zero.
  std::size_t n = 1;
  while (n < audio.samples.size()) n <<= 1;
  std::vector<std::complex<float>> x(n), y(n);
  for (std::size_t i = 0; i < audio.samples.size(); ++i) x[i] = audio.samples[i];
  fftplan forward = fft_create_plan(static_cast<unsigned>(n), x.data(), y.data(), LIQUID_FFT_FORWARD, 0);
  fft_execute(forward);
  fft_destroy_plan(forward);
  // The analytic signal: negative frequencies out, positive ones doubled.
  for (std::size_t k = 1; k < n / 2; ++k) y[k] *= 2.0f;
  // Bins 0 and n / 2 are left as they are. The result is not divided by n, which does no harm as
  // only angles are used below.
  for (std::size_t k = n / 2 + 1; k < n; ++k) y[k] = 0;
  fftplan backward = fft_create_plan(static_cast<unsigned>(n), y.data(), x.data(), LIQUID_FFT_BACKWARD, 0);
  fft_execute(backward);
  fft_destroy_plan(backward);
  std::vector<float> hz(audio.samples.size(), 0.0f);
  // Radians per sample to Hz: at 8000 Hz a quarter turn between samples is 2000 Hz. The last entry
  // of hz has no successor and stays 0.
  const double scale = audio.rateHz / (2 * std::numbers::pi);
  for (std::size_t i = 0; i + 1 < audio.samples.size(); ++i)
    hz[i] = static_cast<float>(std::arg(x[i + 1] * std::conj(x[i])) * scale);
  return hz;
}

float MeanOver(const std::vector<float>& hz, double rate, double fromS, double toS) {
  // Frequency hz[i] describes the instant (i + 0.5) / rate.
  const auto lo = static_cast<long>(std::ceil(fromS * rate - 0.5));
  // At 8000 Hz, 1.0000 to 1.0003 s gives indices 8000 to 8001.
  const auto hi = static_cast<long>(std::floor(toS * rate - 0.5));
  const auto n = static_cast<long>(hz.size());
  double sum = 0;
  long count = 0;
  for (long i = std::max(0L, lo); i <= std::min(hi, n - 1); ++i) sum += hz[static_cast<std::size_t>(i)], ++count;
  if (count == 0) {
    // A span too short to hold an instant takes the nearest one. A span past the end takes the
    // last entry, 0 Hz, which PlainDecode clamps to level 0.
    const long i = std::clamp(static_cast<long>(std::lround((fromS + toS) / 2 * rate - 0.5)), 0L, n - 1);
    return hz[static_cast<std::size_t>(i)];
  }
  return static_cast<float>(sum / count);
}

}  // namespace

colour::ColourPicture PlainDecode(const Audio& audio, const colour::ColourMode& mode, double startS) {
  const std::vector<float> hz = InstantaneousHz(audio);
  const double rate = audio.rateHz, lineS = colour::LineMs(mode) / 1000;
  std::vector<colour::LineValues> lines(static_cast<std::size_t>(mode.lines));
  for (int k = 0; k < mode.lines; ++k) {
    colour::LineValues& line = lines[static_cast<std::size_t>(k)];
    line.received = true;
    line.odd = k % 2 == 1;
    // Computed afresh from k, so rounding does not build up from line to line.
    double at = startS + k * lineS;
    for (const colour::LinePart& part : mode.Parts()) {
      // Seconds, despite the name.
      const double ms = part.ms / 1000;
      if (part.kind == colour::PartKind::Scan) {
        // A shared chroma part carries R-Y on even lines and B-Y on odd ones.
        Channel c = part.channel == Channel::Chroma ? (line.odd ? Channel::BY : Channel::RY) : part.channel;
        std::vector<float>& out = line.channel[static_cast<std::size_t>(c)];
        const double dot = ms / part.dots;
        for (int j = 0; j < part.dots; ++j) {
          const float f = MeanOver(hz, rate, at + (j + 0.1) * dot, at + (j + 0.9) * dot);
          // 1500 Hz is 0, 1900 Hz 127.5 and 2300 Hz 255.
          out.push_back(std::clamp((f - 1500.0f) * 255.0f / 800.0f, 0.0f, 255.0f));
        }
      }
      // Parts without a scan advance the time too, which keeps later scans in place.
      at += ms;
    }
  }
  return colour::AssemblePicture(mode, lines, colour::ColourRange::Full);
}

}  // namespace quavel::bench
