// The printer stream over POSIX calls: a device gets the bytes as they come;
// a file is staged beside its target, flushed and renamed into place at the
// end, with the same write-protection rule as the file layer (no write
// permission bits at all counts as write-protected).
#include "print/printer_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_error.h"
#include "platform/files.h"

namespace quavel {

namespace {

constexpr mode_t kAnyWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0644;

bool IsWriteProtected(const struct stat& st) { return (st.st_mode & kAnyWriteBits) == 0; }

// The directory part of `path` with its trailing '/', or "" for none.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string PrinterPath() {
  const char* value = std::getenv(kPrinterVariable);
  if (value == nullptr || *value == '\0') return kDefaultPrinterPath;
  return value;
}

PrinterStream::PrinterStream(const std::string& path) : name_(path) {
  const std::string existing = files::FindExisting(path);  // checks the name
  target_ = existing.empty() ? path : existing;

  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    device_ = true;
    fd_ = files::sys::Open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail();
    return;
  }
  if (exists && (!S_ISREG(st.st_mode) || IsWriteProtected(st))) Fail();

  const std::string directory = DirectoryOf(target_);
  struct stat dirStat {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) ||
      IsWriteProtected(dirStat)) {
    Fail();
  }
  std::string pattern = directory + ".quavel-print-XXXXXX";
  fd_ = files::sys::Mkstemp(pattern.data());
  if (fd_ < 0) Fail();
  temporary_ = pattern;
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : kNewFileMode);
}

PrinterStream::~PrinterStream() { Discard(); }

void PrinterStream::Discard() {
  if (fd_ >= 0) files::sys::Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) files::sys::Unlink(temporary_.c_str());
  temporary_.clear();
}

void PrinterStream::Fail() {
  const bool diskFull = errno == ENOSPC;
  Discard();
  throw FileError("Cannot write " + name_ + (diskFull ? " (disk full)" : ""));
}

void PrinterStream::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) Fail();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = files::sys::Write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail();
    done += static_cast<std::size_t>(n);
  }
}

void PrinterStream::Finish() {
  if (fd_ < 0) Fail();
  if (device_) {
    const int fd = fd_;
    fd_ = -1;
    if (files::sys::Close(fd) != 0) Fail();
    return;
  }
  if (files::sys::Fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (files::sys::Close(fd) != 0) Fail();
  // The target may have become a directory or write-protected meanwhile.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || IsWriteProtected(st))) Fail();
  if (files::sys::Rename(temporary_.c_str(), target_.c_str()) != 0) Fail();
  temporary_.clear();
  const std::string directory = DirectoryOf(target_);
  const int dirFd = files::sys::Open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    files::sys::Fsync(dirFd);
    files::sys::Close(dirFd);
  }
}

}  // namespace quavel
