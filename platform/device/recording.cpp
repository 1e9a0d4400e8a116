// Received audio from a recording: any file libsndfile reads, at any rate,
// channels mixed to mono, streamed through a sliding window of samples (the
// whole file is never held), discriminated at the strobe instants. Also the
// silent source.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/sndfile_handle.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/sample_window.h"

namespace quavel {
namespace {

constexpr int kReadFrames = 4096;
// Front samples are dropped once this many lie behind the retained window.
constexpr std::int64_t kCompactSamples = 1 << 16;

class RecordingSource final : public ConverterSource, public SampleWindow {
 public:
  RecordingSource(SndfileHandle file, const SF_INFO& info)
      : file_(std::move(file)),
        rateHz_(info.samplerate),
        channels_(info.channels),
        frames_(info.frames),
        seekable_(info.seekable != 0),
        discriminator_(info.samplerate),
        interleaved_(static_cast<std::size_t>(kReadFrames) * static_cast<std::size_t>(info.channels)) {}

  std::uint8_t ValueAt(DeviceTime t) override { return discriminator_.ValueAt(t, *this); }

  bool Ended(DeviceTime t) const override { return SampleIndexAt(t, rateHz_) >= frames_; }
  double TuningHz() const override { return discriminator_.Tuning().CorrectionHz(); }

  int SampleRate() const override { return rateHz_; }

  const float* Samples(std::int64_t first, int count) override {
    const std::int64_t end = first + count;
    const std::int64_t keepFrom = first - kSampleWindowRetain;
    if (keepFrom > BufferEnd() + rateHz_ && seekable_ && !eof_) {
      // A long skip (the front end moved time on): seek instead of reading through.
      if (sf_seek(file_.get(), keepFrom, SEEK_SET) == keepFrom) {
        buffer_.clear();
        bufferStart_ = keepFrom;
      }
    }
    while (!eof_ && BufferEnd() < end) ReadBlock();
    if (keepFrom - bufferStart_ > kCompactSamples) {
      const std::int64_t drop =
          std::min<std::int64_t>(keepFrom - bufferStart_, static_cast<std::int64_t>(buffer_.size()));
      buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
      bufferStart_ += drop;
    }
    if (first >= bufferStart_ && end <= BufferEnd()) return &buffer_[static_cast<std::size_t>(first - bufferStart_)];
    // Partly outside the audio (before its start, after its end): zeros there.
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    for (std::int64_t n = std::max(first, bufferStart_); n < std::min(end, BufferEnd()); ++n)
      scratch_[static_cast<std::size_t>(n - first)] = buffer_[static_cast<std::size_t>(n - bufferStart_)];
    return scratch_.data();
  }

 private:
  std::int64_t BufferEnd() const { return bufferStart_ + static_cast<std::int64_t>(buffer_.size()); }

  void ReadBlock() {
    const sf_count_t got = sf_readf_float(file_.get(), interleaved_.data(), kReadFrames);
    if (got <= 0) {
      eof_ = true;
      frames_ = std::min(frames_, BufferEnd());
      return;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + static_cast<std::size_t>(got));
    MixToMono(interleaved_.data(), got, channels_, buffer_.data() + old);
  }

  SndfileHandle file_;
  int rateHz_;
  int channels_;
  std::int64_t frames_;  // length of the recording in samples
  bool seekable_;
  bool eof_ = false;
  Discriminator discriminator_;
  std::vector<float> interleaved_;
  std::vector<float> buffer_;  // mono samples from bufferStart_ on
  std::int64_t bufferStart_ = 0;
  std::vector<float> scratch_;
};

class SilenceSource final : public ConverterSource {
 public:
  std::uint8_t ValueAt(DeviceTime) override { return 0; }
  bool Ended(DeviceTime) const override { return true; }
};

}  // namespace

std::unique_ptr<ConverterSource> OpenRecording(const std::string& path, RecordingFacts* facts) {
  SF_INFO info{};
  SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) throw AudioError("Cannot read recording " + path + ": " + SndfileReason(sf_strerror(nullptr)));
  if (info.channels < 1) throw AudioError("Cannot read recording " + path + ": no audio channels");
  if (info.samplerate < 6000)
    throw AudioError("Cannot read recording " + path + ": sample rate " + std::to_string(info.samplerate) +
                     " Hz is below 6000 Hz");
  // A header claiming an absurd rate would make the discriminator's filters
  // millions of taps long: refused like a rate too low.
  if (info.samplerate > 384000)
    throw AudioError("Cannot read recording " + path + ": sample rate " + std::to_string(info.samplerate) +
                     " Hz is above 384000 Hz");
  if (facts)
    *facts = RecordingFacts{info.samplerate, info.frames >= 0 && info.frames != SF_COUNT_MAX ? info.frames : -1};
  if (info.frames < 0 || info.frames == SF_COUNT_MAX) info.frames = SF_COUNT_MAX;
  return std::make_unique<RecordingSource>(std::move(file), info);
}

std::unique_ptr<ConverterSource> MakeSilence() { return std::make_unique<SilenceSource>(); }

}  // namespace quavel
