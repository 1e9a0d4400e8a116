// Runs quavel-pic; see run_pic.h.
#include "tests/support/run_pic.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quavel::test {

namespace fs = std::filesystem;

namespace {

// Reads to the end and closes `fd`, which it takes over. After a failed open `fd` is -1, the first
// read fails and the result is empty.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

// Runs quavel-pic in the current directory; its output goes to files in a
// directory of their own, so the working directory shows only what it wrote.
PicRun RunPic(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
  static const TempDir captureDir(TempDir::Enter::No, "pic-out");
  // One pair of capture files per run, so runs may overlap.
  static std::atomic<unsigned> runs{0};
  // The atomic increment gives each run its own number, also across threads: the first writes out0
  // and err0.
  const std::string tag = std::to_string(runs++);
  const std::string outPath = (captureDir / ("out" + tag)).string(), errPath = (captureDir / ("err" + tag)).string();
  std::vector<std::string> argStrings{QUAVEL_PIC_BINARY};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The default goes in first, so an XDG_CONFIG_HOME in `environment` replaces it.
  std::map<std::string, std::string> variables{{"XDG_CONFIG_HOME", kNoSettingsFolder}};
  for (const auto& [name, value] : environment) variables[name] = value;
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An inherited entry is dropped when its name, the part before '=', is set in `variables`;
    // otherwise the name would stand twice in the child's environment.
    if (!variables.contains(text.substr(0, text.find('=')))) envStrings.push_back(text);
  }
  for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only output and error are redirected; standard input and the working directory are this
  // process's own.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  PicRun run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error rather than a child, so there is nothing to wait for: the test
    // is marked failed and the status stays -1.
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0) {}
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // Read only after the exit: with files instead of pipes, the child cannot block on a full pipe
  // during the wait.
  run.out = Drain(::open(outPath.c_str(), O_RDONLY));
  run.err = Drain(::open(errPath.c_str(), O_RDONLY));
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return run;
}

}  // namespace quavel::test
