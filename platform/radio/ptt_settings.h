// How the transmitter is keyed: the Hamlib rig model and configuration that
// stand for one keying setting, and the keying times. Built from the
// environment by app/common/ptt_environment.h; used by the keyer
// process (ptt_keyer.h) and the tone generator's keying (ptt_keying.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_time.h"

namespace quavel {

// A Hamlib rig as the keyer opens it.
struct RigSetup {
  int model = 0;  // Hamlib rig model number (1 the dummy rig, 2 a rigctld)
  // Hamlib configuration names and values, set in this order before the open.
  std::vector<std::pair<std::string, std::string>> conf;
  std::string what;  // how lines name it: "rigctld at localhost:4532"
  std::string device;  // a device file that must exist before the open ("": none)
};

inline constexpr DeviceTime kDefaultPttTail = DeviceTime::Microseconds(50'000);
inline constexpr DeviceTime kDefaultPttLimit = DeviceTime::Microseconds(300'000'000);

struct PttSettings {
  std::optional<RigSetup> rig;  // nullopt: nothing is keyed (VOX, or an interface that keys itself)
  // Keying holds this long after the last tone has been played.
  DeviceTime tail = kDefaultPttTail;
  // A key-down longer than this is released and the tone generator silenced.
  DeviceTime limit = kDefaultPttLimit;
};

}  // namespace quavel
