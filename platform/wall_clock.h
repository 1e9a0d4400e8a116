// The host's wall clock as the pacing code and the waits see it: a monotonic
// time and a sleep, replaceable by a fake in tests.
//
// Wall time is kept in the steady clock's own types and device time in
// DeviceTime; the two meet only through WallSpan and DeviceSpan, so a span of
// one is never taken for the other by accident.
#pragma once

#include <chrono>
#include <thread>

#include "platform/device_time.h"

namespace quavel {

using WallDuration = std::chrono::nanoseconds;
using WallTime = std::chrono::time_point<std::chrono::steady_clock, WallDuration>;

// The same span of time on the other clock.
constexpr WallDuration WallSpan(DeviceTime span) { return WallDuration{span.Nanoseconds()}; }
constexpr DeviceTime DeviceSpan(WallDuration span) { return DeviceTime{span.count()}; }

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual WallTime Now() = 0;
  virtual void Sleep(WallDuration span) = 0;
};

// The host's steady clock.
class SteadyWallClock : public WallClock {
 public:
  WallTime Now() override { return std::chrono::time_point_cast<WallDuration>(std::chrono::steady_clock::now()); }
  void Sleep(WallDuration span) override { std::this_thread::sleep_for(span); }
};

}  // namespace quavel
