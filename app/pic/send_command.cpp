// quavel-pic send: a picture in any mode of today's air, as the operator
// program sends: to the sound card in real time or into a file, the
// transmitter keyed around the tones by the same keyer and keying. Every
// check comes before anything is keyed or written; a bad request is one
// line and status 2.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/common/device_names.h"
#include "app/common/environment.h"
#include "app/common/ptt_environment.h"
#include "app/pic/send_modes.h"
#include "app/pic/send_output.h"
#include "app/pic/send_picture.h"
#include "app/pic/send_progress.h"
#include "app/pic/send_request.h"
#include "colour/grey_modes.h"
#include "platform/device/audio_backends.h"
#include "platform/device/live_window.h"
#include "platform/device/soundcard.h"
#include "platform/file_error.h"
#include "platform/interface_registers.h"
#include "platform/radio/ptt_keying.h"
#include "platform/radio/transmit_signals.h"
#include "platform/terminal_text.h"

namespace quavel::pic {
namespace {

constexpr int kStatusOk = 0, kStatusCut = 1, kStatusBad = 2;
constexpr std::uint8_t kSounding = 89;  // any tone code: the output sounds from it on
constexpr DeviceTime kCardStep = DeviceTime::Milliseconds(10), kFileStep = DeviceTime::Seconds(1);

int Refuse(const std::string& line) {
  std::fprintf(stderr, "quavel-pic: %s\n", EscapeControls(line).c_str());
  return kStatusBad;
}

// Where the audio goes.
struct Target {
  bool card = false;
  std::string path;    // a file
  std::string device;  // QUAVEL_AUDIO_OUT
  int rate = kDefaultSendRate;
};

std::variant<Target, std::string> TargetOf(const SendRequest& r) {
  if (!r.out.empty()) return Target{false, r.out, "", r.rate.value_or(kDefaultSendRate)};
  auto parsed = ParseTransmitEnvironment(ProcessEnvironment);
  if (auto* refused = std::get_if<Refusal>(&parsed)) return refused->line;
  const Config& config = std::get<Config>(parsed);
  if (config.transmit == TransmitKind::None) return std::string("QUAVEL_TX is none: nowhere to send (give --out FILE)");
  if (config.transmit == TransmitKind::File) return Target{false, config.transmitPath, "", kDefaultSendRate};
  if (auto checked = CheckNamedDevices(config); auto* refused = std::get_if<Refusal>(&checked)) return refused->line;
  return Target{true, "", config.audioOut, kSoundCardRateHz};
}

// A file's folder must take a new file before the rig is keyed.
std::optional<std::string> CheckWritable(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "Cannot write " + path + " (" + std::strerror(errno) + ")";
  return std::nullopt;
}

// What happened while sending.
struct Outcome {
  DeviceTime sent{};  // device time reached
  bool completed = false;
  bool stalled = false;
  bool stopped = false;  // by the keying: a time-out or a rig that did not key
  int signal = 0;
};

// Sounds the whole transmission through `out`, paced by `live` on a sound card.
void Sound(ToneSink& out, const SampleFeed& feed, LiveWindow* live, Outcome& outcome, SendProgress& progress) {
  const DeviceTime end = feed.EndTime();
  out.ToneAt(DeviceTime{0}, kSounding);
  DeviceTime t{0};
  while (!outcome.stopped && t < end) {
    DeviceTime next = std::min(end, t + (live ? kCardStep : kFileStep));
    if (live) {
      next = std::min(end, live->Allow(next));
      if (live->Stopped()) {
        outcome.stalled = true;
        break;
      }
    }
    out.AdvanceTo(next);
    t = next;
    progress.Show(t, end);
  }
  outcome.sent = t;
  outcome.completed = t >= end && !outcome.stopped;
  out.ToneAt(t, iface::kNoTone);
}

nlohmann::json Summary(const SendRequest& r, const SendableMode& mode, const Target& target, const SampleFeed& feed,
                       const Outcome& outcome, const std::vector<KeyingSpan>* spans) {
  nlohmann::json j = {
      {"mode", mode.name},
      {"short_name", mode.shortName},
      {"vis", mode.mode->visCode},
      {"width", mode.mode->width},
      {"height", mode.mode->height},
      {"output", target.card ? "soundcard" : "file"},
      {"rate", feed.Rate()},
      {"samples", feed.TotalSamples()},
      {"seconds", feed.EndTime().Seconds()},
      {"sent_seconds", outcome.sent.Seconds()},
      {"completed", outcome.completed},
      {"fsk_id", r.callsign.empty() ? nlohmann::json() : nlohmann::json(r.callsign)},
      {"cw", r.cw},
      {"vox", r.vox},
      {"range", r.range == colour::ColourRange::Studio && !colour::IsGrey(*mode.mode) ? "studio" : "full"}};
  if (!target.card) j["file"] = target.path;
  nlohmann::json downs = nlohmann::json::array();
  if (spans)
    for (const KeyingSpan& span : *spans)
      downs.push_back({{"key_down_ns", span.keyDown.Nanoseconds()},
                       {"release_ns", span.release ? nlohmann::json(span.release->Nanoseconds()) : nlohmann::json()},
                       {"timed_out", span.timedOut}});
  j["key_downs"] = downs;
  return j;
}

// Everything a transmission needs, checked before anything is keyed or written.
struct Checked {
  SendableMode mode;
  colour::ColourPicture picture{};
  Target target{};
  PttSettings settings{};
  std::unique_ptr<Keyer> keyer{};  // with a rig to key
};

// The checked request, or the status of a refusal (its line said).
std::variant<Checked, int> Check(const SendRequest& r) {
  Checked c{.mode = *FindSendableMode(r.mode)};
  try {
    c.picture = SendPicture(r, *c.mode.mode);
  } catch (const FileError& error) {
    return Refuse(error.what());
  }
  auto targeted = TargetOf(r);
  if (const auto* refused = std::get_if<std::string>(&targeted)) return Refuse(*refused);
  c.target = std::get<Target>(std::move(targeted));
  if (!c.target.card)
    if (auto refused = CheckWritable(c.target.path)) return Refuse(*refused);
  auto ptt = ParsePttEnvironment(ProcessEnvironment);
  if (auto* refused = std::get_if<Refusal>(&ptt)) return Refuse(refused->line);
  c.settings = std::get<PttSettings>(ptt);
  if (c.settings.rig) {  // started before the sound card's threads: it forks
    auto started = Keyer::Start(*c.settings.rig, c.settings.limit);
    if (auto* refused = std::get_if<Refusal>(&started)) return Refuse(refused->line);
    c.keyer = std::get<std::unique_ptr<Keyer>>(std::move(started));
  }
  return c;
}

// The audio's end: the sound card playing `feed`, or a file of it.
struct Output {
  std::unique_ptr<ToneSink> sink;
  SampleFileSink* file = nullptr;  // within sink, for a file
  SoundCardEnds card;
};

std::variant<Output, int> OpenOutput(const Target& target, SampleFeed& feed) {
  Output o;
  if (!target.card) {
    auto sink = std::make_unique<SampleFileSink>(feed, target.path);
    o.file = sink.get();
    o.sink = std::move(sink);
    return o;
  }
  try {
    o.card = OpenSoundCard(SoundCardRequest{false, true, "", target.device},
                           [&feed](std::int64_t first, std::span<float> out) { feed.Fill(first, out); });
  } catch (const AudioError& error) {
    return Refuse(error.what());
  }
  o.sink = std::move(o.card.output);
  return o;
}

// The keying's hooks: its lines on standard error, an end of the sending.
KeyingHooks HooksFor(Outcome& outcome) {
  KeyingHooks hooks;
  hooks.say = [](const std::string& line) { std::fprintf(stderr, "%s\n", EscapeControls(line).c_str()); };
  hooks.stopped = [&outcome] { outcome.stopped = true; };
  hooks.signalled = [&outcome](int signal, bool) {
    outcome.signal = signal;
    outcome.stopped = true;
  };
  return hooks;
}

// The line or the summary at the end; the exit status.
int Report(const SendRequest& r, const Checked& c, const SampleFeed& feed, const Outcome& outcome,
           const KeyingSink* keyed, int status) {
  if (outcome.stalled)
    std::fprintf(stderr, "quavel-pic: the sound card stopped playing; sending ended at %d %%\n",
                 static_cast<int>(100 * outcome.sent.Seconds() / feed.EndTime().Seconds()));
  if (!outcome.completed || (keyed && keyed->Failed())) status = kStatusCut;
  if (r.json) {
    std::printf("%s\n", Summary(r, c.mode, c.target, feed, outcome, keyed ? &keyed->Spans() : nullptr).dump(2).c_str());
  } else {
    std::printf("sent %s%s: %s on air\n", std::string(c.mode.name).c_str(), outcome.completed ? "" : " (cut short)",
                MinutesTenths(outcome.sent.Seconds()).c_str());
  }
  return status;
}

}  // namespace

int SendCommand(const SendRequest& r) {
  if (r.list) {
    std::fputs(SendableModeList().c_str(), stdout);
    return kStatusOk;
  }
  auto checked = Check(r);
  if (const int* status = std::get_if<int>(&checked)) return *status;
  Checked& c = std::get<Checked>(checked);
  SampleFeed feed(colour::BuildTransmission(*c.mode.mode, c.picture, {r.range, r.vox, r.callsign, r.cw, r.cwWpm}),
                  c.target.rate);
  auto opened = OpenOutput(c.target, feed);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  Output& output = std::get<Output>(opened);

  Outcome outcome;
  SteadyWallClock wall;
  std::unique_ptr<KeyingSink> keyed;
  ToneSink* out = output.sink.get();
  if (c.keyer) {
    keyed = std::make_unique<KeyingSink>(std::move(output.sink), *c.keyer, c.settings, c.settings.rig->what,
                                         output.card.stream.get(), HooksFor(outcome), wall);
    out = keyed.get();
  }
  std::optional<LiveWindow> live;
  if (output.card.stream) live.emplace(*output.card.stream, wall);
  int status = kStatusOk;
  try {
    {
      SendProgress progress(std::string(c.mode.name), c.target.card);
      Sound(*out, feed, live ? &*live : nullptr, outcome, progress);
    }
    if (outcome.signal != 0 && output.file) output.file->Abandon();
    out->Finish(outcome.sent);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quavel-pic: %s\n", EscapeControls(error.what()).c_str());
    status = kStatusCut;
  }
  if (outcome.signal != 0) EndBySignal(outcome.signal);
  return Report(r, c, feed, outcome, keyed.get(), status);
}

}  // namespace quavel::pic
