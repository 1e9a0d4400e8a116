// Opening a FIFO blocks until the other end is opened too. FifoWait watches
// such an open: when it has not returned after a moment, it says on
// standard error that the program waits for the other end; the open itself
// is left exactly as it was (no probe opens the FIFO, so a writer or reader
// at the other end sees nothing but the program's own open). The moment is
// measured on a wall clock (the host's steady clock unless one is given).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/wall_clock.h"

namespace quavel {

class FifoWait {
 public:
  // How long an open with its other end already there may take.
  static constexpr WallDuration kSettle = std::chrono::milliseconds(200);

  enum class End : bool { Reading, Writing };  // what the program does with the FIFO
  // Constructed just before the open of `path`; `what` names the input or
  // output in the message ("QUAVEL_RX"). Nothing happens for a non-FIFO.
  FifoWait(const std::string& path, End end, const std::string& what);
  FifoWait(const std::string& path, End end, const std::string& what, WallClock& clock);
  // Destroyed once the open has returned.
  ~FifoWait();
  FifoWait(const FifoWait&) = delete;
  FifoWait& operator=(const FifoWait&) = delete;

  bool Announced() const { return announced_; }

 private:
  void Watch(const std::string& line);

  SteadyWallClock steady_;
  WallClock& clock_;
  std::atomic<bool> done_{false};  // the open has returned
  std::atomic<bool> announced_{false};
  std::thread watcher_;
};

}  // namespace quavel
