// Test-side audio: writes WAV files from a schedule of tones, phase-continuous,
// optionally with white Gaussian noise, independent of the program's own
// transmitter.
#pragma once

#include <string>
#include <vector>

namespace quavel::test {

struct ToneSegment {
  double frequencyHz;   // 0 = silence
  double seconds;
};

struct ToneWriterOptions {
  int sampleRate = 11025;
  int channels = 1;           // 2: the same signal on both channels
  double amplitude = 0.5;     // of full scale
  double snrDb = 0;           // 0 = no noise; else signal-to-noise over the full band
  unsigned seed = 1;
};

// Writes a 16-bit PCM WAV; returns false when the file cannot be written.
bool WriteToneWav(const std::string& path, const std::vector<ToneSegment>& schedule,
                  const ToneWriterOptions& options = {});

// The same signal as samples in -1..1 (mono), for tests that feed audio directly.
std::vector<float> SynthesiseTones(const std::vector<ToneSegment>& schedule,
                                   const ToneWriterOptions& options = {});

}  // namespace quavel::test
