// Loopback: the tone generator's output rendered at 11025 Hz into a shared
// stream that the paired converter discriminates, so the program can receive
// its own transmission. The converter looks slightly ahead of the strobe, so
// the stream renders ahead with the current tone; a later tone change cuts
// that speculative part off and tells the converter to recompute from there.
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/tone_renderer.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/sample_window.h"

namespace quavel {
namespace {

constexpr int kLoopbackRateHz = 11025;
constexpr double kLoopbackAmplitude = 0.5;
constexpr double kLoopbackVideoSpanS = 0.4e-3;
constexpr std::int64_t kCompactSamples = 1 << 16;
constexpr std::int64_t kNothingChanged = std::numeric_limits<std::int64_t>::max();

class LoopbackAudio final : public SampleWindow {
 public:
  int SampleRate() const override { return kLoopbackRateHz; }

  const float* Samples(std::int64_t first, int count) override {
    KeepFrom(first - kSampleWindowRetain);
    const std::int64_t end = first + count;
    RenderTo(end);
    if (first >= start_) return &samples_[static_cast<std::size_t>(first - start_)];
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);  // before time 0: silence
    for (std::int64_t n = std::max(first, start_); n < end; ++n)
      scratch_[static_cast<std::size_t>(n - first)] = samples_[static_cast<std::size_t>(n - start_)];
    return scratch_.data();
  }

  // The tone changes at sample `at`: samples before it keep the old tone.
  void ChangeAt(std::int64_t at, std::uint8_t code) {
    KeepFrom(at - kSampleWindowRetain);
    RenderTo(at);
    if (End() > at) samples_.resize(static_cast<std::size_t>(at - start_));
    renderer_.ChangeAt(at, code);
    changedFrom_ = std::min(changedFrom_, at);
  }

  // The first sample changed since the last call (kNothingChanged if none).
  std::int64_t TakeChange() { return std::exchange(changedFrom_, kNothingChanged); }

 private:
  std::int64_t End() const { return start_ + static_cast<std::int64_t>(samples_.size()); }

  // Drops samples before `from`; never moves the start below what was
  // rendered, so the renderer is never asked for samples before its last change.
  void KeepFrom(std::int64_t from) {
    if (from >= End()) {
      samples_.clear();
      start_ = from;
    } else if (from - start_ > kCompactSamples) {
      samples_.erase(samples_.begin(), samples_.begin() + (from - start_));
      start_ = from;
    }
  }

  void RenderTo(std::int64_t end) {
    const std::int64_t have = End();
    if (end <= have) return;
    samples_.resize(static_cast<std::size_t>(end - start_));
    renderer_.Render(have, static_cast<int>(end - have), &samples_[static_cast<std::size_t>(have - start_)]);
  }

  ToneRenderer renderer_{kLoopbackRateHz, kLoopbackAmplitude};
  std::vector<float> samples_;  // rendered from start_ on
  std::int64_t start_ = 0;
  std::vector<float> scratch_;
  std::int64_t changedFrom_ = kNothingChanged;
};

class LoopbackSource final : public ConverterSource {
 public:
  explicit LoopbackSource(std::shared_ptr<LoopbackAudio> audio) : audio_(std::move(audio)) {}
  std::uint8_t ValueAt(DeviceTime t) override {
    if (const std::int64_t changed = audio_->TakeChange(); changed != kNothingChanged)
      discriminator_.Invalidate(changed);
    return discriminator_.ValueAt(t, *audio_);
  }
  bool Ended(DeviceTime) const override { return true; }

 private:
  std::shared_ptr<LoopbackAudio> audio_;
  // The rendered tones carry no noise, so a shorter video filter than a
  // recording's settles exactly within about 620 us of a tone change.
  Discriminator discriminator_{kLoopbackRateHz, kLoopbackVideoSpanS, false};
};

class LoopbackSink final : public ToneSink {
 public:
  LoopbackSink(std::shared_ptr<LoopbackAudio> audio, std::unique_ptr<ToneSink> alsoTo)
      : audio_(std::move(audio)), alsoTo_(std::move(alsoTo)) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override {
    audio_->ChangeAt(SampleIndexAt(t, kLoopbackRateHz), code);
    if (alsoTo_) alsoTo_->ToneAt(t, code);
  }
  void AdvanceTo(DeviceTime t) override {
    if (alsoTo_) alsoTo_->AdvanceTo(t);
  }
  void Finish(DeviceTime t) override {
    if (alsoTo_) alsoTo_->Finish(t);
  }

 private:
  std::shared_ptr<LoopbackAudio> audio_;
  std::unique_ptr<ToneSink> alsoTo_;
};

}  // namespace

LoopbackPair MakeLoopback(std::unique_ptr<ToneSink> alsoTo) {
  auto audio = std::make_shared<LoopbackAudio>();
  LoopbackPair pair;
  pair.input = std::make_unique<LoopbackSource>(audio);
  pair.output = std::make_unique<LoopbackSink>(audio, std::move(alsoTo));
  return pair;
}

}  // namespace quavel
