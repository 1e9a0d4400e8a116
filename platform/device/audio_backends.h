// The audio ends of the simulated interface: received audio from a recording
// (anything libsndfile reads, any rate, channels mixed to mono), silence or the
// device's own tone generator (loopback); transmitted audio to a WAV file or
// nowhere.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/device/interface_device.h"

namespace quavel {

class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converter over a recording; throws AudioError naming the file and the reason.
// `facts`, when given, gets the recording's rate and length (frames, or -1
// when the file does not say), so a caller needs no second open (a FIFO or
// pipe can be opened only once).
struct RecordingFacts {
  int rateHz = 0;
  std::int64_t frames = -1;
};
std::unique_ptr<ConverterSource> OpenRecording(const std::string& path, RecordingFacts* facts = nullptr);
std::unique_ptr<ConverterSource> MakeSilence();

// The most samples a WAV file holds: its length fields are 32 bits, so its
// data ends short of 4 GiB (about 54 hours at 11025 Hz).
inline constexpr std::int64_t kWavLimitSamples = (0xFFFFFFFFLL - 4096) / 2;

// Tone generator output to a 16-bit mono WAV file; throws AudioError. Audio
// past `limitSamples` is not written, and Finish then reports it (the file
// is a whole WAV of what fits, never one with a wrapped length).
std::unique_ptr<ToneSink> CreateWavOutput(const std::string& path, std::int64_t limitSamples = kWavLimitSamples);
std::unique_ptr<ToneSink> MakeNoOutput();

// A loopback pair: the returned sink renders the tones, and the source
// discriminates that same audio. Both must be given to one device.
struct LoopbackPair {
  std::unique_ptr<ConverterSource> input;
  std::unique_ptr<ToneSink> output;
};
// `alsoTo` (may be null) receives every tone as well (a WAV file, say).
LoopbackPair MakeLoopback(std::unique_ptr<ToneSink> alsoTo);

}  // namespace quavel
