// Group-commit journal, directory lock and the repair of what an interrupted
// program left (see commit_journal.h). Journal format, one line each:
//   quavel-commit 1
//   TARGET <tab> TEMPORARY <tab> BACKUP-or-empty
// A line without its line end was cut short and is ignored (the journal is
// flushed before the first rename, so such a journal stands for no rename).
#include "platform/commit_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "platform/files.h"
#include "platform/output_target.h"

namespace quavel::files {

namespace {

constexpr const char* kHiddenPrefix = ".quavel-";
constexpr const char* kPrintPrefix = "print-";
constexpr const char* kJournalSuffix = ".journal";
constexpr const char* kJournalHeader = "quavel-commit 1\n";
constexpr int kLockWaitMs = 5000;
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

std::string DirectoryOrCurrent(const std::string& directory) {
  return directory.empty() ? std::string(".") : directory;
}

std::string WithSlash(const std::string& directory) {
  return directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The writer's process id in a hidden name of ours, else nullopt.
std::optional<pid_t> WriterOf(const std::string& name) {
  std::string rest = name;
  if (!rest.starts_with(kHiddenPrefix)) return std::nullopt;
  rest.erase(0, std::char_traits<char>::length(kHiddenPrefix));
  if (rest.starts_with(kPrintPrefix)) rest.erase(0, std::char_traits<char>::length(kPrintPrefix));
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9) return std::nullopt;
  pid_t pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid;
}

// True when no process `pid` runs any more (a live one, or one we may not
// signal, counts as running).
bool IsGone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<JournalEntry> ParseJournal(const std::string& text) {
  std::vector<JournalEntry> entries;
  if (!text.starts_with(kJournalHeader)) return entries;
  std::size_t at = std::char_traits<char>::length(kJournalHeader);
  for (;;) {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    JournalEntry entry{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
    // Only plain names of hidden files of ours, never a path elsewhere.
    const auto plain = [](const std::string& s) { return s.find('/') == std::string::npos && s != "." && s != ".."; };
    if (entry.target.empty() || !plain(entry.target) || !WriterOf(entry.temporary) || !plain(entry.temporary) ||
        (!entry.backup.empty() && (!WriterOf(entry.backup) || !plain(entry.backup)))) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The journal's text, read without the file layer's name rules (a hidden name).
std::optional<std::string> ReadJournal(const std::string& path) {
  const int fd = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = sys::Read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > kMaxJournalBytes) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  sys::Close(fd);
  return text;
}

}  // namespace

std::string HiddenName(const std::string& directory, const std::string& suffix) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::uint32_t value = device();
  std::string tag;
  for (int i = 0; i < 8; ++i) {
    tag.push_back(kHex[value & 0xF]);
    value >>= 4;
  }
  return directory + kHiddenPrefix + std::to_string(::getpid()) + "-" + tag + suffix;
}

DirectoryLock::DirectoryLock(const std::string& directory) {
  fd_ = sys::Open(DirectoryOrCurrent(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  constexpr int kStepMs = 5;
  for (int waited = 0;; waited += kStepMs) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  const int error = errno;
  sys::Close(fd_);
  fd_ = -1;
  errno = error;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) sys::Close(fd_);  // closing releases the lock
}

std::string WriteJournal(const std::string& directory, const std::vector<JournalEntry>& entries) {
  std::string text = kJournalHeader;
  for (const JournalEntry& e : entries) text += e.target + "\t" + e.temporary + "\t" + e.backup + "\n";
  const std::string path = HiddenName(directory, kJournalSuffix);
  const int fd = sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const bool written = WriteAllTo(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const bool synced = written && sys::Fsync(fd) == 0;
  const bool closed = sys::Close(fd) == 0;
  if (!written || !synced || !closed) {
    const int error = errno;
    sys::Unlink(path.c_str());
    errno = error;
    return {};
  }
  return path;
}

void UndoEntry(const std::string& directory, const JournalEntry& entry, bool renamed) {
  const std::string target = directory + entry.target;
  if (!entry.backup.empty()) {
    const std::string backup = directory + entry.backup;
    // A backup that is a second link of the target itself stays beside it
    // after the rename (rename does nothing then), so it is removed too.
    if (Exists(backup) && sys::Rename(backup.c_str(), target.c_str()) == 0 && Exists(backup)) {
      sys::Unlink(backup.c_str());
    }
  } else if (renamed) {
    sys::Unlink(target.c_str());
  }
  const std::string temporary = directory + entry.temporary;
  if (Exists(temporary)) sys::Unlink(temporary.c_str());
}

void RepairLocked(const std::string& directory) {
  const std::string dir = WithSlash(directory);
  std::vector<std::string> names;
  if (!ReadNames(DirectoryOrCurrent(directory), &names)) return;
  std::vector<std::string> leftovers;
  for (const std::string& name : names) {
    const std::optional<pid_t> writer = WriterOf(name);
    if (!writer || !IsGone(*writer)) continue;
    if (!name.ends_with(kJournalSuffix)) {
      leftovers.push_back(name);
      continue;
    }
    const std::optional<std::string> text = ReadJournal(dir + name);
    if (!text) continue;
    for (const JournalEntry& entry : ParseJournal(*text)) UndoEntry(dir, entry, !Exists(dir + entry.temporary));
    sys::Unlink((dir + name).c_str());
  }
  // Staged files and backups of programs that are gone (the journals first,
  // since undoing a commit renames its backups back).
  for (const std::string& name : leftovers) {
    if (Exists(dir + name)) sys::Unlink((dir + name).c_str());
  }
}

void RepairDirectory(const std::string& directory) {
  const DirectoryLock lock(directory);
  if (lock.Held()) RepairLocked(directory);
}

void RepairFolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  RepairDirectory(slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
}

}  // namespace quavel::files
