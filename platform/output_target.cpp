// The output rule over POSIX calls (see output_target.h). SIGPIPE is ignored
// by the programs, so a reader that goes away is a failing write (EPIPE)
// like any other.
#include "platform/output_target.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/file_error.h"
#include "platform/files.h"

namespace quavel::files {

namespace {

[[noreturn]] void CannotWrite(const std::string& name) {
  throw FileError("Cannot write " + name + (errno == ENOSPC ? " (disk full)" : ""));
}

// Drops O_NONBLOCK again once the open has succeeded.
bool MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    if (error != EPROTOTYPE) return -1;
  }
  return -1;
}

}  // namespace

OutputKind OutputKindOf(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return OutputKind::Staged;
    CannotWrite(name);
  }
  if (S_ISREG(st.st_mode)) return OutputKind::Staged;
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return OutputKind::Stream;
  errno = EISDIR;
  throw FileError("Cannot write " + name);
}

int OpenOutputStream(const std::string& path, const std::string& name) {
  SteadyWallClock clock;
  return OpenOutputStream(path, name, clock);
}

int OpenOutputStream(const std::string& path, const std::string& name, WallClock& clock) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    const int fd = ConnectSocket(path);
    if (fd < 0) CannotWrite(name);
    return fd;
  }
  // Non-blocking, so a FIFO with no reader (ENXIO) or a slow device cannot
  // hold the open for ever; a FIFO's reader gets a few seconds to appear.
  constexpr int kStepMs = 20;
  int fd = -1;
  for (int waited = 0;; waited += kStepMs) {
    fd = sys::Open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || waited >= kStreamReaderWaitMs) break;
    clock.Sleep(std::chrono::milliseconds(kStepMs));
  }
  if (fd < 0) CannotWrite(name);
  if (!MakeBlocking(fd)) {
    const int error = errno;
    sys::Close(fd);
    errno = error;
    CannotWrite(name);
  }
  return fd;
}

bool WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = sys::Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteStreamOutput(const std::string& path, const std::string& name, std::span<const std::uint8_t> bytes) {
  const int fd = OpenOutputStream(path, name);
  if (!WriteAllTo(fd, bytes)) {
    const int error = errno;
    sys::Close(fd);
    errno = error;
    CannotWrite(name);
  }
  if (sys::Close(fd) != 0) CannotWrite(name);
}

}  // namespace quavel::files
