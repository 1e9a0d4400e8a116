// Watches the converter's readings for a picture's first line sync: the end
// of a pulse that reads below the sync limit and follows a reading above it
// (so leading silence, which reads 0, is no pulse), no longer than
// kLongestLinePulse (so header bits and silent gaps are none), followed by
// another such pulse's end one line period later. The first of the pair is
// the picture's first line sync.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/device_time.h"

namespace quavel {

// Longer than every mode's line sync (10 ms at most), shorter than a mode
// header's bit (30 ms).
inline constexpr DeviceTime kLongestLinePulse = DeviceTime::Milliseconds(20);

class LineSyncWatch {
 public:
  explicit LineSyncWatch(DeviceTime linePeriod);
  // One reading latched at `t`; times never decrease.
  void Take(DeviceTime t, std::uint8_t value);
  // The picture's first line sync (a pulse's end), nullopt while none.
  std::optional<DeviceTime> FirstLineSync() const { return first_; }

 private:
  bool OneLineApart(DeviceTime earlier, DeviceTime later) const;

  DeviceTime linePeriod_;
  DeviceTime tolerance_;
  std::optional<DeviceTime> first_;
  bool seenHigh_ = false;                // a reading at or above the limit came
  std::optional<DeviceTime> pulseStart_;  // the first low reading of a pulse after one
  std::array<DeviceTime, 8> ends_{};     // the latest pulse ends, a ring
  std::size_t endCount_ = 0;
};

}  // namespace quavel
