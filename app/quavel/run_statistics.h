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

namespace quavel {

class InterfaceDevice;

inline constexpr const char* kStatisticsVariable = "QUAVEL_STATS";

// Writes the statistics when QUAVEL_STATS is set and not empty; a file that
// cannot be written is reported on standard error and changes nothing else.
void WriteRunStatistics(const InterfaceDevice* device, int exitStatus);

}  // namespace quavel
