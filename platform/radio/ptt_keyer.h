// The keyer: a small process of its own that owns the Hamlib connection and
// keys the transmitter on request. The program talks to it over a socket
// pair; when the program's end closes for any reason (a normal exit, a
// signal, SIGKILL, a crash) the keyer unkeys the rig and exits. It runs in
// a session of its own and ignores SIGINT, SIGTERM and SIGHUP, so a Ctrl-C,
// a closed terminal or a kill of the program's process group cannot take it
// down with the rig keyed.
//
// The lines they exchange are declared in keyer_protocol.h.
//
// The keyer's own time-out (the limit plus a second) stands behind the
// program's, for a program that hangs while keyed. When the keyer itself is
// gone (killed), the program opens the rig in its own process and unkeys it.
//
// A command the rig does not take (a rigctld restarted, a rig power-cycled)
// makes the keyer open the rig anew and try the command once more; a rig
// that could not be opened again is opened before the next key-down.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/radio/keyer_protocol.h"
#include "platform/radio/ptt_settings.h"
#include "platform/start_result.h"

namespace quavel {

struct KeyerNote {
  // Gone: the keyer has ended; the program has tried to unkey the rig itself
  // (the read-back NotKeyed when it did). Told: a line for the operator
  // (the keyer has opened the rig anew).
  enum class Kind : std::uint8_t { Keyed, Released, TimedOut, Failed, Gone, Told } kind = Kind::Failed;
  PttReadback readback = PttReadback::Unknown;
  std::string text;  // with Failed, Gone and Told: what happened
};

// The keyer as the tone generator's keying uses it (tests put a double here).
class KeyerLink {
 public:
  virtual ~KeyerLink() = default;
  virtual void Key() = 0;
  // Release after `afterMs` of wall time; 0: now.
  virtual void Release(std::int64_t afterMs) = 0;
  // Unkeys whatever state the rig is in (answered by a Released note).
  virtual void ForceOff() = 0;
  // The notes that have arrived; waits up to `waitMs` for the first one when
  // none has.
  virtual std::vector<KeyerNote> TakeNotes(int waitMs = 0) = 0;
};

class Keyer final : public KeyerLink {
 public:
  // Starts the keyer process, which opens the rig; the one line saying why
  // it cannot. `wallLimit`: the keyer's own time-out for a key-down. Call
  // it before the program starts threads (it forks).
  static StartResult<std::unique_ptr<Keyer>> Start(const RigSetup& rig, DeviceTime wallLimit);
  ~Keyer() override;
  Keyer(const Keyer&) = delete;
  Keyer& operator=(const Keyer&) = delete;

  void Key() override;
  void Release(std::int64_t afterMs) override;
  void ForceOff() override;
  std::vector<KeyerNote> TakeNotes(int waitMs = 0) override;
  pid_t Pid() const { return pid_; }

 private:
  Keyer(int fd, pid_t pid, RigSetup setup) : fd_(fd), pid_(pid), setup_(std::move(setup)) {}
  void Send(keyer::Request request, std::string_view argument = {});
  int fd_ = -1;
  pid_t pid_ = -1;
  RigSetup setup_;       // for the program's own unkey when the keyer is gone
  std::string pending_;  // a partial line received
  std::vector<KeyerNote> queued_;  // notes of the program's own unkeys
};

// The text of a readback for lines: "keyed", "not keyed", "cannot tell".
std::string Describe(PttReadback readback);

}  // namespace quavel
