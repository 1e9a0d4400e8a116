// Transmitted audio to a 16-bit mono WAV file at 11025 Hz: the tone generator
// rendered phase-continuously, catching up to each write's time with the old
// tone before switching. Also the output that discards everything.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/device/audio_backends.h"
#include "platform/device/sndfile_handle.h"
#include "platform/device/tone_codes.h"
#include "platform/device/tone_renderer.h"

namespace quavel {
namespace {

constexpr int kWavRateHz = 11025;
constexpr double kWavAmplitude = 0.5;  // of full scale
constexpr int kBlockSamples = 4096;

class WavOutput final : public ToneSink {
 public:
  WavOutput(SndfileHandle file, std::string path, std::int64_t limitSamples)
      : file_(std::move(file)), path_(std::move(path)), limit_(limitSamples) {}
  ~WavOutput() override {  // without Finish: keep what was rendered; the handle closes the file
    if (file_) Flush();
  }

  void ToneAt(DeviceTime t, std::uint8_t code) override {
    const std::int64_t at = SampleIndexAt(t, kWavRateHz);
    RenderUpTo(at);
    renderer_.ChangeAt(std::max(at, written_), code);
  }

  void AdvanceTo(DeviceTime t) override { RenderUpTo(SampleIndexAt(t, kWavRateHz)); }

  void Finish(DeviceTime t) override {
    if (!file_) return;
    RenderUpTo(SampleIndexAt(t, kWavRateHz));
    Flush();
    // Closing writes the header with the final length.
    const int closed = sf_close(file_.release());
    if (failed_ || closed != 0) throw AudioError("Cannot write audio file " + path_);
    if (cut_) {
      throw AudioError("Cannot write audio file " + path_ + ": a WAV file holds at most " +
                       std::to_string(limit_ / kWavRateHz / 60) + " minutes; the rest was not written");
    }
  }

 private:
  // Renders the current tone up to sample `end`, collecting whole blocks
  // before they go to the file (one write per kBlockSamples, not per change).
  void RenderUpTo(std::int64_t end) {
    if (!file_) return;
    if (end > limit_) {
      cut_ = true;
      end = limit_;
    }
    while (written_ < end) {
      const int count = static_cast<int>(std::min<std::int64_t>(kBlockSamples - pending_, end - written_));
      renderer_.Render(written_, count, tone_.data());
      for (int n = 0; n < count; ++n)
        pcm_[static_cast<std::size_t>(pending_ + n)] =
            static_cast<short>(std::lround(tone_[static_cast<std::size_t>(n)] * 32767.0f));
      pending_ += count;
      written_ += count;
      if (pending_ == kBlockSamples) Flush();
    }
  }

  void Flush() {
    if (pending_ > 0 && sf_write_short(file_.get(), pcm_.data(), pending_) != pending_) failed_ = true;
    pending_ = 0;
  }

  SndfileHandle file_;
  std::string path_;
  ToneRenderer renderer_{kWavRateHz, kWavAmplitude};
  std::int64_t written_ = 0;  // samples rendered so far
  std::array<float, kBlockSamples> tone_{};
  std::array<short, kBlockSamples> pcm_{};
  int pending_ = 0;  // rendered samples in pcm_ not yet written
  bool failed_ = false;
  std::int64_t limit_;  // samples the file may hold
  bool cut_ = false;    // audio past the limit was left out
};

class NoOutput final : public ToneSink {
 public:
  void ToneAt(DeviceTime, std::uint8_t) override {}
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime) override {}
};

}  // namespace

std::unique_ptr<ToneSink> CreateWavOutput(const std::string& path, std::int64_t limitSamples) {
  SF_INFO info{};
  info.samplerate = kWavRateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!file) {
    std::string reason = sf_strerror(nullptr);
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    throw AudioError("Cannot write audio file " + path + ": " + reason);
  }
  return std::make_unique<WavOutput>(std::move(file), path, limitSamples);
}

std::unique_ptr<ToneSink> MakeNoOutput() { return std::make_unique<NoOutput>(); }

}  // namespace quavel
