// The run's statistics file: when the environment variable QUAVEL_STATS names
// a file, the program writes there at exit, one "name value" pair a line:
//
//   exit_status        the process's exit status
//   device_time_ns     the interface device's final time, in nanoseconds
//   clock_periods      that time in interface clock periods (512 us), floor
//   register_accesses  register accesses the device answered
//
// The device lines are left out when no device was made (a refusal at start).
// Used by tests and batch work to see how far the device's time ran, which
// does not depend on the host's speed.
#pragma once

#include <string>

namespace quavel {

class InterfaceDevice;

// Writes the statistics to `path` (QUAVEL_STATS) unless it is empty; a file
// that cannot be written is reported on standard error and changes nothing
// else.
void WriteRunStatistics(const std::string& path, const InterfaceDevice* device, int exitStatus);

}  // namespace quavel
