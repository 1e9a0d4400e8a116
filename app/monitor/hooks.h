// The command run after each picture (--exec): started with the saved files'
// paths as its arguments, directly (no shell: nothing in a file name is ever
// interpreted), and never waited for; how it ended is collected later.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quavel::monitor {

struct HookEnded {
  pid_t pid = 0;
  std::string program;
  bool ok = false;
  std::string how;  // "exit status 3", "killed by signal 9"
};

class HookRunner {
 public:
  explicit HookRunner(std::string program) : program_(std::move(program)) {}
  // Starts the program with `arguments`; the pid, or an error line.
  bool Start(const std::vector<std::string>& arguments, pid_t& pid, std::string& error);
  // The hooks that have ended since the last call (does not wait).
  std::vector<HookEnded> Collect();
  // Collect, after giving running hooks up to `graceMs` to end (at the end of
  // the input, so a quick hook's outcome is still logged).
  std::vector<HookEnded> CollectWithin(int graceMs);
  // Hooks still running.
  std::size_t Running() const { return running_.size(); }

 private:
  std::string program_;
  std::vector<pid_t> running_;
};

}  // namespace quavel::monitor
