// The virtual X server of the window tests; see virtual_display.h.
#include "tests/support/virtual_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace quavel::test {

namespace {
std::atomic<int> displaysMade{0};
}  // namespace

bool WaitFor(const std::function<bool()>& done, int guardSeconds) {
  for (int i = 0; i < guardSeconds * 10; ++i) {
    if (done()) return true;
    usleep(100'000);
  }
  return false;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool VirtualDisplayToolsPresent() {
  return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xdotool");
}

VirtualDisplay::VirtualDisplay(const std::string& screen) {
  // A display number of its own per process and per display made in it,
  // and one no other server on the machine holds.
  const auto taken = [](int n) {
    return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock");
  };
  number_ = 150 + static_cast<int>((getpid() * 7 + displaysMade++ * 997) % 3000);
  while (taken(number_)) number_ = 150 + (number_ - 150 + 1) % 3000;
  pid_ = fork();
  if (pid_ == 0) {
    std::string display = ":";  // appended, not joined: GCC 12 warns falsely on ":" + string
    display += std::to_string(number_);
    if (!freopen("/dev/null", "w", stderr)) _exit(126);
    execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ready once its socket is there, while the server is still our own
  // (one that exited, say for a number taken meanwhile, is not).
  bool exited = false;
  WaitFor(
      [&] {
        exited = waitpid(pid_, nullptr, WNOHANG) == pid_;
        return exited || std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number_));
      },
      20);
  if (exited) pid_ = -1;
  ready_ = !exited && std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number_));
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace quavel::test
