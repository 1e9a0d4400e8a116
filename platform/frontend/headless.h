// The headless front end: keys from a key script, screen dumps to files, the
// time of day moved on by the script's waits, a speaker that only counts.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/interface_device.h"
#include "platform/device/live_window.h"
#include "platform/display.h"
#include "platform/frontend/script_keyboard.h"
#include "platform/frontend/wall_pacer.h"
#include "platform/services.h"

namespace quavel {

// The local time of day, moved on by the seconds of {wait}.
class ShiftedTimeOfDay : public TimeOfDay {
 public:
  using Clock = std::function<std::time_t()>;
  // `clock` gives the present (default: the system clock).
  explicit ShiftedTimeOfDay(Clock clock = {});
  HourMinute Now() override;
  void Advance(double seconds) { shiftSeconds_ += seconds; }

 private:
  Clock clock_;
  double shiftSeconds_ = 0;
};

// A speaker that makes no sound and counts its beeps.
class CountingSpeaker : public Speaker {
 public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

// Writes a picture as a PNG; false when the file cannot be written.
using PngWriter = std::function<bool(const std::string& path, const RgbImage& image)>;

// The screen's text as a file: one row a line, trailing blanks dropped.
bool WriteScreenText(const std::string& path, const Display& display);

// Lets `span` of the live stream pass from where it stands now (or from the
// device's time, when that is ahead), then moves the device there. Gives up
// when the stream stops moving for kLiveStall.
void WaitForStream(LiveWindow& live, InterfaceDevice& device, DeviceTime span, WallClock& wall);

// The script's directives on the real display, device and clock. `device` is
// null when no interface is attached ("no recording" for {q}).
class HeadlessWorld : public ScriptWorld {
 public:
  // `live` (may be null): the sound card's window; a {wait} then lasts that
  // many seconds of the card's stream, in real time.
  HeadlessWorld(const Display& display, InterfaceDevice& device, bool deviceAttached, ShiftedTimeOfDay& timeOfDay,
                PngWriter writePng, LiveWindow* live = nullptr);
  bool InputEnded() override;
  void Wait(double seconds) override;
  // One line on standard error: a reception was ended by the automatic q.
  void AutomaticQuit() override;
  // A dump that cannot be written ends the program (status 1, one line).
  void Shot(const std::string& name) override;
  void ScreenDump(const std::string& name) override;

 private:
  const Display& display_;
  InterfaceDevice& device_;
  bool deviceAttached_;
  ShiftedTimeOfDay& timeOfDay_;
  PngWriter writePng_;
  LiveWindow* live_;
};

// The Host of a headless run: the script's engine-action rules and the
// device's pacing inside actions (QUAVEL_PACE=realtime).
class HeadlessHost : public Host {
 public:
  HeadlessHost(ScriptKeyboard& keyboard, DevicePacing& pacing) : keyboard_(keyboard), pacing_(pacing) {}
  void EngineActionBegins(EngineActionKind kind) override;
  void EngineActionEnds() override;

 private:
  ScriptKeyboard& keyboard_;
  DevicePacing& pacing_;
};

}  // namespace quavel
