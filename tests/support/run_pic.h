// Runs the built quavel-pic in the current directory and captures its exit
// status and output (kept in a folder of their own, so the working directory
// shows only what the tool wrote).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quavel::test {

struct PicRun {
  int status = -1;  // -1 when it did not exit normally
  std::string out, err;
};

// The tool sees this process's environment with XDG_CONFIG_HOME pointing at
// a folder of no settings (kNoSettingsFolder: a developer's own settings file
// stays out), then `environment` set over it.
PicRun RunPic(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {});

}  // namespace quavel::test
