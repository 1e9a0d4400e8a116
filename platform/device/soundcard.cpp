// The sound card back end over SDL audio; see soundcard.h. The SDL callbacks
// run on SDL's audio threads and touch only the two rings below, under one
// mutex; everything else runs on the program's thread.
//
//   capture ring   the last kCaptureRing samples, by absolute sample index
//   playback ring  frames [played, played + kPlaybackRing) ahead of the
//                  callback; the callback plays and then clears each slot,
//                  so a slot nothing was written to plays silence
#include "platform/device/soundcard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/device/audio_backends.h"
#include "platform/device/sdl_calls.h"
#include "platform/device/tone_codes.h"
#include "platform/device/tone_renderer.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/sample_window.h"
#include "platform/wall_clock.h"

namespace quavel {
namespace {

constexpr std::int64_t kCaptureRing = std::int64_t{1} << 17;   // about 11.9 s
constexpr std::int64_t kPlaybackRing = std::int64_t{1} << 16;  // about 5.9 s
constexpr int kRenderBlock = 1024;
constexpr WallDuration kWaitSleep = std::chrono::milliseconds(1);
constexpr WallDuration kStall = std::chrono::seconds(1);

static_assert(kCaptureRing > kSampleWindowRetain + 4 * kSoundCardRateHz,
              "the capture ring must hold the converter's reach and the live window's jump");

// Floor of a sample index's device time, so SampleIndexAt(TimeOfSample(n)) == n.
DeviceTime TimeOfSample(std::int64_t index) {
  const std::int64_t product = index * 1'000'000'000;
  std::int64_t ns = product / kSoundCardRateHz;
  if (product % kSoundCardRateHz != 0 && product < 0) --ns;
  // Round up to the first ns inside sample `index` (SampleIndexAt floors).
  while (SampleIndexAt(DeviceTime{ns}, kSoundCardRateHz) < index) ++ns;
  return DeviceTime{ns};
}

std::int64_t FramesOf(DeviceTime t) { return SampleIndexAt(t, kSoundCardRateHz); }

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? "no reason given" : text;
}

// Standard error sent to /dev/null while SDL and the libraries below it
// start (they print their own notes there); the program's one line about
// the sound card is its own.
class QuietStderr {
 public:
  QuietStderr() {
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL's audio subsystem, held while an object lives (SDL counts the holds).
class AudioSubsystem {
 public:
  AudioSubsystem() {
    if (std::string why; Sdl(why) == nullptr) throw AudioError("the sound card cannot be used: " + why);
    const QuietStderr quiet;
    // Monitor sources (another program's output, the usual virtual cable)
    // are listed and opened by name like any capture device.
    SdlLoaded().SetHintWithPriority(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1", SDL_HINT_DEFAULT);
    // Without a window SDL's own Ctrl-C and SIGTERM handlers would turn them
    // into a quit event nobody reads, and the program would not end.
    if (SdlLoaded().WasInit(SDL_INIT_VIDEO) == 0) SdlLoaded().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SdlLoaded().InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw AudioError("the sound card cannot be used: SDL audio does not start (" + OneLine(SdlLoaded().GetError()) +
                       ")");
  }
  ~AudioSubsystem() { SdlLoaded().QuitSubSystem(SDL_INIT_AUDIO); }
  AudioSubsystem(const AudioSubsystem&) = delete;
  AudioSubsystem& operator=(const AudioSubsystem&) = delete;
};

// What the audio threads share with the program's thread.
struct Rings {
  std::mutex lock;
  std::vector<float> capture = std::vector<float>(static_cast<std::size_t>(kCaptureRing), 0.0f);
  std::int64_t captured = 0;  // samples captured so far
  WallTime lastArrival{};     // when the latest capture block arrived
  std::vector<float> playback = std::vector<float>(static_cast<std::size_t>(kPlaybackRing), 0.0f);
  std::int64_t played = 0;  // frames handed to the playback so far
};

std::size_t Slot(std::int64_t index, std::int64_t ring) { return static_cast<std::size_t>(index % ring); }

void CaptureCallback(void* user, Uint8* stream, int length) {
  auto& rings = *static_cast<Rings*>(user);
  const int count = length / static_cast<int>(sizeof(std::int16_t));
  const auto* pcm = reinterpret_cast<const std::int16_t*>(stream);
  SteadyWallClock wall;
  const std::scoped_lock hold(rings.lock);
  for (int i = 0; i < count; ++i) {
    const std::int64_t index = rings.captured + i;
    rings.capture[Slot(index, kCaptureRing)] = static_cast<float>(pcm[i]) / 32768.0f;
  }
  rings.captured += count;
  rings.lastArrival = wall.Now();
}

void PlaybackCallback(void* user, Uint8* stream, int length) {
  auto& rings = *static_cast<Rings*>(user);
  const int count = length / static_cast<int>(sizeof(std::int16_t));
  auto* pcm = reinterpret_cast<std::int16_t*>(stream);
  const std::scoped_lock hold(rings.lock);
  for (int i = 0; i < count; ++i) {
    float& slot = rings.playback[Slot(rings.played + i, kPlaybackRing)];
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(slot, -1.0f, 1.0f) * 32767.0f));
    slot = 0.0f;
  }
  rings.played += count;
}

// An open SDL audio device, closed (its callback thread joined) on destruction.
class OpenDevice {
 public:
  OpenDevice() = default;
  explicit OpenDevice(SDL_AudioDeviceID id) : id_(id) {}
  ~OpenDevice() {
    if (id_ != 0) SdlLoaded().CloseAudioDevice(id_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  OpenDevice& operator=(OpenDevice&& other) noexcept {
    std::swap(id_, other.id_);
    return *this;
  }
  SDL_AudioDeviceID Id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  SDL_AudioDeviceID id_ = 0;
};

class Card final : public SoundCardStream, public SampleWindow {
 public:
  Card(const SoundCardRequest& request, PlaybackSamples samples) : samples_(std::move(samples)) {
    if (request.capture) capture_ = OpenDevice(Open(true, request.captureDevice));
    if (request.playback) playback_ = OpenDevice(Open(false, request.playbackDevice));
    if (capture_) SdlLoaded().PauseAudioDevice(capture_.Id(), 0);
    if (playback_) SdlLoaded().PauseAudioDevice(playback_.Id(), 0);
  }
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // ---- LiveStream
  std::optional<DeviceTime> CaptureLimit() override {
    if (!capture_) return std::nullopt;
    std::int64_t captured = 0;
    {
      const std::scoped_lock hold(rings_.lock);
      captured = rings_.captured;
    }
    const std::int64_t last = captured - 1 - lookahead_;
    return last < 0 ? DeviceTime{-1} : TimeOfSample(last);
  }

  // While a tone sounds, and while what sounded is still queued (the pauses
  // inside a transmission keep their length).
  std::optional<DeviceTime> PlaybackPosition() override {
    if (!playback_ || !anchored_) return std::nullopt;
    const std::int64_t played = Played();
    if (!sounding_ && played >= lastFrameEnd_) return std::nullopt;
    return TimeOfSample(played - offset_);
  }

  CaptureBlock LastCaptureBlock() override {
    const std::scoped_lock hold(rings_.lock);
    return CaptureBlock{rings_.captured, rings_.lastArrival};
  }
  SampleWindow& CaptureWindow() override { return *this; }

  // ---- SampleWindow over the capture ring
  int SampleRate() const override { return kSoundCardRateHz; }
  const float* Samples(std::int64_t first, int count) override {
    scratch_.assign(static_cast<std::size_t>(count), 0.0f);
    const std::scoped_lock hold(rings_.lock);
    const std::int64_t from = std::max(first, rings_.captured - kCaptureRing);
    const std::int64_t to = std::min(first + count, rings_.captured);
    for (std::int64_t n = std::max<std::int64_t>(from, 0); n < to; ++n)
      scratch_[static_cast<std::size_t>(n - first)] = rings_.capture[Slot(n, kCaptureRing)];
    return scratch_.data();
  }

  // ---- the converter
  std::uint8_t ValueAt(DeviceTime t) { return discriminator_.ValueAt(t, *this); }
  double TuningHz() const { return discriminator_.Tuning().CorrectionHz(); }
  // Only a stream that has closed (the device went away) has ended: live
  // audio that is silent (a squelched radio, a muted cable) goes on.
  bool CaptureEnded() const { return capture_ && SdlLoaded().GetAudioDeviceStatus(capture_.Id()) == SDL_AUDIO_STOPPED; }

  // ---- the tone generator
  void ToneAt(DeviceTime t, std::uint8_t code) {
    const std::int64_t at = FramesOf(t);
    RenderUpTo(at);
    const bool sounds = code != iface::kNoTone;
    if (sounds && !sounding_) Anchor(std::max(at, rendered_));
    renderer_.ChangeAt(std::max(at, rendered_), code);
    sounding_ = sounds;
  }
  void AdvanceTo(DeviceTime t) { RenderUpTo(FramesOf(t)); }
  // Renders up to t and lets the playback play what is queued.
  void Finish(DeviceTime t) {
    RenderUpTo(FramesOf(t));
    sounding_ = false;
    if (!playback_ || lastFrameEnd_ == 0) return;
    // Two more blocks, so the last written block has left SDL's buffer too.
    const std::int64_t until = lastFrameEnd_ + 2 * kSoundCardBlockFrames;
    WaitForPlayed(until);
  }

 private:
  SDL_AudioDeviceID Open(bool capture, const std::string& name) {
    SDL_AudioSpec want{};
    want.freq = kSoundCardRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kSoundCardBlockFrames;
    want.callback = capture ? CaptureCallback : PlaybackCallback;
    want.userdata = &rings_;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = 0;
    {
      const QuietStderr quiet;
      id = SdlLoaded().OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &want, &have, 0);
    }
    if (id == 0) {
      const std::string which = name.empty()
                                    ? "the default " + std::string(capture ? "capture" : "playback") + " device"
                                    : std::string(capture ? "capture" : "playback") + " device \"" + name + "\"";
      throw AudioError("the sound card cannot be used: " + which + " does not open (" +
                       OneLine(SdlLoaded().GetError()) + ")");
    }
    return id;
  }

  std::int64_t Played() {
    const std::scoped_lock hold(rings_.lock);
    return rings_.played;
  }

  // A tone after silence keeps the timing of the tones before it when they
  // are still queued (a pause inside a transmission); otherwise it starts
  // kPlaybackLead ahead of the frame playing now, never over queued frames.
  void Anchor(std::int64_t sample) {
    const std::int64_t played = Played();
    rendered_ = sample;
    if (anchored_) {
      const std::int64_t frame = sample + offset_;
      if (frame >= played && frame <= played + FramesOf(kPlaybackBuffer) + kSoundCardBlockFrames) return;
    }
    const std::int64_t start = std::max(played + FramesOf(kPlaybackLead), lastFrameEnd_);
    offset_ = start - sample;
    anchored_ = true;
  }

  void RenderUpTo(std::int64_t end) {
    if (!playback_ || !sounding_) {
      rendered_ = std::max(rendered_, end);
      return;
    }
    std::optional<WallTime> waitedSince;
    std::int64_t lastPlayed = -1;
    while (rendered_ < end) {
      const int count = static_cast<int>(std::min<std::int64_t>(end - rendered_, kRenderBlock));
      if (samples_) samples_(rendered_, std::span<float>(block_.data(), static_cast<std::size_t>(count)));
      else renderer_.Render(rendered_, count, block_.data());
      {
        const std::scoped_lock hold(rings_.lock);
        std::int64_t frame = rendered_ + offset_;
        if (frame < rings_.played) {  // the playback ran dry: start again a lead ahead
          offset_ = rings_.played + FramesOf(kPlaybackLead) - rendered_;
          frame = rendered_ + offset_;
        }
        if (frame + count <= rings_.played + kPlaybackRing) {
          for (int i = 0; i < count; ++i)
            rings_.playback[Slot(frame + i, kPlaybackRing)] = block_[static_cast<std::size_t>(i)];
          lastFrameEnd_ = frame + count;
          rendered_ += count;
          waitedSince.reset();
          continue;
        }
        if (rings_.played != lastPlayed) {
          lastPlayed = rings_.played;
          waitedSince.reset();
        }
      }
      // The ring is full (time moved far ahead without the window): wait for
      // the playback, giving up on a playback that has stopped.
      const WallTime now = wall_.Now();
      if (!waitedSince) waitedSince = now;
      if (now - *waitedSince >= kStall) {
        rendered_ = end;
        return;
      }
      wall_.Sleep(kWaitSleep);
    }
  }

  void WaitForPlayed(std::int64_t frame) {
    std::int64_t last = Played();
    WallTime since = wall_.Now();
    while (last < frame) {
      wall_.Sleep(kWaitSleep);
      const std::int64_t now = Played();
      if (now != last) {
        last = now;
        since = wall_.Now();
      } else if (wall_.Now() - since >= kStall) {
        return;
      }
    }
  }

  AudioSubsystem audio_;
  Rings rings_;
  // After the rings: the devices close (their threads stop) before the rings go.
  OpenDevice capture_;
  OpenDevice playback_;
  SteadyWallClock wall_;
  Discriminator discriminator_{kSoundCardRateHz};
  std::int64_t lookahead_ = discriminator_.LookaheadSamples() + discriminator_.Decimation() + 1;
  std::vector<float> scratch_;
  // Playback rendering (program thread only).
  ToneRenderer renderer_{kSoundCardRateHz, kSoundCardAmplitude};
  PlaybackSamples samples_;  // played instead of the renderer's, when set
  std::array<float, kRenderBlock> block_{};
  bool sounding_ = false;
  bool anchored_ = false;          // offset_ has been set by a first tone
  std::int64_t rendered_ = 0;      // next device sample to render
  std::int64_t offset_ = 0;        // playback frame minus device sample
  std::int64_t lastFrameEnd_ = 0;  // the frame after the last one written
};

class CardInput final : public ConverterSource {
 public:
  explicit CardInput(std::shared_ptr<Card> card) : card_(std::move(card)) {}
  std::uint8_t ValueAt(DeviceTime t) override { return card_->ValueAt(t); }
  bool Ended(DeviceTime) const override { return card_->CaptureEnded(); }
  double TuningHz() const override { return card_->TuningHz(); }

 private:
  std::shared_ptr<Card> card_;
};

class CardOutput final : public ToneSink {
 public:
  explicit CardOutput(std::shared_ptr<Card> card) : card_(std::move(card)) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override { card_->ToneAt(t, code); }
  void AdvanceTo(DeviceTime t) override { card_->AdvanceTo(t); }
  void Finish(DeviceTime t) override { card_->Finish(t); }

 private:
  std::shared_ptr<Card> card_;
};

}  // namespace

SoundCardEnds OpenSoundCard(const SoundCardRequest& request, PlaybackSamples samples) {
  auto card = std::make_shared<Card>(request, std::move(samples));
  SoundCardEnds ends;
  if (request.capture) ends.input = std::make_unique<CardInput>(card);
  if (request.playback) ends.output = std::make_unique<CardOutput>(card);
  ends.stream = card;
  return ends;
}

std::vector<std::string> SoundCardDeviceNames(bool capture) {
  const AudioSubsystem audio;
  const QuietStderr quiet;  // the drivers' own notes while they look for devices
  std::vector<std::string> names;
  const int count = SdlLoaded().GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < count; ++i)
    if (const char* name = SdlLoaded().GetAudioDeviceName(i, capture ? 1 : 0)) names.emplace_back(name);
  return names;
}

std::string SoundCardDriverName() {
  try {
    const AudioSubsystem audio;
    const char* name = SdlLoaded().GetCurrentAudioDriver();
    return name ? name : "";
  } catch (const AudioError&) {
    return "";
  }
}

}  // namespace quavel
