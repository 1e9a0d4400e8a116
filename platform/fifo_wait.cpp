// FIFO probes over POSIX calls; see fifo_wait.h.
#include "platform/fifo_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/terminal_text.h"

namespace quavel {

namespace {

// How long a writer that is already there may take to show its first bytes.
constexpr int kSettleMs = 200;

}  // namespace

FifoWait::FifoWait(const std::string& path, End end, const std::string& what) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  if (end == End::Writing) {
    // A write end opens at once without blocking only when a reader is there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (errno != ENXIO) return;
    std::cerr << what << ": waiting for a program to read " << EscapeControls(path) << '\n' << std::flush;
    announced_ = true;
    return;
  }
  // A read end opens at once; a writer shows itself by data or by leaving.
  probe_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe_ < 0) return;
  pollfd poll{probe_, POLLIN, 0};
  if (::poll(&poll, 1, kSettleMs) > 0) return;
  std::cerr << what << ": waiting for a program to write to " << EscapeControls(path) << '\n' << std::flush;
  announced_ = true;
}

FifoWait::~FifoWait() {
  if (probe_ >= 0) ::close(probe_);
}

}  // namespace quavel
