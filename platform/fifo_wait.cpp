// The watch over a FIFO's open; see fifo_wait.h.
#include "platform/fifo_wait.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "platform/terminal_text.h"

namespace quavel {

namespace {

// The watcher looks this often whether the open has returned, so the end of
// the watch holds an open that returned by at most this much.
constexpr WallDuration kLookEvery = std::chrono::milliseconds(2);

}  // namespace

FifoWait::FifoWait(const std::string& path, End end, const std::string& what) : FifoWait(path, end, what, steady_) {}

FifoWait::FifoWait(const std::string& path, End end, const std::string& what, WallClock& clock) : clock_(clock) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const std::string line =
      what + (end == End::Reading ? ": waiting for a program to write to " : ": waiting for a program to read ") +
      EscapeControls(path);
  watcher_ = std::thread([this, line] { Watch(line); });
}

void FifoWait::Watch(const std::string& line) {
  const WallTime due = clock_.Now() + kSettle;
  while (!done_) {
    const WallTime now = clock_.Now();
    if (now >= due) break;
    clock_.Sleep(std::min(due - now, kLookEvery));
  }
  if (done_) return;
  std::cerr << line << '\n' << std::flush;
  announced_ = true;
}

FifoWait::~FifoWait() {
  if (!watcher_.joinable()) return;
  done_ = true;
  watcher_.join();
}

}  // namespace quavel
