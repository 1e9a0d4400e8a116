// Signal taking by swapping in a recording handler (see transmit_signals.h).
// A signal handler can only talk to the program through static storage, so
// the signal taken lives here; the replaced handlers are the object's.
#include "platform/radio/transmit_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>

namespace quavel {

namespace {

volatile sig_atomic_t takenSignal = 0;

void Take(int signal) { takenSignal = signal; }

}  // namespace

TakenSignals::TakenSignals() {
  takenSignal = 0;
  struct sigaction take {};
  take.sa_handler = Take;
  sigemptyset(&take.sa_mask);
  for (std::size_t i = 0; i < kTakenSignals.size(); ++i) {
    if (::sigaction(kTakenSignals[i], nullptr, &saved_[i]) != 0 || saved_[i].sa_handler == SIG_IGN) continue;
    swapped_[i] = ::sigaction(kTakenSignals[i], &take, nullptr) == 0;
  }
}

TakenSignals::~TakenSignals() {
  for (std::size_t i = 0; i < kTakenSignals.size(); ++i) {
    if (swapped_[i]) ::sigaction(kTakenSignals[i], &saved_[i], nullptr);
  }
}

int TakenSignals::Taken() const { return takenSignal; }

bool TakenSignals::HadHandler(int signal) const {
  for (std::size_t i = 0; i < kTakenSignals.size(); ++i) {
    if (kTakenSignals[i] != signal) continue;
    const bool function = (saved_[i].sa_flags & SA_SIGINFO) != 0 ||
                          (saved_[i].sa_handler != SIG_DFL && saved_[i].sa_handler != SIG_IGN);
    return swapped_[i] && function;
  }
  return false;
}

void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal did not end the process
}

}  // namespace quavel
