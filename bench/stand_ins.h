// Stand-ins for the platform services a benchmark does not exercise: no keys,
// a fixed time of day, a silent speaker, a host that ignores engine actions.
#pragma once

#include "platform/platform.h"

namespace quavel::bench {

struct NoKeys : Keyboard {
  bool KeyWaiting() override { return false; }
  Key TakeKey() override { return Key{}; }
};
struct Noon : TimeOfDay {
  HourMinute Now() override { return {12, 0}; }
};
struct Quiet : Speaker {
  void Beep() override {}
};
struct NoHost : Host {
  void EngineActionBegins(EngineActionKind) override {}
  void EngineActionEnds() override {}
};

}  // namespace quavel::bench
