// Wall-clock pacing of the simulated device; see wall_pacer.h.
#include "platform/frontend/wall_pacer.h"

#include <algorithm>

namespace quavel {

WallClockPacer::WallClockPacer(WallClock& clock, std::function<void()> pump)
    : clock_(clock), pump_(std::move(pump)) {
  anchorWallNs_ = clock_.NowNs();
}

void WallClockPacer::Anchor(DeviceTime deviceNow) {
  anchorDevice_ = deviceNow;
  anchorWallNs_ = clock_.NowNs();
}

DeviceTime WallClockPacer::WallDeviceTime() {
  return anchorDevice_ + DeviceTime{clock_.NowNs() - anchorWallNs_};
}

DeviceTime WallClockPacer::Allow(DeviceTime wanted) {
  if (wanted - WallDeviceTime() <= kPacerSlack) return wanted;
  for (;;) {
    const std::int64_t aheadNs = (wanted - WallDeviceTime()).Nanoseconds();
    if (aheadNs <= 0 || stopped_) return wanted;
    if (pump_) pump_();
    if (stopped_) return wanted;
    clock_.SleepNs(std::min(aheadNs, kPacerLongestSleepNs));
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
    if (position && *position > device_.Now()) device_.AdvanceTo(*position);
    return;
  }
  if (inAction_ || !paced_) return;
  const DeviceTime wall = pacer_.WallDeviceTime();
  if (wall > device_.Now()) device_.AdvanceTo(wall);
}

}  // namespace quavel
