// The file layer: every file system call of the program goes through here.
//
// Names are relative to the current directory and used as typed (UTF-8); a
// directory typed in front of the name is used with it. An existing file is
// found under exactly its name, or else under the one name in its directory
// that differs from it only in the case of its ASCII letters. A name that is
// empty before its extension (".stv"), or holds "?" or "*", is refused.
// Writes go to a temporary file beside the target, are flushed to the disk and
// renamed into place, so a failure leaves the old file whole; a device, FIFO
// or socket at the name is written directly instead (platform/output_target.h).
// A file, or a
// directory, with no write permission bits at all counts as write-protected.
// Every failure throws FileError with one line naming the file.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quavel::files {

// Throws FileError when the file system may not be given `name` (see above).
void CheckName(const std::string& name);

// The path an existing file or directory `name` is found under (exact name,
// else the one case-blind match); empty when there is none. Checks the name.
std::string FindExisting(const std::string& name);

// The first `maxBytes` bytes of file `name` (all of it when shorter).
std::vector<std::uint8_t> ReadFile(const std::string& name,
                                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

class HeldSignals;

// The names in `directory` (hidden ones included, "." and ".." left out), in
// the order the file system gives them; false (errno set) when the directory
// cannot be opened or a read of it fails.
bool ReadNames(const std::string& directory, std::vector<std::string>* names);

// A file written beside its target and not yet renamed into place. Dropping
// it uncommitted removes the temporary file. While it lives, the signals that
// end the program are held off (platform/held_signals.h). A device, FIFO or
// socket at the target keeps the bytes and gets them at the commit.
class StagedFile {
 public:
  // Writes `bytes` to a fresh temporary file in the target's directory and
  // flushes it to the disk.
  StagedFile(const std::string& name, std::span<const std::uint8_t> bytes);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::string& Name() const { return name_; }

 private:
  friend struct CommitSteps;  // CommitStaged's steps
  std::string name_;       // as typed, for messages
  std::string target_;     // the path renamed onto
  std::string temporary_;  // empty once committed or moved from
  bool stream_ = false;    // the target is written directly at the commit
  std::vector<std::uint8_t> streamBytes_;
  std::unique_ptr<HeldSignals> held_;
};

// Renames staged files into place one after the other, in order. Every target
// is checked first (not a directory, not write-protected), so a refusal leaves
// all old files as they were. A group of more than one is committed under the
// lock and journal of platform/commit_journal.h: old or new, never mixed.
void CommitStaged(std::span<StagedFile> files);

// Creates or replaces `name` with `bytes`, atomically.
void WriteFileAtomic(const std::string& name, std::span<const std::uint8_t> bytes);

// Deletes file `name`.
void DeleteFile(const std::string& name);

// Makes directory `path` and those above it that are missing; nothing when
// it is a directory already. Throws FileError "Cannot make the folder PATH
// (why)".
void MakeDirectories(const std::string& path);

struct DirectoryEntry {
  std::string name;  // as stored
  bool isDirectory = false;
};

// True when `name` matches `pattern`: each "?" stands for one character or
// none, other characters stand for themselves, ASCII letters case-blind.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The entries of the current directory matching `pattern`, sorted by name
// (case-blind), hidden names (leading point) left out. Throws FileError when
// the directory cannot be read.
std::vector<DirectoryEntry> ListDirectory(const std::string& pattern);

// Free space of the drive holding the current directory, in bytes.
std::uint64_t FreeBytes();

// The current directory's path.
std::string CurrentDirectory();

// The file system calls of the file layer (and of the printer stream), one
// function each. Normally each is the POSIX call and nothing more; a build
// with QUAVEL_FILE_FAULTS defined can make a chosen one of them fail
// (platform/file_faults.h), so tests can prove that no save loses a file.
namespace sys {
int Open(const char* path, int flags, mode_t mode = 0);
int Mkstemp(char* pattern);  // counted as an open
ssize_t Read(int fd, void* buffer, std::size_t count);
ssize_t Write(int fd, const void* bytes, std::size_t count);
int Fsync(int fd);
int Close(int fd);
int Rename(const char* from, const char* to);
int Link(const char* from, const char* to);
int Unlink(const char* path);
int Mkdir(const char* path, mode_t mode);
DIR* OpenDir(const char* path);   // counted as a directory read
dirent* ReadDir(DIR* directory);  // nullptr with errno 0 at the end
int CloseDir(DIR* directory);
}  // namespace sys

}  // namespace quavel::files
