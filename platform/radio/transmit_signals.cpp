// Signal taking by swapping in a recording handler (see transmit_signals.h).
// A signal handler can only talk to the program through static storage, so
// the signal taken and the replaced handlers live here.
#include "platform/radio/transmit_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace quavel {

namespace {

constexpr std::array<int, 3> kTaken{SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t takenSignal = 0;

void Take(int signal) { takenSignal = signal; }

struct Replaced {
  std::array<struct sigaction, kTaken.size()> saved{};
  std::array<bool, kTaken.size()> swapped{};
};

Replaced& State() {
  static Replaced replaced;
  return replaced;
}

}  // namespace

TakenSignals::TakenSignals() {
  Replaced& r = State();
  takenSignal = 0;
  struct sigaction take {};
  take.sa_handler = Take;
  sigemptyset(&take.sa_mask);
  for (std::size_t i = 0; i < kTaken.size(); ++i) {
    r.swapped[i] = false;
    if (::sigaction(kTaken[i], nullptr, &r.saved[i]) != 0 || r.saved[i].sa_handler == SIG_IGN) continue;
    r.swapped[i] = ::sigaction(kTaken[i], &take, nullptr) == 0;
  }
}

TakenSignals::~TakenSignals() {
  Replaced& r = State();
  for (std::size_t i = 0; i < kTaken.size(); ++i) {
    if (r.swapped[i]) ::sigaction(kTaken[i], &r.saved[i], nullptr);
    r.swapped[i] = false;
  }
}

int TakenSignals::Taken() const { return takenSignal; }

bool TakenSignals::HadHandler(int signal) const {
  const Replaced& r = State();
  for (std::size_t i = 0; i < kTaken.size(); ++i) {
    if (kTaken[i] != signal) continue;
    const bool function = (r.saved[i].sa_flags & SA_SIGINFO) != 0 ||
                          (r.saved[i].sa_handler != SIG_DFL && r.saved[i].sa_handler != SIG_IGN);
    return r.swapped[i] && function;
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
