// What stands at an output's name decides how the output is written. One
// rule for every output of the programs (saves, screen shots and dumps, the
// statistics file, exported pictures, the printer stream):
//   - nothing, or a regular file: written beside the name and renamed into
//     place (the file layer's staged write);
//   - a character device, a FIFO or a socket: opened and written directly, so
//     a device node such as /dev/null is never replaced by a file;
//   - a directory, a block device or anything else: refused, a file error.
// Opening a FIFO never blocks for ever: its reader must appear within
// kStreamReaderWaitMs, else the output is a file error.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/wall_clock.h"

namespace quavel::files {

enum class OutputKind : std::uint8_t { Staged, Stream };

inline constexpr int kStreamReaderWaitMs = 3000;

// How the output at `path` is written; throws FileError ("Cannot write NAME",
// NAME being `name`, the name as typed) when nothing may be written there.
OutputKind OutputKindOf(const std::string& path, const std::string& name);

// Opens the stream output at `path` for blocking writes (a FIFO's reader
// waited for on `clock`, the host's steady clock unless given; a socket
// connected); the descriptor is the caller's to close. Throws FileError
// naming `name` when it cannot.
int OpenOutputStream(const std::string& path, const std::string& name);
int OpenOutputStream(const std::string& path, const std::string& name, WallClock& clock);

// Writes all of `bytes` to `fd` through the file layer's write call; false
// (errno set, ENOSPC for a write that took nothing) when a write fails.
bool WriteAllTo(int fd, std::span<const std::uint8_t> bytes);

// Opens, writes and closes the stream output at `path`; throws FileError
// naming `name` (with " (disk full)" for ENOSPC) when any step fails.
void WriteStreamOutput(const std::string& path, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace quavel::files
