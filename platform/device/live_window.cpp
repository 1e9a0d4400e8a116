// The live time window; see live_window.h.
#include "platform/device/live_window.h"

#include <algorithm>

namespace quavel {

LiveWindow::LiveWindow(LiveStream& stream, WallClock& clock) : stream_(stream), clock_(clock) {}

bool LiveWindow::Stopped() const {
  if (stopped_) return true;
  if (!stalled_) return false;
  // A stall ends as soon as the stream moves again.
  if (PositionOfStream() != stalledAt_) stalled_ = false;
  return stalled_;
}

std::optional<DeviceTime> LiveWindow::LivePosition() { return PositionOfStream(); }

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
  if (wanted <= *live) return *live - wanted > kLiveJumpBehind ? *live : wanted;

  std::int64_t lastMoveNs = clock_.NowNs();
  DeviceTime lastLive = *live;
  for (;;) {
    if (pump_) pump_();
    if (stopped_) return wanted;
    const std::int64_t aheadNs = (wanted - lastLive).Nanoseconds();
    clock_.SleepNs(std::clamp(aheadNs, kLiveShortestSleepNs, kLiveLongestSleepNs));
    live = LivePosition();
    if (!live) return wanted;  // the tone went silent: nothing bounds it any more
    if (wanted <= *live) return wanted;
    if (*live != lastLive) {
      lastLive = *live;
      lastMoveNs = clock_.NowNs();
    } else if (clock_.NowNs() - lastMoveNs >= (lastLive.Nanoseconds() < 0 ? kLiveFirstSamplesNs : kLiveStallNs)) {
      stalled_ = true;
      stalledAt_ = lastLive;
      return wanted;
    }
  }
}

}  // namespace quavel
