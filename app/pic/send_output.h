// Where "quavel-pic send" puts its audio: the synthesiser's samples as a
// tone generator output the transmitter's keying can wrap. Sample n of the
// transmission stands at device time n / rate from 0; the output sounds
// from the first tone code to the closing kNoTone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colour/fm_synth.h"
#include "colour/transmission.h"
#include "platform/device/interface_device.h"
#include "platform/device_time.h"

namespace quavel::pic {

inline constexpr double kSendAmplitude = 0.5;  // of full scale, as the operator program sends

// The transmission and its samples, handed out in order.
class SampleFeed {
 public:
  SampleFeed(colour::Transmission transmission, int rateHz)
      : transmission_(std::move(transmission)), synth_(transmission_.tones, rateHz, kSendAmplitude), rateHz_(rateHz) {}
  // Samples from `first` on into `out`; silence past the end.
  void Fill(std::int64_t first, std::span<float> out);
  std::int64_t TotalSamples() const { return synth_.TotalSamples(); }
  std::int64_t SamplesDone() const { return synth_.SamplesDone(); }
  int Rate() const { return rateHz_; }
  // The device time just past the last sample.
  DeviceTime EndTime() const;
  const colour::Transmission& Plan() const { return transmission_; }

 private:
  colour::Transmission transmission_;
  colour::FmSynthesiser synth_;
  int rateHz_;
};

// The samples gathered while the output sounds, written as a 16-bit WAV or
// FLAC file (by the name's ending) beside `path` and renamed into place at
// Finish, unless abandoned first.
class SampleFileSink final : public ToneSink {
 public:
  SampleFileSink(SampleFeed& feed, std::string path) : feed_(feed), path_(std::move(path)) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override;
  void AdvanceTo(DeviceTime t) override;
  void Finish(DeviceTime t) override;  // throws FileError
  // Nothing is written (the transmission was cut by a signal).
  void Abandon() { abandoned_ = true; }

 private:
  void RenderUpTo(std::int64_t end);
  SampleFeed& feed_;
  std::string path_;
  std::vector<std::int16_t> pcm_;
  std::vector<float> block_;
  bool sounding_ = false;
  bool abandoned_ = false;
  bool finished_ = false;
};

// The bytes of a 16-bit mono WAV (or FLAC) file of `pcm`; throws FileError
// naming `path` when libsndfile cannot encode it.
std::vector<std::uint8_t> AudioFileBytes(const std::string& path, std::span<const std::int16_t> pcm, int rateHz,
                                         bool flac);

}  // namespace quavel::pic
