// The --exec hook; see hooks.h.
#include "app/monitor/hooks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

// Starts the hook program as a child process and later reports how it ended. Start records each
// new pid in running_, and Collect polls those pids and drops the ones that have ended, so Collect
// has to be called from time to time for ended children to be reaped. CollectWithin repeats that
// poll until nothing runs or its time is up.
extern char** environ;

namespace quavel::monitor {

bool HookRunner::Start(const std::vector<std::string>& arguments, pid_t& pid, std::string& error) {
  std::vector<std::string> words{program_};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `words`, which must stay unchanged until the spawn;
  // the list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The hook must not read the monitor's input (standard input may be the
  // audio stream): it gets /dev/null there.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The monitor ignores SIGPIPE; the hook gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so strerror takes rc and not errno.
  if (rc != 0) {
    error = "cannot run " + program_ + ": " + std::strerror(rc);
    return false;
  }
  running_.push_back(pid);
  return true;
}

std::vector<HookEnded> HookRunner::Collect() {
  std::vector<HookEnded> ended;
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    // Asking for one pid at a time leaves other children of the process alone; 0 means this one is
    // still running.
    const pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    // "lost" stands when waitpid fails; the entry is still removed, or it would be polled forever.
    HookEnded e{*it, program_, false, "lost"};
    if (r == *it && WIFEXITED(status)) {
      e.ok = WEXITSTATUS(status) == 0;
      e.how = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (r == *it && WIFSIGNALED(status)) {
      e.how = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    ended.push_back(e);
    it = running_.erase(it);
  }
  return ended;
}

std::vector<HookEnded> HookRunner::CollectWithin(int graceMs) {
  // The steady clock keeps the limit right if the system time is changed. With a grace of 0 there
  // is a single poll, and hooks still running at the limit stay in running_.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  std::vector<HookEnded> ended = Collect();
  while (!running_.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (HookEnded& e : Collect()) ended.push_back(std::move(e));
  }
  return ended;
}

}  // namespace quavel::monitor
