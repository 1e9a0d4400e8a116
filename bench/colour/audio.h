// The benchmark's audio: a recording held whole in memory as a sample
// window, resampled to another rate, with white noise added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::bench {

struct Audio {
  int rateHz = 0;
  std::vector<float> samples;
};

// The recording mixed to mono; empty when it cannot be read.
Audio ReadAudio(const std::string& path);
// Writes 16-bit FLAC (or WAV, by the name's suffix); false when it cannot.
bool WriteAudio(const std::string& path, const Audio& audio);
// The same sound at rateHz (liquid-dsp's multi-stage resampler, its delay taken out).
Audio Resample(const Audio& audio, int rateHz);
// White Gaussian noise over the whole band (0 to half the rate) at snrDb
// against the signal's mean power, the signal first scaled to a peak of 0.3.
Audio WithNoise(const Audio& audio, double snrDb, std::uint32_t seed);

// The sound as a receiver mistuned by hz hears it: every frequency moved by
// hz, and by driftHz more at the end, steadily (the analytic signal, by a
// Blackman-windowed Hilbert FIR of 257 taps, turned; the tones of a picture
// come out at their level).
Audio Mistuned(const Audio& audio, double hz, double driftHz = 0);

class AudioWindow final : public SampleWindow {
 public:
  explicit AudioWindow(const Audio& audio) : audio_(audio) {}
  const float* Samples(std::int64_t first, int count) override;
  int SampleRate() const override { return audio_.rateHz; }

 private:
  const Audio& audio_;
  std::vector<float> scratch_;
};

}  // namespace quavel::bench
