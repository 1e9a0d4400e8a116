// Keeping a group commit (a fax pair) whole against other processes and
// against a program that is killed between its renames.
//
// A group is committed under an exclusive lock on its directory, so two
// programs saving the same pair take turns. Before its first rename the
// committer writes a journal beside the files naming every target, its
// staged new file and the hidden backup of its old file; the journal is
// removed once the last rename has succeeded (the commit point) and then the
// backups go. A journal found by a repair that holds the lock marks a commit
// that was cut short, whatever program has its writer's process id now:
// repairing it puts every old file back from its backup (and removes a new
// file that had no old one), so the pair is old or new, never one of each.
//
// The repair trusts only what this user's own commits left: a journal that
// is this user's regular file, with one name and writable by no one else,
// whose staged files and backups carry its writer's id and tag and are this
// user's regular files too. Any other journal is left as it is, silently (a
// journal that names another's files may be planted, and its name is not
// fit to be printed). Hidden files no journal names go when their writer is
// gone and they are this user's (hidden_name.h tells a gone writer).
#pragma once

#include <string>
#include <vector>

#include "platform/hidden_name.h"

namespace quavel::files {

// An exclusive lock on a directory, waited for at most a few seconds.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct JournalEntry {
  std::string target;     // base name of the file committed
  std::string temporary;  // base name of its staged new file
  std::string backup;     // base name of the old file's backup; empty when there was none
};

// Writes the journal of a group commit in `directory` (flushed to the disk);
// its path, or "" when it could not be written.
std::string WriteJournal(const std::string& directory, const std::vector<JournalEntry>& entries);

// Undoes one entry of an interrupted commit in `directory` (its old file
// back, or no file where there was none; its new and backup files removed).
// `renamed`: the entry's new file has been renamed onto its target; when it
// has not, the target still holds the old file and is not touched.
void UndoEntry(const std::string& directory, const JournalEntry& entry, bool renamed);

// With the directory's lock held: repairs the commits cut short in
// `directory` and removes the hidden files that programs now gone left.
void RepairLocked(const std::string& directory);

// Takes the directory's lock and repairs it (see RepairLocked); best effort,
// for the start of a program.
void RepairDirectory(const std::string& directory);

// Repairs the directory a pair named `name` lies in before the pair is read
// (a commit cut short there is undone first); best effort.
void RepairFolderOf(const std::string& name);

}  // namespace quavel::files
