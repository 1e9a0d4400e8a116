// The keying of a run of the program: the keyer started at start-up (before
// any screen, so a rig that cannot be opened is refused like a bad
// variable), the device's output wrapped in the tone generator's keying, and
// the keying's lines sent to standard error and the window. A signal taken
// while keyed ends the run once the rig is unkeyed: by the signal itself
// (EndingSignal, raised when the run is finished), or in the window, for a
// signal the window handles (closing it), by that handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/device/interface_device.h"
#include "platform/radio/ptt_keyer.h"
#include "platform/radio/ptt_keying.h"
#include "platform/radio/ptt_port.h"
#include "platform/radio/ptt_settings.h"
#include "platform/start_result.h"
#include "platform/wall_clock.h"

namespace quavel {

class RunKeying {
 public:
  explicit RunKeying(PttSettings settings) : settings_(std::move(settings)) {}
  RunKeying(const RunKeying&) = delete;
  RunKeying& operator=(const RunKeying&) = delete;

  // Starts the keyer when the settings name a rig, or refuses the run.
  StartResult<> Start();
  // The output to give the device: `output` itself without keying.
  // `playback` (may be null): the live playback that plays it.
  std::unique_ptr<ToneSink> Wrap(std::unique_ptr<ToneSink> output, LiveStream* playback);
  // The real interface's port as the program is to reach it: `port` itself
  // without keying. Call FinishPort at the end of the run.
  PortDevice& WrapPort(PortDevice& port);
  void FinishPort();
  // The device whose waits a time-out ends (set once it exists).
  void SetDevice(InterfaceDevice* device) { device_ = device; }
  // Where the keying's lines go besides standard error (the window's title).
  void SetScreenNote(std::function<void(const std::string&)> note) { screenNote_ = std::move(note); }
  // The key-downs for the statistics; null without keying.
  const std::vector<KeyingSpan>* Spans() const;
  // A signal the window handles is passed on to its handler.
  void PassSignalsToWindow() { passSignalsOn_ = true; }
  // The signal that is to end the program once the run is finished; 0: none.
  int EndingSignal() const { return endingSignal_; }
  // True when the rig may have been left keyed (the run failed).
  bool Failed() const;

 private:
  PttSettings settings_;
  std::unique_ptr<Keyer> keyer_;
  KeyingHooks Hooks();
  KeyingSink* sink_ = nullptr;  // owned by the device
  std::unique_ptr<KeyedPort> port_;
  InterfaceDevice* device_ = nullptr;
  std::function<void(const std::string&)> screenNote_;
  bool keyedShown_ = false;  // the screen shows the word "keyed"
  SteadyWallClock wall_;
  bool passSignalsOn_ = false;
  int endingSignal_ = 0;
};

// Clears the screen note when the front end that shows it goes away.
class ScreenNoteDetach {
 public:
  explicit ScreenNoteDetach(RunKeying& keying) : keying_(keying) {}
  ~ScreenNoteDetach() { keying_.SetScreenNote({}); }
  ScreenNoteDetach(const ScreenNoteDetach&) = delete;
  ScreenNoteDetach& operator=(const ScreenNoteDetach&) = delete;

 private:
  RunKeying& keying_;
};

}  // namespace quavel
