// The printer stream: a device gets the bytes as they come over POSIX calls;
// a file's bytes are kept until the print is finished and then staged and
// committed by the file layer, with its rules for names, write protection and
// a full disk.
#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/output_target.h"

namespace quavel {

PrinterStream::PrinterStream(const PrinterPort& port) : name_(port.path) {
  const std::string existing = files::FindExisting(name_);  // checks the name
  const std::string target = existing.empty() ? name_ : existing;
  // A device, FIFO or socket gets the bytes directly (a FIFO's reader waited
  // for a few seconds at most); a directory or a block device is refused
  // before anything is printed; a file is staged at Finish.
  if (files::OutputKindOf(target, name_) == files::OutputKind::Stream) {
    device_ = true;
    fd_ = files::OpenOutputStream(target, name_);
  }
}

PrinterStream::~PrinterStream() { CloseDevice(); }

void PrinterStream::CloseDevice() {
  if (fd_ >= 0) files::sys::Close(fd_);
  fd_ = -1;
}

void PrinterStream::Fail(bool diskFull) {
  CloseDevice();
  finished_ = true;
  throw FileError("Cannot write " + name_ + (diskFull ? " (disk full)" : ""));
}

void PrinterStream::Write(std::span<const std::uint8_t> bytes) {
  if (finished_) Fail();
  if (!device_) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = files::sys::Write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 && errno == ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

void PrinterStream::Finish() {
  if (finished_) Fail();
  finished_ = true;
  if (device_) {
    const int fd = fd_;
    fd_ = -1;
    if (files::sys::Close(fd) != 0) Fail(errno == ENOSPC);
    return;
  }
  files::WriteFileAtomic(name_, pending_);
  pending_.clear();
}

}  // namespace quavel
