// Runs the built quavel-pic in the current directory and captures its exit
// status and output (kept in a folder of their own, so the working directory
// shows only what the tool wrote).
#pragma once

#include <string>
#include <vector>

namespace quavel::test {

struct PicRun {
  int status = -1;  // -1 when it did not exit normally
  std::string out, err;
};

PicRun RunPic(const std::vector<std::string>& args);

}  // namespace quavel::test
