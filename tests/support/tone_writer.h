// Test-side audio: writes WAV files from a schedule of tones, phase-continuous,
// optionally with white Gaussian noise, independent of the program's own
// transmitter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quavel::test {

struct ToneSegment {
  double frequencyHz;  // 0 = silence
  double seconds;
};

struct ToneWriterOptions {
  int sampleRate = 11025;
  int channels = 1;        // 2: the same signal on both channels
  double amplitude = 0.5;  // of full scale
  double snrDb = 0;        // 0 = no noise; else signal-to-noise over the full band
  unsigned seed = 1;
};

// Writes a 16-bit PCM WAV; returns false when the file cannot be written.
bool WriteToneWav(const std::string& path, const std::vector<ToneSegment>& schedule,
                  const ToneWriterOptions& options = {});

// The same signal as samples in -1..1 (mono), for tests that feed audio directly.
std::vector<float> SynthesiseTones(const std::vector<ToneSegment>& schedule, const ToneWriterOptions& options = {});

// The bytes of a 16-bit mono PCM WAV holding `pcm` at `sampleRate`, for tests
// that hand a recording to the built program; empty when it cannot be made.
std::string WavFileBytes(const std::vector<std::int16_t>& pcm, int sampleRate = 11025);

// The bytes of the WAV that WriteToneWav writes for `schedule`.
std::string ToneWavBytes(const std::vector<ToneSegment>& schedule, const ToneWriterOptions& options = {});

}  // namespace quavel::test
