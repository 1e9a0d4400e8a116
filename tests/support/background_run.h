// A program started in the background in a fresh directory and its own
// process group, for the ways out that are not a normal exit; standard
// output is kept.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quavel::test {

class Background {
 public:
  // Runs `binary` with `arguments` and nothing but `environment` (and
  // QUAVEL_KEYS naming a script of `keys`); killed after 300 s.
  Background(const std::map<std::string, std::string>& environment, const std::string& keys,
             std::string binary = QUAVEL_BINARY, std::vector<std::string> arguments = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Sends `sig` to the program's whole process group (as a terminal does).
  void Signal(int sig);
  // Waits for the program to end; its wait status.
  int Wait();
  std::string Output() const { return Read("out.txt"); }
  std::string Errors() const { return Read("err.txt"); }
  pid_t Pid() const { return pid_; }
  // A file the program wrote in its directory ("" when there is none).
  std::string Read(const std::string& name) const;

 private:
  TempDir dir_{TempDir::Enter::No, "ptt"};
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace quavel::test
