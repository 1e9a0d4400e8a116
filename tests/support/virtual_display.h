// A virtual X server (Xvfb) for the window's end-to-end tests, and the small
// tools those tests share: polling with a guard, shell commands (xdotool).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace quavel::test {

// Polls `done` every 100 ms; false when it has not come true within a
// generous guard (two minutes unless given), which stops a hung run, not a
// measure.
bool WaitFor(const std::function<bool()>& done, int guardSeconds = 120);

// The standard output of a shell command.
std::string Shell(const std::string& command);

// True when Xvfb and xdotool are installed.
bool VirtualDisplayToolsPresent();

class VirtualDisplay {
 public:
  // `screen` as Xvfb takes it: "WIDTHxHEIGHTxDEPTH".
  explicit VirtualDisplay(const std::string& screen = "1400x1100x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool Ready() const { return ready_; }
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on ":" + string.
  std::string Name() const {
    std::string name = ":";
    name += std::to_string(number_);
    return name;
  }

 private:
  int number_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace quavel::test
