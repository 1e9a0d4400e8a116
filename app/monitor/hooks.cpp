// The --exec hook; see hooks.h.
#include "app/monitor/hooks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/files.h"

// Starts the hook program as a child process and later reports how it ended. Start records each
// new pid in running_, and Collect polls those pids and drops the ones that have ended, so Collect
// has to be called from time to time for ended children to be reaped. CollectWithin repeats that
// poll until nothing runs or its time is up.
extern char** environ;

namespace quavel::monitor {

namespace {

// A start that fails for want of processes or memory for now is tried again.
bool TryLater(int error) { return error == EAGAIN || error == ENOMEM; }

// Spawns `words` with standard input from /dev/null and standard output and
// error onto `outputFd`; 0 or the error.
int Spawn(const std::string& program, std::vector<std::string> words, int outputFd, pid_t& pid) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The hook must not read the monitor's input (standard input may be the
  // audio stream), nor hold its output open.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // The monitor ignores SIGPIPE; the hook gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

void Append(HookNews& to, HookNews more) {
  for (HookEnded& e : more.ended) to.ended.push_back(std::move(e));
  for (std::string& e : more.startErrors) to.startErrors.push_back(std::move(e));
}

}  // namespace

HookRunner::HookRunner(std::string program, std::string logPath)
    : program_(std::move(program)), logPath_(std::move(logPath)) {}

HookRunner::~HookRunner() {
  if (logFd_ >= 0) files::sys::Close(logFd_);
}

HookNews HookRunner::Queue(std::vector<std::string> arguments) {
  queue_.push_back(std::move(arguments));
  return Pump();
}

HookNews HookRunner::Pump() {
  HookNews news;
  CollectEnded(news);
  StartQueued(news);
  return news;
}

void HookRunner::StartQueued(HookNews& news) {
  // The log is opened at the first start (the folder is there by then).
  if (logFd_ < 0 && !queue_.empty())
    logFd_ = files::sys::Open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  while (!queue_.empty() && running_.size() < kMaxHooksRunning) {
    std::vector<std::string> words{program_};
    words.insert(words.end(), queue_.front().begin(), queue_.front().end());
    pid_t pid = 0;
    const int rc = Spawn(program_, std::move(words), logFd_, pid);
    if (rc != 0 && TryLater(rc)) return;
    queue_.pop_front();
    if (rc != 0) news.startErrors.push_back("cannot run " + program_ + ": " + std::strerror(rc));
    else running_.push_back(pid);
  }
}

void HookRunner::CollectEnded(HookNews& news) {
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    HookEnded e{*it, program_, false, "lost"};
    if (r == *it && WIFEXITED(status)) {
      e.ok = WEXITSTATUS(status) == 0;
      e.how = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (r == *it && WIFSIGNALED(status)) {
      e.how = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    news.ended.push_back(e);
    it = running_.erase(it);
  }
}

HookNews HookRunner::Finish(int stallMs, int graceMs, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  HookNews news = Pump();
  auto lastChange = Clock::now();
  while (!queue_.empty() && !stop.load() && Clock::now() - lastChange < std::chrono::milliseconds(stallMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::size_t told = news.ended.size() + news.startErrors.size(), queued = queue_.size();
    Append(news, Pump());
    if (news.ended.size() + news.startErrors.size() != told || queue_.size() != queued) lastChange = Clock::now();
  }
  const auto until = Clock::now() + std::chrono::milliseconds(graceMs);
  while (!running_.empty() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CollectEnded(news);
  }
  return news;
}

}  // namespace quavel::monitor
