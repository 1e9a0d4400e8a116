// Holding the simulated device's time to the wall clock.
//
// WallClockPacer lets device time run at most kPacerSlack ahead of the wall
// clock (a register access that would run further ahead sleeps), anchored at
// a chosen pair (device time, wall time). DevicePacing switches it on and
// off around engine actions and catches idle time up outside them. With live
// audio (a LiveWindow) the sound card's stream holds device time all the
// time instead, and idle time is caught up to the live position.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/device/interface_device.h"
#include "platform/device/live_window.h"
#include "platform/wall_clock.h"

namespace quavel {

// How far device time may run ahead of the wall before an access sleeps.
inline constexpr DeviceTime kPacerSlack = DeviceTime::Microseconds(2000);
// The longest single sleep, so the front end's events are pumped often.
inline constexpr WallDuration kPacerLongestSleep = std::chrono::milliseconds(5);

class WallClockPacer : public Pacer {
 public:
  // `pump` (may be empty) runs between sleeps: the window's events and redraws.
  explicit WallClockPacer(WallClock& clock, std::function<void()> pump = {});

  // From now on, device time `deviceNow` stands for the wall's present.
  void Anchor(DeviceTime deviceNow);
  // The device time the wall clock has reached.
  DeviceTime WallDeviceTime();
  DeviceTime Allow(DeviceTime wanted) override;
  bool Stopped() const override { return stopped_; }
  // Every wait gives up from now on (the window was closed).
  void Stop() { stopped_ = true; }

 private:
  WallClock& clock_;
  std::function<void()> pump_;
  DeviceTime anchorDevice_{};
  WallTime anchorWall_{};
  bool stopped_ = false;
};

// Which stretches of a run follow the wall clock.
struct PacingPlan {
  bool outsideActions = false;  // window: menus, tones and the tune meter at wall speed
  bool insideActions = false;   // QUAVEL_PACE=realtime
};

class DevicePacing {
 public:
  // `live` (may be null): the sound card's window, which then paces always.
  DevicePacing(InterfaceDevice& device, WallClockPacer& pacer, PacingPlan plan, LiveWindow* live = nullptr);
  void ActionBegins();
  void ActionEnds();
  // Outside actions: moves device time on to the wall clock (idle time).
  void CatchUp();

 private:
  void Engage(bool paced);
  InterfaceDevice& device_;
  WallClockPacer& pacer_;
  PacingPlan plan_;
  LiveWindow* live_ = nullptr;
  bool paced_ = false;
  bool inAction_ = false;
};

}  // namespace quavel
