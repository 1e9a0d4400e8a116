// The first line sync in the converter's readings; see line_sync_watch.h.
#include "platform/device/line_sync_watch.h"

#include <algorithm>

#include "platform/dsp/converter_constants.h"

namespace quavel {

// A reading every clock period, a sender's clock a little off: 2 % of the
// line and a millisecond more.
LineSyncWatch::LineSyncWatch(DeviceTime linePeriod)
    : linePeriod_(linePeriod), tolerance_(DeviceTime(linePeriod.Nanoseconds() / 50) + DeviceTime::Milliseconds(1)) {}

bool LineSyncWatch::OneLineApart(DeviceTime earlier, DeviceTime later) const {
  const DeviceTime apart = later - earlier;
  return apart >= linePeriod_ - tolerance_ && apart <= linePeriod_ + tolerance_;
}

void LineSyncWatch::Take(DeviceTime t, std::uint8_t value) {
  if (first_) return;
  if (value < kSyncLimit) {
    if (seenHigh_ && !pulseStart_) pulseStart_ = t;
    seenHigh_ = false;
    return;
  }
  seenHigh_ = true;
  if (!pulseStart_) return;
  const bool pulse = t - *pulseStart_ <= kLongestLinePulse;
  pulseStart_.reset();
  if (!pulse) return;
  const std::size_t kept = std::min(endCount_, ends_.size());
  for (std::size_t i = 0; i < kept; ++i)
    if (OneLineApart(ends_[i], t)) {
      first_ = ends_[i];
      return;
    }
  ends_[endCount_++ % ends_.size()] = t;
}

}  // namespace quavel
