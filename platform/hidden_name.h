// The hidden files the file layer keeps beside the files they belong to
// (staged new files, backups of old ones, commit journals):
//   .quavel-<pid>-<tag>-<unique><suffix>
// The tag is the writer's start time (clock ticks since the system's boot),
// so the files of a running program can be told from those of one that is
// gone even when its process id belongs to another program now.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quavel::files {

// A fresh hidden name in `directory` ("" or with its trailing '/') of this
// process, ending in `suffix`.
std::string HiddenName(const std::string& directory, const std::string& suffix);

// Who wrote a hidden file, from its name.
struct HiddenWriter {
  pid_t pid = 0;
  std::string tag;  // empty in a name without one
};

// The writer named in a hidden name of ours, else nullopt.
std::optional<HiddenWriter> WriterOf(const std::string& name);

// False only when the writer is surely gone: no process has its id, or the
// one that has it started at another time than the tag says.
bool WriterMayRun(const HiddenWriter& writer);

}  // namespace quavel::files
