// The window front end (SDL2): the display in a window at the 4:3 aspect of a
// VGA monitor (twice the VGA screen's size where the display has room, see
// window_frame.h), presented at most 60 times a second and only the rows
// that changed (from keyboard polls and from the device's paced waits); keyboard
// events become keys; the beep sounds; closing the window ends the program.
// Outside engine actions the device's time follows the wall clock; inside
// them it runs free unless QUAVEL_PACE=realtime. With the sound card its
// stream holds the device's time throughout (LiveWindow), and the window is
// pumped from the stream's waits; with a real port, from the port's waits. A key script, if given, is
// typed first; when it has ended the keyboard takes over.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/banks.h"
#include "platform/device/interface_device.h"
#include "platform/device/live_window.h"
#include "platform/display.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/key_script.h"
#include "platform/frontend/script_keyboard.h"
#include "platform/frontend/status_line.h"
#include "platform/frontend/wall_pacer.h"
#include "platform/keyboard.h"
#include "platform/radio/ppdev_port.h"
#include "platform/services.h"
#include "platform/start_result.h"

struct SDL_Window;

namespace quavel {

// The shortest time between two redraws (60 a second).
inline constexpr WallDuration kRedrawInterval = WallDuration{std::chrono::seconds(1)} / 60;
// Events are read at most once per this interval: an engine action polls the
// keyboard once per clock period, far more often than events can come.
inline constexpr WallDuration kEventInterval = std::chrono::milliseconds(1);
// Empty keyboard polls in a row outside engine actions after which each
// further poll sleeps kIdleSleep (no processor spinning in menus).
inline constexpr int kIdlePollsBeforeSleep = 200;
inline constexpr WallDuration kIdleSleep = std::chrono::milliseconds(2);
// The title (the status line) changes at most this often.
inline constexpr WallDuration kTitleInterval = std::chrono::milliseconds(250);

// The key of an SDL key code that has no text (Enter, Esc, Backspace, Tab,
// cursor and function keys); nullopt for keys that arrive as text input.
std::optional<Key> KeyOfKeyCode(std::int32_t sdlKeyCode);

struct WindowSettings {
  bool realtimeInActions = false;  // QUAVEL_PACE=realtime
  std::vector<ScriptItem> script;  // typed before the keyboard takes over
};

class WindowFrontEnd : public Keyboard, public Host, public Speaker, private ScriptWorld {
 public:
  // Opens the window, or refuses the run when no display server can be used.
  static StartResult<std::unique_ptr<WindowFrontEnd>> Open(Display& display, WindowSettings settings);
  // Use Open(); the window is created there.
  WindowFrontEnd(Display& display, WindowSettings settings);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // The device whose time the window paces; `attached`: it answers at a port.
  // `live` (may be null): the sound card's window, which then holds the
  // device's time instead of the wall clock.
  void ConnectDevice(InterfaceDevice& device, bool attached, LiveWindow* live = nullptr);
  // The real interface: its waits pump the window, and closing stops them.
  void ConnectRealPort(PpdevPort& port);
  // What the title shows besides the running action (see status_line.h):
  // `param` is the parameter block, whose byte 0 names the engine mode.
  void SetStatus(const BankBytes& param, std::string label, std::optional<std::string> problem,
                 std::optional<DeviceTime> recordingLength);
  TimeOfDay& Clock() { return timeOfDay_; }
  // A note from below the program (the keying's) shown in the window's title.
  void ShowNote(const std::string& note);

  bool KeyWaiting() override;
  Key TakeKey() override;
  void EngineActionBegins(EngineActionKind kind) override;
  void EngineActionEnds() override;
  void Beep() override;
  void Saved(const std::string& name) override;

 private:
  // Sets the window's title from the status, at most every kTitleIntervalNs
  // unless `now`.
  void UpdateTitle(WallTime wallNow, bool now = false);
  // At an action's first keyboard poll after its parameter block is written
  // (before its first reading): a reception's device watches for its first
  // line sync.
  void WatchLineSyncs();
  std::optional<DeviceTime> FirstLineSync() const;
  // Takes the window's events and redraws when due.
  void Pump();
  void Redraw();
  void Close();
  bool ScriptRunning() const { return script_ && !script_->Ended() && !script_->Exhausted(); }

  // The script's directives.
  bool InputEnded() override;
  void Wait(double seconds) override;
  void Shot(const std::string& name) override;
  void ScreenDump(const std::string& name) override;

  Display& display_;
  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  RgbImage shown_;                            // the screen as last presented
  int surfaceWidth_ = 0, surfaceHeight_ = 0;  // the window surface it was presented on
  std::uint32_t audioDevice_ = 0;
  bool audioTried_ = false;
  bool audioInitialised_ = false;
  SteadyWallClock wall_;
  WallClockPacer pacer_;
  std::optional<DevicePacing> pacing_;
  InterfaceDevice* device_ = nullptr;
  LiveWindow* live_ = nullptr;
  PpdevPort* realPort_ = nullptr;
  bool deviceAttached_ = false;
  std::optional<ScriptKeyboard> script_;
  ShiftedTimeOfDay timeOfDay_;
  std::deque<Key> keys_;
  bool inAction_ = false;
  bool closed_ = false;
  bool pumping_ = false;
  int emptyPolls_ = 0;
  WallTime lastRedraw_{};
  WallTime lastEvents_ = WallTime{} - kEventInterval;
  bool exposed_ = false;  // the window system lost the picture: present it again
  // The status line.
  const BankBytes* param_ = nullptr;
  StatusFacts status_;
  std::optional<DeviceTime> actionBegan_;
  std::optional<std::uint8_t> watchedMode_;  // the engine mode WatchLineSyncs saw in this action
  bool watchingSyncs_ = false;   // the device watches this reception's readings
  std::string shownTitle_;
  WallTime lastTitle_{};
};

}  // namespace quavel
