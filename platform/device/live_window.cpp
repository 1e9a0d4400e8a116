// The live time window; see live_window.h.
#include "platform/device/live_window.h"

#include <algorithm>

namespace quavel {

LiveWindow::LiveWindow(LiveStream& stream, WallClock& clock) : stream_(stream), clock_(clock) {}

// Const, yet it may clear stalled_, which is mutable for this. A position that has become nullopt
// also differs from stalledAt_ and ends the stall.
bool LiveWindow::Stopped() const {
  if (stopped_) return true;
  if (!stalled_) return false;
  // A stall ends as soon as the stream moves again.
  if (PositionOfStream() != stalledAt_) stalled_ = false;
  return stalled_;
}

std::optional<DeviceTime> LiveWindow::LivePosition() { return PositionOfStream(); }

// The nearer of the two bounds: captured up to 10.00 s while 9.80 s is playing gives min(10.00,
// 9.80 + 0.15) = 9.95 s.
std::optional<DeviceTime> LiveWindow::PositionOfStream() const {
  std::optional<DeviceTime> live = stream_.CaptureLimit();
  if (const auto playing = stream_.PlaybackPosition()) {
    const DeviceTime bound = *playing + kPlaybackBuffer;
    live = live ? std::min(*live, bound) : bound;
  }
  return live;
}

DeviceTime LiveWindow::Allow(DeviceTime wanted) {
  if (stopped_) return wanted;
  std::optional<DeviceTime> live = LivePosition();
  if (!live) return wanted;
  if (stalled_) {
    if (stalledAt_ && *live == *stalledAt_) return wanted;  // still stalled: do not wait again
    stalled_ = false;
  }
  // With live at 8 s, a wanted 5 s is 3 s behind and becomes 8 s; a wanted 7 s stands.
  if (wanted <= *live) return *live - wanted > kLiveJumpBehind ? *live : wanted;

  WallTime lastMove = clock_.Now();
  DeviceTime lastLive = *live;
  for (;;) {
    if (pump_) pump_();
    // The pump may have called Stop, so this is looked at before sleeping.
    if (stopped_) return wanted;
    clock_.Sleep(std::clamp(WallSpan(wanted - lastLive), kLiveShortestSleep, kLiveLongestSleep));
    live = LivePosition();
    if (!live) return wanted;  // the tone went silent: nothing bounds it any more
    if (wanted <= *live) return wanted;
    // Any movement restarts the stall time, so a slow stream is waited for while it advances.
    if (*live != lastLive) {
      lastLive = *live;
      lastMove = clock_.Now();
    } else if (clock_.Now() - lastMove >= (lastLive.Nanoseconds() < 0 ? kLiveFirstSamples : kLiveStall)) {
      stalled_ = true;
      stalledAt_ = lastLive;
      return wanted;
    }
  }
}

}  // namespace quavel
