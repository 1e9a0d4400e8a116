// The keying of a run; see ptt_run.h.
#include "app/quavel/ptt_run.h"

#include <iostream>

namespace quavel {

std::optional<std::string> RunKeying::Start() {
  if (!settings_.rig) return std::nullopt;
  auto started = Keyer::Start(*settings_.rig, settings_.limit);
  if (auto* error = std::get_if<std::string>(&started)) return *error;
  keyer_ = std::get<std::unique_ptr<Keyer>>(std::move(started));
  return std::nullopt;
}

std::unique_ptr<ToneSink> RunKeying::Wrap(std::unique_ptr<ToneSink> output, LiveStream* playback) {
  if (!keyer_) return output;
  KeyingHooks hooks;
  hooks.say = [this](const std::string& line) {
    std::cerr << line << std::endl;
    if (screenNote_) screenNote_(line);
  };
  hooks.timedOut = [this] {
    if (device_) device_->StopUntilSilence();
  };
  auto sink = std::make_unique<KeyingSink>(std::move(output), *keyer_, settings_, settings_.rig->what, playback,
                                           std::move(hooks), wall_);
  sink_ = sink.get();
  return sink;
}

}  // namespace quavel
