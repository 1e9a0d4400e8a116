// Group-commit journal, directory lock and the repair of what an interrupted
// program left (see commit_journal.h). Journal format, one line each:
//   quavel-commit 1
//   TARGET <tab> TEMPORARY <tab> BACKUP-or-empty
// A line without its line end was cut short and is ignored (the journal is
// flushed before the first rename, so such a journal stands for no rename).
//
// Journals and backups exist only while a commit holds the directory's lock,
// so a repair holding it knows every journal there stands for a commit cut
// short. Staged files are written before the lock is taken, so for them (and
// for backups no journal names) the writer's id and start time decide. (A
// commit goes on unlocked only in a folder its user may not read, where no
// repair of that user can list its journal either.)
#include "platform/commit_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/output_target.h"

namespace quavel::files {

namespace {

constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kJournalHeader = "quavel-commit 1\n";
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

// What a repair may know of a file a journal names.
struct Lookup {
  bool absent = false;  // surely not there
  bool ours = false;    // a regular file (no link) of this user
};

Lookup Look(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {errno == ENOENT, false};
  return {false, S_ISREG(st.st_mode) && st.st_uid == ::geteuid()};
}

// A journal's text, and whether it may be acted on: this user's regular
// file with one name, writable by no one else, and not too long.
struct JournalText {
  std::string text;
  bool trusted = false;
};

// Reads a journal (a regular file, no link, never a device or FIFO); nullopt
// when there is none to read at `path`.
std::optional<JournalText> ReadJournal(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  JournalText journal;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  journal.trusted = regular && st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  char chunk[4096];
  while (regular && journal.text.size() <= kMaxJournalBytes) {
    const ssize_t n = sys::Read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    journal.text.append(chunk, static_cast<std::size_t>(n));
  }
  sys::Close(fd);
  if (!regular) return std::nullopt;
  if (journal.text.size() > kMaxJournalBytes) journal.trusted = false;
  return journal;
}

// The entries of a journal written by `writer`; nullopt when a complete line
// is not one of ours: a path elsewhere, or a staged file or backup of another
// writer (another id or tag).
std::optional<std::vector<JournalEntry>> ParseJournal(const std::string& text, const HiddenWriter& writer) {
  std::vector<JournalEntry> entries;
  if (!text.starts_with(kJournalHeader)) {
    if (kJournalHeader.starts_with(text)) return entries;  // cut short in its first line
    return std::nullopt;
  }
  const auto plain = [](const std::string& s) {
    return !s.empty() && s.find_first_of("/\t") == std::string::npos && s != "." && s != "..";
  };
  const auto writtenByIt = [&](const std::string& s) {
    const std::optional<HiddenWriter> by = WriterOf(s);
    return plain(s) && by && by->pid == writer.pid && !by->tag.empty() && by->tag == writer.tag;
  };
  std::size_t at = kJournalHeader.size();
  for (auto end = text.find('\n', at); end != std::string::npos; at = end + 1, end = text.find('\n', at)) {
    const std::string line = text.substr(at, end - at);
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) return std::nullopt;
    JournalEntry entry{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
    if (!plain(entry.target) || !writtenByIt(entry.temporary) ||
        (!entry.backup.empty() && !writtenByIt(entry.backup))) {
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// How much of a commit is still there: for each entry, whether its new file
// has been renamed onto its target (it is no longer there), and whether any
// staged file or backup of it is left at all.
struct CommitState {
  std::vector<bool> renamed;
  bool anyLeft = false;
};

// nullopt when a file the undo would touch is there but is not this user's
// regular file.
std::optional<CommitState> StateOf(const std::string& dir, const std::vector<JournalEntry>& entries) {
  CommitState state;
  for (const JournalEntry& entry : entries) {
    const Lookup temporary = Look(dir + entry.temporary);
    const Lookup backup = entry.backup.empty() ? Lookup{true, false} : Look(dir + entry.backup);
    // A renamed entry's target is replaced by the backup, or removed.
    const Lookup target = temporary.absent ? Look(dir + entry.target) : Lookup{true, false};
    for (const Lookup& file : {temporary, backup, target}) {
      if (!file.absent && !file.ours) return std::nullopt;
    }
    state.renamed.push_back(temporary.absent);
    state.anyLeft = state.anyLeft || !temporary.absent || !backup.absent;
  }
  return state;
}

// Every name a journal's text holds.
void AddNamesOf(const std::string& text, std::set<std::string>* names) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = std::min(text.find_first_of("\t\n", at), text.size());
    if (end > at) names->insert(text.substr(at, end - at));
    at = end + 1;
  }
}

// Undoes the commit the journal `name` in `dir` stands for, when it may be
// trusted; a journal that may not is left as it is, and so are the files it
// names (added to `kept`).
void RepairJournal(const std::string& dir, const std::string& name, const HiddenWriter& writer,
                   std::set<std::string>* kept) {
  const std::optional<JournalText> journal = ReadJournal(dir + name);
  if (!journal) return;
  std::optional<std::vector<JournalEntry>> entries;
  if (journal->trusted) entries = ParseJournal(journal->text, writer);
  const std::optional<CommitState> state = entries ? StateOf(dir, *entries) : std::nullopt;
  if (!state) {
    AddNamesOf(journal->text, kept);
    return;
  }
  // With none of its staged files and backups left, the commit has nothing
  // to undo (it was undone already, or every new file is in place).
  for (std::size_t i = 0; i < entries->size() && state->anyLeft; ++i) {
    UndoEntry(dir, (*entries)[i], state->renamed[i]);
  }
  sys::Unlink((dir + name).c_str());
}

}  // namespace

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
  std::string text(kJournalHeader);
  for (const JournalEntry& e : entries) text += e.target + "\t" + e.temporary + "\t" + e.backup + "\n";
  const std::string path = HiddenName(directory, std::string(kJournalSuffix));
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
  const std::string backup = entry.backup.empty() ? std::string() : directory + entry.backup;
  if (!renamed) {
    // The old file is still in place; its backup (a link or a copy) goes.
    if (!backup.empty() && Exists(backup)) sys::Unlink(backup.c_str());
  } else if (!backup.empty()) {
    // A backup that is a second link of the target itself stays beside it
    // after the rename (rename does nothing then), so it is removed too.
    if (Exists(backup) && sys::Rename(backup.c_str(), target.c_str()) == 0 && Exists(backup)) {
      sys::Unlink(backup.c_str());
    }
  } else {
    sys::Unlink(target.c_str());
  }
  const std::string temporary = directory + entry.temporary;
  if (Exists(temporary)) sys::Unlink(temporary.c_str());
}

void RepairLocked(const std::string& directory) {
  const std::string dir = WithSlash(directory);
  std::vector<std::string> names;
  if (!ReadNames(DirectoryOrCurrent(directory), &names)) return;
  // The journals first, since undoing a commit renames its backups back.
  std::set<std::string> kept;
  for (const std::string& name : names) {
    const std::optional<HiddenWriter> writer = WriterOf(name);
    if (writer && name.ends_with(kJournalSuffix)) RepairJournal(dir, name, *writer, &kept);
  }
  // Then the staged files and backups of this user's programs that are gone.
  for (const std::string& name : names) {
    const std::optional<HiddenWriter> writer = WriterOf(name);
    if (!writer || name.ends_with(kJournalSuffix) || kept.count(name) != 0) continue;
    struct stat st {};
    if (::lstat((dir + name).c_str(), &st) == 0 && st.st_uid == ::geteuid() && !WriterMayRun(*writer)) {
      sys::Unlink((dir + name).c_str());
    }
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
