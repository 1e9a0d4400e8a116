// The audio ends of the simulated interface: received audio from a recording
// (anything libsndfile reads, any rate, channels mixed to mono), silence or the
// device's own tone generator (loopback); transmitted audio to a WAV file or
// nowhere.
#pragma once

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
std::unique_ptr<ConverterSource> OpenRecording(const std::string& path);
std::unique_ptr<ConverterSource> MakeSilence();

// Tone generator output to a 16-bit mono WAV file; throws AudioError.
std::unique_ptr<ToneSink> CreateWavOutput(const std::string& path);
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
