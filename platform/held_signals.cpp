// Signal holding by swapping in a recording handler (see held_signals.h).
// A signal handler can only talk to the program through static storage, so
// the hold depth, the saved handlers and the pending signal live here.
#include "platform/held_signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

namespace quavel::files {

namespace {

constexpr std::array<int, 4> kHeld{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t pendingSignal = 0;

void Remember(int signal) { pendingSignal = signal; }

// The handlers replaced by the outermost hold.
struct HoldState {
  std::mutex lock;
  int depth = 0;
  std::array<struct sigaction, kHeld.size()> saved{};
};

HoldState& State() {
  static HoldState state;
  return state;
}

}  // namespace

HeldSignals::HeldSignals() {
  HoldState& s = State();
  const std::lock_guard guard(s.lock);
  if (s.depth++ > 0) return;
  pendingSignal = 0;
  struct sigaction remember {};
  remember.sa_handler = Remember;
  sigemptyset(&remember.sa_mask);
  for (std::size_t i = 0; i < kHeld.size(); ++i) ::sigaction(kHeld[i], &remember, &s.saved[i]);
}

HeldSignals::~HeldSignals() {
  HoldState& s = State();
  int pending = 0;
  {
    const std::lock_guard guard(s.lock);
    if (--s.depth > 0) return;
    for (std::size_t i = 0; i < kHeld.size(); ++i) ::sigaction(kHeld[i], &s.saved[i], nullptr);
    pending = pendingSignal;
    pendingSignal = 0;
  }
  if (pending != 0) ::raise(pending);
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace quavel::files
