// Fault injection for the file layer, in test builds only: files.cpp compiled
// with QUAVEL_FILE_FAULTS defined counts every call of files::sys and makes
// the n-th one fail with a chosen error, as a full, failing or protected disk
// would. The normal build has none of this (the declarations below have no
// definition there).
//
// A failing write first writes half of its bytes (a disk that takes part of a
// block before it fails); a failing close still releases the descriptor (as
// Linux does); a failing directory read ends the listing with the error;
// every other failing call does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quavel::files {

enum class FileCall : std::uint8_t {
  Open,
  Read,
  Write,
  Fsync,
  Close,
  Rename,
  Link,
  Unlink,
  ReadDirectory,
  MakeDirectory
};

struct FaultPlan {
  std::uint64_t failAt = 0;          // the call to fail, counted from 1; 0: none
  int error = 0;                     // errno of the failing call (ENOSPC, EIO, EACCES, ...)
  bool sticky = false;               // also fail every later call of the same kind
  std::optional<FileCall> onlyKind;  // count only calls of this kind
  int signal = 0;                    // raise this signal at call failAt instead of failing it
};

// Starts counting calls afresh under `plan`.
void ArmFileFaults(const FaultPlan& plan);
// No more failures; the count and log are kept.
void DisarmFileFaults();
// The calls counted since the last ArmFileFaults, in order.
const std::vector<FileCall>& FileCallLog();
// How many calls were made to fail since the last ArmFileFaults.
std::uint64_t FileFaultsInjected();

}  // namespace quavel::files
