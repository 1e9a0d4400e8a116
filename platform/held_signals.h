// Holds off the signals that end a program from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) while files are half written, so a save never stops
// between its steps. A signal that arrives meanwhile is remembered and raised
// again, with the handlers that were in place, once the last hold ends.
// Holds nest; the handlers are process-wide, so every thread is covered.
#pragma once

namespace quavel::files {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// Ignores SIGPIPE for the whole program: a reader that goes away makes a
// write fail (EPIPE) instead of ending the program.
void IgnoreBrokenPipes();

}  // namespace quavel::files
