// The host's wall clock as the device's pacing code sees it: a monotonic
// time in ns and a sleep, replaceable by a fake in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace quavel {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::int64_t NowNs() = 0;
  virtual void SleepNs(std::int64_t ns) = 0;
};

// The host's steady clock.
class SteadyWallClock : public WallClock {
 public:
  std::int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepNs(std::int64_t ns) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }
};

}  // namespace quavel
