// The run's statistics file: when the environment variable QUAVEL_STATS names
// a file, the program writes there at exit, one "name value" pair a line:
//
//   exit_status        the process's exit status
//   device_time_ns     the interface device's final time, in nanoseconds
//   clock_periods      that time in interface clock periods (512 us), floor
//   register_accesses  register accesses the device answered
//   ptt_key_downs      how often the transmitter was keyed (with QUAVEL_PTT)
//   ptt_key_down_ns    device time of a key-down, then its
//   ptt_release_ns     release (one pair a key-down, in order; "none" while keyed)
//   ptt_timeouts       key-downs released by QUAVEL_PTT_LIMIT_S
//   tuning_offset_hz   the tuning offset the converter took out of the received
//                      audio at the end, to 0.1 Hz (0.0: none); a device line
//
// The device lines are left out when no device was made (a refusal at start).
// Used by tests and batch work to see how far the device's time ran, which
// does not depend on the host's speed.
#pragma once

#include <string>
#include <vector>

namespace quavel {

class InterfaceDevice;
struct KeyingSpan;

// Writes the statistics to `path` (QUAVEL_STATS) unless it is empty; a file
// that cannot be written is reported on standard error and changes nothing
// else. `keying` (may be null): the key-downs, when the transmitter is keyed.
void WriteRunStatistics(const std::string& path, const InterfaceDevice* device, int exitStatus,
                        const std::vector<KeyingSpan>* keying = nullptr);

}  // namespace quavel
