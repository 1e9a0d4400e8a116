// Hamlib's dummy rig behind a real rigctld (`rigctld -m 1 -P RIG`, which
// then takes PTT commands; without `-P RIG` it refuses them), started on a
// free loopback port for one test and stopped with it. A test without
// rigctld is skipped, or fails under CI=true (tests/support/needed_tool.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quavel::test {

class RigctldServer {
 public:
  // Starts rigctld; null, with the reason in `whyNot`, when it cannot run.
  // `takesPtt` false: the dummy rig refuses every PTT command.
  static std::unique_ptr<RigctldServer> Start(std::string& whyNot, bool takesPtt = true);
  // For a test: `rig` started, or left null with the test skipped (failed
  // under CI=true when rigctld is missing, as QUAVEL_NEED_TOOL); the test
  // returns when it is null.
  static void StartForTest(std::unique_ptr<RigctldServer>& rig, bool takesPtt = true);
  ~RigctldServer();
  // Stops rigctld (a rig switched off): its clients' connections close.
  void Stop();
  // Stops rigctld if it runs and starts it anew on the same port (a rig
  // power-cycled). False when it did not come back.
  bool Restart();
  RigctldServer(const RigctldServer&) = delete;
  RigctldServer& operator=(const RigctldServer&) = delete;

  int Port() const { return port_; }
  // The QUAVEL_PTT value that reaches it.
  std::string PttSetting() const { return "rigctld:127.0.0.1:" + std::to_string(port_); }
  // The dummy rig's PTT as rigctld reports it; nullopt when it does not answer.
  std::optional<bool> Keyed() const;
  // Sets the dummy rig's PTT directly (a rig keyed by something else).
  bool SetKeyed(bool keyed) const;
  // Polls until the rig reads `keyed`, for up to `ms`; true when it did.
  bool WaitFor(bool keyed, int ms) const;

 private:
  RigctldServer(pid_t pid, int port, bool takesPtt) : pid_(pid), port_(port), takesPtt_(takesPtt) {}
  // Starts rigctld on `port`; true once it answers there.
  bool Spawn(const std::string& binary);
  // One command line to rigctld and its first reply line.
  std::optional<std::string> Ask(const std::string& command) const;
  pid_t pid_ = -1;
  int port_ = 0;
  bool takesPtt_ = true;
};

// A TCP forwarder on a free loopback port in front of `target`'s port that
// passes bytes both ways until Stall(), then passes none (and closes
// nothing): a rigctld that has frozen.
class StallingProxy {
 public:
  explicit StallingProxy(int targetPort);
  ~StallingProxy();
  StallingProxy(const StallingProxy&) = delete;
  StallingProxy& operator=(const StallingProxy&) = delete;

  bool Ready() const { return listener_ >= 0; }
  std::string PttSetting() const { return "rigctld:127.0.0.1:" + std::to_string(port_); }
  void Stall() { stalled_ = true; }

 private:
  void Serve();
  int targetPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace quavel::test
