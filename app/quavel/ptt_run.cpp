// The keying of a run; see ptt_run.h.
#include "app/quavel/ptt_run.h"

#include <signal.h>

#include <iostream>

#include "platform/program_end.h"

namespace quavel {

// Leaves keyer_ null when no rig is set; Wrap and WrapPort test that pointer and then hand back
// their argument unwrapped, so Start has to come before them.
StartResult<> RunKeying::Start() {
  if (!settings_.rig) return Passed{};
  auto started = Keyer::Start(*settings_.rig, settings_.limit);
  if (auto* refused = std::get_if<Refusal>(&started)) return *refused;
  keyer_ = std::get<std::unique_ptr<Keyer>>(std::move(started));
  return Passed{};
}

// The hooks capture this object by pointer, so it must outlive the sink or port that holds them.
KeyingHooks RunKeying::Hooks() {
  KeyingHooks hooks;
  hooks.say = [this](const std::string& line) {
    std::cerr << line << std::endl;
    keyedShown_ = false;  // the line stays on the screen, past the release
    if (screenNote_) screenNote_(line);
  };
  hooks.keyedState = [this](bool keyed) {
    // Without a screen keyedShown_ stays false, and a release clears only a "keyed" that is still
    // showing, not a line say put there since.
    if (!screenNote_) return;
    if (keyed) {
      screenNote_("keyed");
      keyedShown_ = true;
    } else if (keyedShown_) {
      screenNote_("");  // released: the word goes
      keyedShown_ = false;
    }
  };
  hooks.stopped = [this] {
    if (device_) device_->StopUntilSilence();
  };
  hooks.signalled = [this](int signal, bool hadHandler) {
    if (device_) device_->StopUntilSilence();
    if (passSignalsOn_ && hadHandler) {
      ::raise(signal);  // the window's own handler: it closes the window
      return;
    }
    // Stored before the throw, because RunQuavel reads it after FinishRun. Signal 15 gives status
    // 143, and the empty message prints nothing.
    endingSignal_ = signal;
    throw ProgramEnd{128 + signal, ""};
  };
  return hooks;
}

std::unique_ptr<ToneSink> RunKeying::Wrap(std::unique_ptr<ToneSink> output, LiveStream* playback) {
  if (!keyer_) return output;
  auto sink = std::make_unique<KeyingSink>(std::move(output), *keyer_, settings_, settings_.rig->what, playback,
                                           Hooks(), wall_);
  // Ownership goes to the caller; Failed and Spans read through this pointer, so they need the
  // sink still alive.
  sink_ = sink.get();
  return sink;
}

PortDevice& RunKeying::WrapPort(PortDevice& port) {
  if (!keyer_) return port;
  port_ = std::make_unique<KeyedPort>(port, *keyer_, settings_, settings_.rig->what, Hooks(), wall_);
  return *port_;
}

void RunKeying::FinishPort() {
  if (port_) port_->Finish();
}

bool RunKeying::Failed() const { return (port_ && port_->Failed()) || (sink_ && sink_->Failed()); }

const std::vector<KeyingSpan>* RunKeying::Spans() const {
  if (port_) return &port_->Spans();
  return sink_ ? &sink_->Spans() : nullptr;
}

}  // namespace quavel
