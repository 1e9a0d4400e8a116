// Opening a FIFO blocks until the other end is opened too. FifoWait watches
// such an open: when it has not returned after a moment, it says on
// standard error that the program waits for the other end; the open itself
// is left exactly as it was (no probe opens the FIFO, so a writer or reader
// at the other end sees nothing but the program's own open).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quavel {

class FifoWait {
 public:
  enum class End : bool { Reading, Writing };  // what the program does with the FIFO
  // Constructed just before the open of `path`; `what` names the input or
  // output in the message ("QUAVEL_RX"). Nothing happens for a non-FIFO.
  FifoWait(const std::string& path, End end, const std::string& what);
  // Destroyed once the open has returned.
  ~FifoWait();
  FifoWait(const FifoWait&) = delete;
  FifoWait& operator=(const FifoWait&) = delete;

  bool Announced() const { return announced_; }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool done_ = false;
  std::atomic<bool> announced_{false};
  std::thread watcher_;
};

}  // namespace quavel
