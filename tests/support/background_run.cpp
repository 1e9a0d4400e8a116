/*
 * Runs a program in a forked child whose standard streams are redirected, with output and errors
 * going to files in a temporary directory. The child leads its own process group, which signals
 * are sent to as a whole. Call Wait before reading the files if the complete output matters.
 */
#include "tests/support/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quavel::test {

Background::Background(const std::map<std::string, std::string>& environment, const std::string& keys,
                       std::string binary, std::vector<std::string> arguments) {
  std::ofstream(dir_ / "keys.txt") << keys;
  std::vector<std::string> env;
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  env.push_back("QUAVEL_KEYS=keys.txt");
  // These pointers refer into the strings of `env` and `arguments`, so neither vector may change
  // before execve.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  arguments.insert(arguments.begin(), binary);
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = dir_.path().string();
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A pending alarm survives execve, so the limit holds for the new program too.
    alarm(300);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever runs first.
  if (pid_ > 0) setpgid(pid_, pid_);
}

Background::~Background() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Background::Signal(int sig) { kill(-pid_, sig); }

int Background::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return status;
}

std::string Background::Read(const std::string& name) const {
  std::ifstream in(dir_ / name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quavel::test
