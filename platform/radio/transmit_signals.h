// The signals that end a program from outside (SIGINT, SIGTERM, SIGHUP)
// taken while the transmitter is keyed: while a TakenSignals lives, such a
// signal is only recorded, so the keying can end the transmission and see
// the rig unkeyed before the signal has its effect. A signal the program
// ignores (nohup) stays ignored. Handlers are process-wide; one
// TakenSignals at a time.
#pragma once

#include <signal.h>

#include <array>

namespace quavel {

// The signals taken.
inline constexpr std::array<int, 3> kTakenSignals{SIGINT, SIGTERM, SIGHUP};

class TakenSignals {
 public:
  TakenSignals();
  ~TakenSignals();  // the handlers that were in place come back
  TakenSignals(const TakenSignals&) = delete;
  TakenSignals& operator=(const TakenSignals&) = delete;

  // The signal that has arrived since the start; 0 for none.
  int Taken() const;
  // True when the handler replaced for `signal` was a function of the
  // program's own (a front end's), not the default action.
  bool HadHandler(int signal) const;

 private:
  std::array<struct sigaction, kTakenSignals.size()> saved_{};
  std::array<bool, kTakenSignals.size()> swapped_{};
};

// Ends the process by `signal` with its default action (the status of a
// process ended by that signal; a shell shows 128 + the number).
[[noreturn]] void EndBySignal(int signal);

}  // namespace quavel
