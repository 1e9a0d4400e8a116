// The sound card as the interface's audio (SDL audio, 16-bit mono at
// kSoundCardRateHz): captured audio is discriminated by the converter, and
// the tone generator is rendered into the playback stream. The card's stream
// positions (LiveStream) let a LiveWindow hold device time to them:
//
//   capture   captured sample n is device time n / rate; a reading at t waits
//             until the samples up to t plus the converter's look-ahead are in.
//   playback  silent until the first tone; the first tone after silence (or
//             after the playback ran dry) is placed kPlaybackLead ahead of the
//             sample playing then, and the tones follow it continuously.
//
// Captured input never ends by itself, however long it is silent (a
// squelched radio, a muted cable): only when its stream closes (the device
// went away).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/device/interface_device.h"
#include "platform/device/live_window.h"
#include "platform/device_time.h"
#include "platform/dsp/sample_window.h"

namespace quavel {

inline constexpr int kSoundCardRateHz = 11025;
// Frames per SDL audio callback (about 23 ms at the rate above).
inline constexpr int kSoundCardBlockFrames = 256;
// How far ahead of the sample playing a tone starts after silence.
inline constexpr DeviceTime kPlaybackLead = DeviceTime::Microseconds(80'000);
inline constexpr double kSoundCardAmplitude = 0.5;  // of full scale

struct SoundCardRequest {
  bool capture = false;
  bool playback = false;
  std::string captureDevice;   // SDL device name; empty: the system's default
  std::string playbackDevice;  // likewise
};

// When captured audio reached the program: the stream's sample count after
// the latest block, and the wall time it arrived.
struct CaptureBlock {
  std::int64_t samplesCaptured = 0;
  WallTime arrival{};
};

class SoundCardStream : public LiveStream {
 public:
  virtual CaptureBlock LastCaptureBlock() = 0;
  // The captured samples by absolute index (the last few seconds are held;
  // older and not yet captured ones read 0).
  virtual SampleWindow& CaptureWindow() = 0;
};

struct SoundCardEnds {
  std::unique_ptr<ConverterSource> input;  // null unless capture was asked for
  std::unique_ptr<ToneSink> output;        // null unless playback was asked for
  std::shared_ptr<SoundCardStream> stream;
};

// Samples the playback plays instead of rendering the tone generator's
// codes: `out` gets them from device sample `first` on (at kSoundCardRateHz).
// The codes still say when the playback sounds.
using PlaybackSamples = std::function<void(std::int64_t first, std::span<float> out)>;

// Opens and starts the asked ends; throws AudioError with one line saying why
// the card cannot be used.
SoundCardEnds OpenSoundCard(const SoundCardRequest& request, PlaybackSamples samples = {});

// The names of SDL's capture (or playback) devices; throws AudioError when
// SDL audio cannot start.
std::vector<std::string> SoundCardDeviceNames(bool capture);
// The SDL audio driver in use (for the listing); empty if none starts.
std::string SoundCardDriverName();

}  // namespace quavel
