// The monitor's run: listen to the input for mode headers and fax start
// signals, receive each picture found, fit its clock and receive it again
// when the fit says so, save it, run the hook, log, until the input ends or
// a stop is asked.
#pragma once

#include <atomic>
#include <ostream>

#include "app/monitor/audio_input.h"
#include "app/monitor/monitor_options.h"

namespace quavel::monitor {

// Fitted clock errors within this many ppm are left as they are.
inline constexpr double kRefitAbovePpm = 20;
// A line period further than this from the mode's is the sender's own
// timing, told as its line period, not as a clock error (sound card clocks
// are off by a few hundred ppm at the most).
inline constexpr double kTimingDiffersAbovePpm = 1000;

struct MonitorSummary {
  int pictures = 0;
  int partial = 0;
  int unsupported = 0;
  int fileErrors = 0;
  double inputSeconds = 0;
  bool inputFailed = false;  // a read error ended the input
};

// Runs over `input` (opened by the caller); log lines go to `out`, error
// lines also to `err`. Returns the exit status.
int RunMonitor(const MonitorOptions& options, AudioInput& input, std::ostream& out, std::ostream& err,
               const std::atomic<bool>& stop, MonitorSummary* summary = nullptr);

}  // namespace quavel::monitor
