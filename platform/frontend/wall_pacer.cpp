// Wall-clock pacing of the simulated device; see wall_pacer.h.
#include "platform/frontend/wall_pacer.h"

#include <algorithm>

namespace quavel {

// Converts wall time to device time from an anchor pair and makes device accesses wait when they
// run too far ahead. DevicePacing decides when this pacer, the live window or none is set on the
// device, switching as engine actions begin and end. Between actions, CatchUp moves a lagging
// device forward.
WallClockPacer::WallClockPacer(WallClock& clock, std::function<void()> pump) : clock_(clock), pump_(std::move(pump)) {
  anchorWall_ = clock_.Now();
}

void WallClockPacer::Anchor(DeviceTime deviceNow) {
  anchorDevice_ = deviceNow;
  anchorWall_ = clock_.Now();
}

DeviceTime WallClockPacer::WallDeviceTime() { return anchorDevice_ + DeviceSpan(clock_.Now() - anchorWall_); }

DeviceTime WallClockPacer::Allow(DeviceTime wanted) {
  // The slack only decides whether to wait; once waiting, the lead is slept off entirely. A 7 ms
  // lead takes sleeps of about 5 and 2 ms.
  if (wanted - WallDeviceTime() <= kPacerSlack) return wanted;
  for (;;) {
    const WallDuration ahead = WallSpan(wanted - WallDeviceTime());
    if (ahead <= WallDuration::zero() || stopped_) return wanted;
    if (pump_) pump_();
    // The pump can call Stop, so this second test avoids one more sleep after closing.
    if (stopped_) return wanted;
    clock_.Sleep(std::min(ahead, kPacerLongestSleep));
  }
}

DevicePacing::DevicePacing(InterfaceDevice& device, WallClockPacer& pacer, PacingPlan plan, LiveWindow* live)
    : device_(device), pacer_(pacer), plan_(plan), live_(live) {
  Engage(plan_.outsideActions);
}

void DevicePacing::Engage(bool paced) {
  if (live_) {
    device_.SetPacer(live_);
    return;
  }
  // Re-anchored on every switch-on, so time that ran free is not slept off.
  if (paced && !paced_) pacer_.Anchor(device_.Now());
  device_.SetPacer(paced ? &pacer_ : nullptr);
  paced_ = paced;
}

void DevicePacing::ActionBegins() {
  inAction_ = true;
  device_.Listen();
  Engage(plan_.insideActions);
}

void DevicePacing::ActionEnds() {
  inAction_ = false;
  Engage(plan_.outsideActions);
}

void DevicePacing::CatchUp() {
  if (live_) {
    if (inAction_) return;
    const auto position = live_->LivePosition();
    // Device time only moves forward here; a position at or behind it changes nothing.
    if (position && *position > device_.Now()) device_.AdvanceTo(*position);
    return;
  }
  if (inAction_ || !paced_) return;
  const DeviceTime wall = pacer_.WallDeviceTime();
  if (wall > device_.Now()) device_.AdvanceTo(wall);
}

}  // namespace quavel
