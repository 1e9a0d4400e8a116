// The watch over a FIFO's open; see fifo_wait.h.
#include "platform/fifo_wait.h"

#include <sys/stat.h>

#include <chrono>
#include <iostream>

#include "platform/terminal_text.h"

namespace quavel {

namespace {

// How long an open with its other end already there may take.
constexpr auto kSettle = std::chrono::milliseconds(200);

}  // namespace

FifoWait::FifoWait(const std::string& path, End end, const std::string& what) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const std::string line =
      what + (end == End::Reading ? ": waiting for a program to write to " : ": waiting for a program to read ") +
      EscapeControls(path);
  watcher_ = std::thread([this, line] {
    std::unique_lock guard(lock_);
    if (opened_.wait_for(guard, kSettle, [this] { return done_; })) return;
    std::cerr << line << '\n' << std::flush;
    announced_ = true;
  });
}

FifoWait::~FifoWait() {
  if (!watcher_.joinable()) return;
  {
    const std::lock_guard guard(lock_);
    done_ = true;
  }
  opened_.notify_all();
  watcher_.join();
}

}  // namespace quavel
