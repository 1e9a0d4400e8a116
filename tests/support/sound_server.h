// A private PulseAudio server for a test, with one null sink ("RadioOut"):
// what is played into the sink is heard through its monitor source, "Monitor
// of RadioOut", as from a receiver program's virtual cable.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quavel::test {

class SoundServer {
 public:
  SoundServer();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;
  bool Ready() const { return ready_; }
  std::string Socket() const { return (dir_ / "native").string(); }
  // The value of PULSE_SERVER for its clients.
  std::string Server() const { return "unix:" + Socket(); }

 private:
  TempDir dir_{TempDir::Enter::No, "pulse"};
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace quavel::test
