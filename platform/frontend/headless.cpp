// The headless front end's services; see headless.h.
#include "platform/frontend/headless.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/program_end.h"

namespace quavel {

// Carries out a key script's waits, dumps and action hooks in a run without a window. Without a
// live sound card, a wait moves the device's time on by hand and adds the same seconds to the
// shift that ShiftedTimeOfDay puts on the clock. With one, it blocks in WaitForStream until the
// card's position has passed the span. A dump that fails leaves as ProgramEnd.
ShiftedTimeOfDay::ShiftedTimeOfDay(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

HourMinute ShiftedTimeOfDay::Now() {
  // The shift keeps its fraction and is floored only here, so two waits of 0.5 s add up to one
  // whole second; flooring each wait would lose both.
  const std::time_t now = clock_() + static_cast<std::time_t>(std::floor(shiftSeconds_));
  std::tm local{};
  localtime_r(&now, &local);
  return HourMinute{local.tm_hour, local.tm_min};
}

bool WriteScreenText(const std::string& path, const Display& display) {
  std::string text;
  for (const std::string& line : display.ScreenText()) text += line + '\n';
  try {
    files::WriteFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const FileError&) {
    return false;
  }
  return true;
}

HeadlessWorld::HeadlessWorld(const Display& display, InterfaceDevice& device, bool deviceAttached,
                             ShiftedTimeOfDay& timeOfDay, PngWriter writePng, LiveWindow* live)
    : display_(display),
      device_(device),
      deviceAttached_(deviceAttached),
      timeOfDay_(timeOfDay),
      writePng_(std::move(writePng)),
      live_(live) {}

// With no interface attached the input counts as ended at once, and the device is not asked.
bool HeadlessWorld::InputEnded() { return !deviceAttached_ || device_.InputEnded(); }

void HeadlessWorld::Wait(double seconds) {
  if (!live_) {
    device_.AdvanceTo(device_.Now() + DeviceTime::Seconds(seconds));
    timeOfDay_.Advance(seconds);
    return;
  }
  // Live: S seconds of the stream pass, from where it stands now; the time
  // of day moves on by itself.
  SteadyWallClock wall;
  WaitForStream(*live_, device_, DeviceTime::Seconds(seconds), wall);
}

void HeadlessWorld::AutomaticQuit() {
  std::cerr << "quavel: the received audio has ended; an automatic q ended the reception\n";
}

void WaitForStream(LiveWindow& live, InterfaceDevice& device, DeviceTime span, WallClock& wall) {
  const auto startPosition = live.LivePosition();
  if (!startPosition) {
    // Nothing captured and no tone sounding: the stream runs at wall speed.
    wall.Sleep(WallSpan(span));
    device.AdvanceTo(device.Now() + span);
    return;
  }
  // The later of the two times is the start, so the target never lies behind the device: with the
  // device at 12 s, the stream at 10 s and a span of 5 s, the target is 17 s.
  const DeviceTime target = std::max(device.Now(), *startPosition) + span;
  DeviceTime last = *startPosition;
  WallTime lastMove = wall.Now();
  for (;;) {
    const auto position = live.LivePosition();
    if (!position || *position >= target) break;
    // Only a change of position restarts the stall timer; polls that see the same position let it
    // run on.
    if (*position != last) {
      last = *position;
      lastMove = wall.Now();
    } else if (wall.Now() - lastMove >= kLiveStall) {
      break;  // the stream stopped moving: no wait lasts for ever
    }
    wall.Sleep(kLiveLongestSleep);
  }
  // Also reached after a stall or a lost position, so the device's time moves on by the full span
  // however the loop ended.
  device.AdvanceTo(target);
}

void HeadlessWorld::Shot(const std::string& name) {
  if (!writePng_(name, display_.Render())) throw ProgramEnd{1, "quavel: cannot write the screen shot " + name};
}

void HeadlessWorld::ScreenDump(const std::string& name) {
  if (!WriteScreenText(name, display_)) throw ProgramEnd{1, "quavel: cannot write the screen text " + name};
}

void HeadlessHost::EngineActionBegins(EngineActionKind kind) {
  keyboard_.EngineActionBegins(kind);
  pacing_.ActionBegins();
}

void HeadlessHost::EngineActionEnds() {
  keyboard_.EngineActionEnds();
  pacing_.ActionEnds();
}

}  // namespace quavel
