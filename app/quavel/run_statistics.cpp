// Writes the run's statistics file named by QUAVEL_STATS (see the header).
#include "app/quavel/run_statistics.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/device/interface_device.h"
#include "platform/files.h"
#include "platform/radio/ptt_keying.h"

namespace quavel {

// Appends the lines to one string and writes it in a single call, so the order of the blocks here
// is the order in the file.
void WriteRunStatistics(const std::string& path, const InterfaceDevice* device, int exitStatus,
                        const std::vector<KeyingSpan>* keying) {
  if (path.empty()) return;
  std::string text = "exit_status " + std::to_string(exitStatus) + "\n";
  if (device != nullptr) {
    const DeviceTime now = device->Now();
    text += "device_time_ns " + std::to_string(now.Nanoseconds()) + "\n";
    // Integer division drops the unfinished period: at 512 us a period, 1300000 ns gives 2.
    text += "clock_periods " + std::to_string(now.Nanoseconds() / kClockPeriod.Nanoseconds()) + "\n";
    text += "register_accesses " + std::to_string(device->Accesses()) + "\n";
  }
  if (keying != nullptr) {
    // Counted during the loop because the total is written after the pairs.
    int timeouts = 0;
    text += "ptt_key_downs " + std::to_string(keying->size()) + "\n";
    for (const KeyingSpan& span : *keying) {
      text += "ptt_key_down_ns " + std::to_string(span.keyDown.Nanoseconds()) + "\n";
      text +=
          "ptt_release_ns " + (span.release ? std::to_string(span.release->Nanoseconds()) : std::string("none")) + "\n";
      if (span.timedOut) ++timeouts;
    }
    text += "ptt_timeouts " + std::to_string(timeouts) + "\n";
  }
  if (device != nullptr) {  // last: the one value with a fraction
    char tuning[32];
    // One decimal, where std::to_string would print six.
    std::snprintf(tuning, sizeof tuning, "%.1f", device->TuningHz());
    text += "tuning_offset_hz " + std::string(tuning) + "\n";
  }
  // RunQuavel calls FinishRun outside its try block, so an exception let through here would lose
  // the run's exit status.
  try {
    files::WriteFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& error) {
    std::cerr << "QUAVEL_STATS: " << error.what() << '\n';
  }
}

}  // namespace quavel
