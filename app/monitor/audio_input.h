// The monitor's input: an audio file of any format libsndfile reads, a
// stream on standard input ("-"), or the sound card's capture, read in blocks
// and mixed to mono; and the UTC time its first sample was recorded. The
// sound card's samples come as the card captures them, so the monitor's
// interface clock runs on the card's sample clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/sndfile_handle.h"
#include "platform/device/soundcard.h"

namespace quavel::monitor {

class AudioInput {
 public:
  // Opens `path` ("-": standard input); throws AudioError naming it and why.
  explicit AudioInput(const std::string& path);
  // The sound card's capture device `device` (empty: the default); Read
  // waits for the card and returns 0 once `stop` is set. Throws AudioError.
  AudioInput(const std::string& device, const std::atomic<bool>& stop);
  int SampleRate() const { return rateHz_; }
  // Up to `frames` mono samples (channels mixed) into `out`; 0 at the end
  // (and at a read error: Error() then says what failed).
  int Read(float* out, int frames);
  const std::string& Error() const { return error_; }
  // The recording's start, UTC: from the file's own date where it carries
  // one, else its modification time minus its length; nullopt for a stream.
  std::optional<std::time_t> StartUtc() const { return startUtc_; }
  bool Live() const { return live_ != nullptr; }
  // Captured samples lost because the monitor fell more than the card's
  // buffer behind.
  std::int64_t SamplesLost() const { return lost_; }
  // The length in samples, when the file says.
  std::optional<std::int64_t> Frames() const { return frames_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  SndfileHandle file_;
  int rateHz_ = 0;
  int channels_ = 1;
  std::optional<std::int64_t> frames_;
  std::optional<std::time_t> startUtc_;
  std::vector<float> interleaved_;
  std::shared_ptr<SoundCardStream> live_;
  const std::atomic<bool>* stop_ = nullptr;
  std::int64_t livePosition_ = 0;
  std::int64_t lost_ = 0;
  std::string error_;
};

// "YYYY-MM-DD" and "HH:MM:SS" (or one text "YYYY-MM-DD[T ]HH:MM:SS[Z]") as
// UTC seconds; nullopt when not of that form.
std::optional<std::time_t> ParseUtc(const std::string& date, const std::string& time = {});

}  // namespace quavel::monitor
