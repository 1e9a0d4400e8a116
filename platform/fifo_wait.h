// Opening a FIFO blocks until the other end is opened too. Before an input
// or output of the programs is opened that way, FifoWait finds out whether
// the other end is there and, when it is not, says on standard error that
// the program waits for it; the open that follows then waits as before.
#pragma once

#include <string>

namespace quavel {

class FifoWait {
 public:
  enum class End : bool { Reading, Writing };  // what the program does with the FIFO
  // `what` names the input in the message ("QUAVEL_RX"). Nothing happens
  // when `path` is not a FIFO.
  FifoWait(const std::string& path, End end, const std::string& what);
  // Keeps the probe's reading end open until the real open has been made,
  // so a writer that came meanwhile never finds the FIFO without a reader.
  ~FifoWait();
  FifoWait(const FifoWait&) = delete;
  FifoWait& operator=(const FifoWait&) = delete;

  bool Announced() const { return announced_; }

 private:
  int probe_ = -1;
  bool announced_ = false;
};

}  // namespace quavel
