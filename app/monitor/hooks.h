// The command run after each picture (--exec): started with the saved files'
// paths as its arguments, directly (no shell: nothing in a file name is ever
// interpreted). At most kMaxHooksRunning run at once; a run that cannot start
// yet (that many running, or the system out of processes for now) waits in
// a queue and is started as soon as it can. Hooks write into hooks.log in
// the folder (standard output and error, appended), never into the
// monitor's own output, so a hook that never ends holds no reader of the
// log; standard input is /dev/null. How each ended is collected later.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace quavel::monitor {

inline constexpr std::size_t kMaxHooksRunning = 4;

struct HookEnded {
  pid_t pid = 0;
  std::string program;
  bool ok = false;
  std::string how;  // "exit status 3", "killed by signal 9"
};

// What became of the hooks since the last look.
struct HookNews {
  std::vector<HookEnded> ended;
  std::vector<std::string> startErrors;  // "cannot run PROGRAM: why", one for each run that never can start
};

class HookRunner {
 public:
  // `logPath`: the file the hooks write to (/dev/null when it cannot be
  // opened).
  HookRunner(std::string program, std::string logPath);
  ~HookRunner();
  HookRunner(const HookRunner&) = delete;
  HookRunner& operator=(const HookRunner&) = delete;
  // Queues a run with `arguments` and starts what may start now.
  HookNews Queue(std::vector<std::string> arguments);
  // Collects the hooks that have ended and starts queued ones in their
  // place (does not wait).
  HookNews Pump();
  // At the end: waits until every queued run has started, as long as a hook
  // still ends or starts within `stallMs` and `stop` is not set; then gives
  // the running ones up to `graceMs` to end.
  HookNews Finish(int stallMs, int graceMs, const std::atomic<bool>& stop);
  std::size_t Running() const { return running_.size(); }
  std::size_t Queued() const { return queue_.size(); }

 private:
  void StartQueued(HookNews& news);
  void CollectEnded(HookNews& news);
  std::string program_;
  std::string logPath_;
  int logFd_ = -1;
  std::vector<pid_t> running_;
  std::deque<std::vector<std::string>> queue_;
};

}  // namespace quavel::monitor
