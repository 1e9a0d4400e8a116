// The file layer over POSIX calls: name checks, case-blind lookup, whole-file
// reads, writes staged beside their targets and renamed into place, deletes,
// the wildcard listing, folders made and the drive's free space.
//
// A group of staged files (a fax pair) is committed all or nothing: under the
// directory's lock each old target is first hard-linked to a hidden backup
// beside it and a journal names them all; if a later rename fails, the
// backups are renamed back (and new files that had no old one are removed),
// so the operator finds the old pair, or both new files, never one of each.
// A program killed in between leaves the journal for the next one to undo.
//
// Every file system call goes through files::sys; with QUAVEL_FILE_FAULTS
// defined (test builds) those calls are counted and one can be made to fail.
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/commit_journal.h"
#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "platform/held_signals.h"
#include "platform/output_target.h"
#include "platform/utf8.h"

namespace quavel::files {

namespace {

constexpr mode_t kAnyWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The directory part of `name` ("" when none) and its last component.
struct SplitName {
  std::string directory;  // with its trailing '/', or ""
  std::string base;
};

SplitName Split(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

std::string DirectoryOrCurrent(const std::string& directory) {
  return directory.empty() ? std::string(".") : directory;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FoldAscii(const std::string& s) {
  std::string folded = s;
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

bool IsWriteProtected(const struct stat& st) { return (st.st_mode & kAnyWriteBits) == 0; }

[[noreturn]] void Fail(const std::string& what, const std::string& name) { throw FileError(what + " " + name); }

// Flushes a directory's entries to the disk; best effort.
void SyncDirectory(const std::string& directory) {
  const int fd = sys::Open(DirectoryOrCurrent(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  sys::Fsync(fd);
  sys::Close(fd);
}

}  // namespace

void CheckName(const std::string& name) {
  const SplitName split = Split(name);
  const auto point = split.base.rfind('.');
  const bool emptyStem = split.base.empty() || point == 0;
  if (emptyStem || name.find_first_of(std::string("?*\0", 3)) != std::string::npos) {
    Fail("Invalid file name", name);
  }
}

bool ReadNames(const std::string& directory, std::vector<std::string>* names) {
  DIR* dir = sys::OpenDir(directory.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* entry = sys::ReadDir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error = errno;
  sys::CloseDir(dir);
  errno = error;
  return ok;
}

std::string FindExisting(const std::string& name) {
  CheckName(name);
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return name;
  const SplitName split = Split(name);
  const std::string wanted = FoldAscii(split.base);
  std::vector<std::string> names;
  if (!ReadNames(DirectoryOrCurrent(split.directory), &names)) {
    // A directory that cannot be opened holds no name we could find; one
    // whose reading fails part way is a file error.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return {};
    Fail("Cannot read", name);
  }
  std::string found;
  int matches = 0;
  for (const std::string& candidate : names) {
    if (FoldAscii(candidate) == wanted) {
      found = candidate;
      ++matches;
    }
  }
  if (matches != 1) return {};
  return split.directory + found;
}

std::vector<std::uint8_t> ReadFile(const std::string& name, std::size_t maxBytes) {
  const std::string path = FindExisting(name);
  if (path.empty()) Fail("Cannot read", name);
  // Non-blocking open, so a pipe or device of that name cannot hang the
  // program; only regular files are read.
  const int fd = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail("Cannot read", name);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys::Close(fd);
    Fail("Cannot read", name);
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> chunk{};
  bool failed = false;
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(chunk.size(), maxBytes - bytes.size());
    const ssize_t n = sys::Read(fd, chunk.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  sys::Close(fd);
  if (failed) Fail("Cannot read", name);
  return bytes;
}

StagedFile::StagedFile(const std::string& name, std::span<const std::uint8_t> bytes)
    : name_(name), held_(std::make_unique<HeldSignals>()) {
  const std::string existing = FindExisting(name);
  target_ = existing.empty() ? name : existing;
  const std::string directory = Split(target_).directory;
  if (OutputKindOf(target_, name) == OutputKind::Stream) {
    stream_ = true;
    streamBytes_.assign(bytes.begin(), bytes.end());
    return;
  }

  struct stat dirStat {};
  if (::stat(DirectoryOrCurrent(directory).c_str(), &dirStat) != 0 || IsWriteProtected(dirStat)) {
    Fail("Cannot write", name);
  }
  struct stat targetStat {};
  const bool replacing = ::stat(target_.c_str(), &targetStat) == 0;
  if (replacing && (S_ISDIR(targetStat.st_mode) || IsWriteProtected(targetStat))) Fail("Cannot write", name);

  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = HiddenName(directory, ".tmp");
    fd = sys::Open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    Fail("Cannot write", name);
  }
  if (replacing) ::fchmod(fd, targetStat.st_mode & 07777);
  const bool written = WriteAllTo(fd, bytes);
  const bool diskFull = !written && errno == ENOSPC;
  const bool synced = written && sys::Fsync(fd) == 0;
  const bool closed = sys::Close(fd) == 0;
  if (!written || !synced || !closed) {
    sys::Unlink(temporary_.c_str());
    temporary_.clear();
    if (diskFull) Fail("Cannot write", name + " (disk full)");
    Fail("Cannot write", name);
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(other.stream_),
      streamBytes_(std::move(other.streamBytes_)),
      held_(std::move(other.held_)) {
  other.temporary_.clear();
  other.stream_ = false;
}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) sys::Unlink(temporary_.c_str());
}

namespace {

// True when the old file is kept as a copy rather than a hard link: a file of
// another owner. Such a link could not be removed again in a sticky directory
// (such as a shared /tmp folder), and the repair after a crash trusts only
// backups of the running user's own.
bool BackupLinkWouldStick(const struct stat& target) { return target.st_uid != ::geteuid(); }

// Removes the backups still held and forgets them.
void DropBackups(std::vector<std::string>& backups) {
  for (std::string& backup : backups) {
    if (!backup.empty()) sys::Unlink(backup.c_str());
    backup.clear();
  }
}

}  // namespace

// The steps of CommitStaged, with the staged files' insides at hand.
struct CommitSteps {
  using Group = std::vector<StagedFile*>;

  // Every target is still one the new file may replace.
  static void CheckTargets(std::span<StagedFile> files) {
    for (const StagedFile& file : files) {
      if (file.stream_) continue;
      struct stat st {};
      if (file.temporary_.empty()) Fail("Cannot write", file.name_);
      if (::stat(file.target_.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsWriteProtected(st))) {
        Fail("Cannot write", file.name_);
      }
    }
  }

  // Devices, FIFOs and sockets get their bytes directly; there is nothing to
  // take back there, so they go first. The files left to rename.
  static Group WriteStreams(std::span<StagedFile> files) {
    Group staged;
    for (StagedFile& file : files) {
      if (!file.stream_) {
        staged.push_back(&file);
        continue;
      }
      WriteStreamOutput(file.target_, file.name_, file.streamBytes_);
      file.stream_ = false;
      file.streamBytes_.clear();
    }
    return staged;
  }

  static void RenameOne(StagedFile& file) {
    if (sys::Rename(file.temporary_.c_str(), file.target_.c_str()) != 0) Fail("Cannot write", file.name_);
    file.temporary_.clear();
    SyncDirectory(Split(file.target_).directory);
  }

  // The one directory a group is committed in.
  static std::string GroupDirectory(const Group& staged) {
    const std::string directory = Split(staged.front()->target_).directory;
    for (const StagedFile* file : staged) {
      if (Split(file->target_).directory != directory) Fail("Cannot write", file->name_);
    }
    return directory;
  }

  // A folder we may write in but not read (no read permission) cannot be
  // locked: the save goes on unlocked there, as it always could.
  static void UseLock(const DirectoryLock& lock, const std::string& directory, const Group& staged) {
    const bool unreadable = !lock.Held() && errno == EACCES;
    if (!lock.Held() && !unreadable) Fail("Cannot write", staged.front()->name_);
    if (lock.Held()) RepairLocked(directory);
  }

  // The old target kept under a hidden name (a hard link, else a copy);
  // "" when there is no old target. Throws once the earlier backups are dropped.
  static std::string KeepBackup(const std::string& directory, const StagedFile& file,
                                std::vector<std::string>& backups) {
    struct stat st {};
    if (::lstat(file.target_.c_str(), &st) != 0) return {};  // nothing to keep
    std::string backup;
    bool linked = false;
    const bool copyInstead = BackupLinkWouldStick(st);
    for (int attempt = 0; attempt < 100 && !linked && !copyInstead; ++attempt) {
      backup = HiddenName(directory, ".old");
      linked = sys::Link(file.target_.c_str(), backup.c_str()) == 0;
      if (!linked && errno != EEXIST) break;
    }
    if (copyInstead || (!linked && (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK))) {
      // A file system without hard links, or a link we could not remove
      // again: keep a copy of the old file instead.
      try {
        StagedFile copy(file.target_, ReadFile(file.target_));
        backup = copy.temporary_;
        copy.temporary_.clear();
        linked = true;
      } catch (const FileError&) {
        linked = false;
      }
    }
    if (!linked) {
      DropBackups(backups);
      Fail("Cannot write", file.name_);
    }
    return backup;
  }

  // Every old target kept first, one backup per file ("" for none).
  static std::vector<std::string> KeepBackups(const std::string& directory, const Group& staged) {
    std::vector<std::string> backups(staged.size());
    for (std::size_t i = 0; i < staged.size(); ++i) backups[i] = KeepBackup(directory, *staged[i], backups);
    return backups;
  }

  static std::vector<JournalEntry> Entries(const Group& staged, const std::vector<std::string>& backups) {
    std::vector<JournalEntry> entries;
    for (std::size_t i = 0; i < staged.size(); ++i) {
      entries.push_back({Split(staged[i]->target_).base, Split(staged[i]->temporary_).base,
                         backups[i].empty() ? std::string() : Split(backups[i]).base});
    }
    return entries;
  }

  // Puts the old files back after the first `renamed` files were renamed.
  static void Undo(const std::string& directory, const Group& staged, const std::vector<JournalEntry>& entries,
                   std::vector<std::string>& backups, std::size_t renamed) {
    for (std::size_t j = 0; j < staged.size(); ++j) {
      UndoEntry(directory, entries[j], j < renamed);
      staged[j]->temporary_.clear();
      backups[j].clear();
    }
    SyncDirectory(directory);
  }

  // Renames the group into place under its journal, or undoes it all.
  static void RenameGroup(const std::string& directory, const Group& staged, std::vector<std::string>& backups) {
    const std::vector<JournalEntry> entries = Entries(staged, backups);
    const std::string journal = WriteJournal(directory, entries);
    if (journal.empty()) {
      DropBackups(backups);
      Fail("Cannot write", staged.front()->name_);
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
      StagedFile& file = *staged[i];
      if (sys::Rename(file.temporary_.c_str(), file.target_.c_str()) == 0) {
        file.temporary_.clear();
        continue;
      }
      Undo(directory, staged, entries, backups, i);
      sys::Unlink(journal.c_str());
      Fail("Cannot write", file.name_);
    }
    // The commit point: with the journal gone the new files stay. A journal
    // that cannot be removed would undo them later, so the save is undone now.
    if (sys::Unlink(journal.c_str()) != 0) {
      Undo(directory, staged, entries, backups, staged.size());
      sys::Unlink(journal.c_str());
      Fail("Cannot write", staged.front()->name_);
    }
    DropBackups(backups);
    SyncDirectory(directory);
  }
};

void CommitStaged(std::span<StagedFile> files) {
  CommitSteps::CheckTargets(files);
  const CommitSteps::Group staged = CommitSteps::WriteStreams(files);
  if (staged.empty()) return;
  if (staged.size() == 1) {
    CommitSteps::RenameOne(*staged.front());
    return;
  }
  // A group, in one directory, under its lock.
  const std::string directory = CommitSteps::GroupDirectory(staged);
  const DirectoryLock lock(directory);
  CommitSteps::UseLock(lock, directory, staged);
  std::vector<std::string> backups = CommitSteps::KeepBackups(directory, staged);
  CommitSteps::RenameGroup(directory, staged, backups);
}

void WriteFileAtomic(const std::string& name, std::span<const std::uint8_t> bytes) {
  StagedFile staged(name, bytes);
  CommitStaged(std::span<StagedFile>(&staged, 1));
}

void DeleteFile(const std::string& name) {
  const std::string path = FindExisting(name);
  if (path.empty()) Fail("Cannot delete", name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || IsWriteProtected(st)) Fail("Cannot delete", name);
  if (sys::Unlink(path.c_str()) != 0) Fail("Cannot delete", name);
}

void MakeDirectories(const std::string& path) {
  const auto refuse = [&](int error) {
    throw FileError("Cannot make the folder " + path + " (" + std::strerror(error) + ")");
  };
  // Each leading part in turn ("a", "a/b", ...); one that is there already is
  // passed, and the last must be a directory.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (sys::Mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) refuse(errno);
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) refuse(errno);
  if (!S_ISDIR(st.st_mode)) refuse(ENOTDIR);
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  const std::u32string p = DecodeUtf8KeepingBytes(FoldAscii(pattern));
  const std::u32string n = DecodeUtf8KeepingBytes(FoldAscii(name));
  // reach[j]: the first i pattern characters can match the first j name characters.
  std::vector<char> reach(n.size() + 1, 0);
  reach[0] = 1;
  for (char32_t pc : p) {
    std::vector<char> next(n.size() + 1, 0);
    for (std::size_t j = 0; j <= n.size(); ++j) {
      if (!reach[j]) continue;
      if (pc == U'?') {
        next[j] = 1;                        // matches no character
        if (j < n.size()) next[j + 1] = 1;  // matches one
      } else if (j < n.size() && n[j] == pc) {
        next[j + 1] = 1;
      }
    }
    reach.swap(next);
  }
  return reach[n.size()] != 0;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& pattern) {
  std::vector<std::string> names;
  if (!ReadNames(".", &names)) throw FileError("Cannot read the current directory");
  std::vector<DirectoryEntry> entries;
  for (std::string& name : names) {
    if (name.empty() || name.front() == '.' || !MatchesPattern(pattern, name)) continue;
    struct stat st {};
    const bool isDirectory = ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({std::move(name), isDirectory});
  }
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    const std::string fa = FoldAscii(a.name), fb = FoldAscii(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return entries;
}

std::uint64_t FreeBytes() {
  struct statvfs vfs {};
  if (::statvfs(".", &vfs) != 0) throw FileError("Cannot read the free space of the drive");
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string CurrentDirectory() {
  std::error_code ec;
  const auto path = std::filesystem::current_path(ec);
  if (ec) throw FileError("Cannot read the current directory");
  return path.string();
}

#ifdef QUAVEL_FILE_FAULTS

namespace {

// The plan and the count of the fault-injection build (tests only).
struct FaultState {
  FaultPlan plan;
  bool armed = false;
  std::vector<FileCall> log;
  std::uint64_t injected = 0;
  std::optional<FileCall> stuckKind;
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// Counts one call; true when it is to fail (errno is then set).
bool ShouldFail(FileCall kind) {
  FaultState& f = Faults();
  if (!f.armed) return false;
  if (f.plan.onlyKind && *f.plan.onlyKind != kind) return false;
  f.log.push_back(kind);
  const bool fail = (f.plan.failAt != 0 && f.log.size() == f.plan.failAt) || f.stuckKind == kind;
  if (!fail) return false;
  if (f.plan.signal != 0) {
    ::raise(f.plan.signal);  // a signal (or a kill) just before this call
    return false;
  }
  if (f.plan.sticky) f.stuckKind = kind;
  ++f.injected;
  errno = f.plan.error;
  return true;
}

}  // namespace

void ArmFileFaults(const FaultPlan& plan) { Faults() = FaultState{plan, true, {}, 0, std::nullopt}; }

void DisarmFileFaults() {
  Faults().armed = false;
  Faults().stuckKind.reset();
}

const std::vector<FileCall>& FileCallLog() { return Faults().log; }

std::uint64_t FileFaultsInjected() { return Faults().injected; }

#define QUAVEL_FAULT(kind, onFailure) \
  do {                                \
    if (ShouldFail(kind)) {           \
      const int saved = errno;        \
      onFailure;                      \
      errno = saved;                  \
      return -1;                      \
    }                                 \
  } while (false)
#else
#define QUAVEL_FAULT(kind, onFailure) \
  do {                                \
  } while (false)
#endif

namespace sys {

int Open(const char* path, int flags, mode_t mode) {
  QUAVEL_FAULT(FileCall::Open, (void)0);
  return ::open(path, flags, mode);
}

int Mkstemp(char* pattern) {
  QUAVEL_FAULT(FileCall::Open, (void)0);
  return ::mkstemp(pattern);
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  QUAVEL_FAULT(FileCall::Read, (void)0);
  return ::read(fd, buffer, count);
}

ssize_t Write(int fd, const void* bytes, std::size_t count) {
  QUAVEL_FAULT(FileCall::Write, (void)!::write(fd, bytes, count / 2));
  return ::write(fd, bytes, count);
}

int Fsync(int fd) {
  QUAVEL_FAULT(FileCall::Fsync, (void)0);
  return ::fsync(fd);
}

int Close(int fd) {
  QUAVEL_FAULT(FileCall::Close, ::close(fd));
  return ::close(fd);
}

int Rename(const char* from, const char* to) {
  QUAVEL_FAULT(FileCall::Rename, (void)0);
  return ::rename(from, to);
}

int Link(const char* from, const char* to) {
  QUAVEL_FAULT(FileCall::Link, (void)0);
  return ::link(from, to);
}

int Unlink(const char* path) {
  QUAVEL_FAULT(FileCall::Unlink, (void)0);
  return ::unlink(path);
}

int Mkdir(const char* path, mode_t mode) {
  QUAVEL_FAULT(FileCall::MakeDirectory, (void)0);
  return ::mkdir(path, mode);
}

#ifdef QUAVEL_FILE_FAULTS
#define QUAVEL_DIRECTORY_FAULT()               \
  do {                                         \
    if (ShouldFail(FileCall::ReadDirectory)) { \
      return nullptr;                          \
    }                                          \
  } while (false)
#else
#define QUAVEL_DIRECTORY_FAULT() \
  do {                           \
  } while (false)
#endif

DIR* OpenDir(const char* path) {
  QUAVEL_DIRECTORY_FAULT();
  return ::opendir(path);
}

dirent* ReadDir(DIR* directory) {
  QUAVEL_DIRECTORY_FAULT();
  return ::readdir(directory);
}

int CloseDir(DIR* directory) { return ::closedir(directory); }

#undef QUAVEL_DIRECTORY_FAULT

}  // namespace sys

#undef QUAVEL_FAULT

}  // namespace quavel::files
