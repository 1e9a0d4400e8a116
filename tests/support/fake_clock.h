// A wall clock that stands still until slept: the time moves only by the
// sleeps asked for, each of them kept. Its ledger counts nanoseconds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/wall_clock.h"

namespace quavel::test {

class FakeClock : public WallClock {
 public:
  explicit FakeClock(std::int64_t startNs = 0) : now(startNs) {}
  WallTime Now() override { return WallTime{WallDuration{now}}; }
  void Sleep(WallDuration span) override {
    const std::int64_t ns = span.count();
    sleeps.push_back(ns);
    slept += ns;
    longest = std::max(longest, ns);
    now += ns;
  }
  std::int64_t now;
  std::int64_t slept = 0;    // all sleeps together
  std::int64_t longest = 0;  // the longest sleep
  std::vector<std::int64_t> sleeps;
};

}  // namespace quavel::test
