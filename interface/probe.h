// The interface probe: which of the three printer ports carries the
// interface's clock on status bit 3.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/program.h"
#include "platform/ports.h"

namespace quavel {

// The candidate base addresses in probe order; the last one that answers wins.
inline constexpr std::array<PortAddress, 3> kProbeOrder{0x03BC, 0x0378, 0x0278};
// Status reads in each half of a port's probe.
inline constexpr int kProbeReadsPerHalf = 500;

// 1 when status bit 3 at base + 1 reads 1 at least once in the first 500
// reads and 0 at least once in the next 500; otherwise 0. Always 1000 reads,
// no writes.
int ProbePort(Ports& ports, PortAddress base);

// The check screen run at start-up: finds the interface's port or shows the
// failure screen.
Screen ProbeInterface(Program& p);
// No port answered: test again, continue without the interface, or quit.
Screen InterfaceErrorScreen(Program& p);

// A screen that needs the interface, chosen without one: one line saying
// what cannot be done ("no tone can be sent"), a key, the family's menu.
Screen NoInterface(Program& p, std::string_view consequence);

}  // namespace quavel
