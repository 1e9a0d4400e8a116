// Keying for the real interface on a parallel port: a PortDevice in front of
// the real port that passes every access through and keys the transmitter
// from its data writes, as the tone generator's keying does (ptt_keying.h).
// The real tone generator plays at once, so the times are the wall clock's;
// a time-out writes FFh to the real port and ends the waits until the
// program writes FFh itself.
#pragma once

#include <memory>
#include <string>

#include "platform/ports.h"
#include "platform/radio/ptt_keying.h"

namespace quavel {

class KeyedPort final : public PortDevice {
 public:
  KeyedPort(PortDevice& port, KeyerLink& keyer, const PttSettings& settings, std::string what, KeyingHooks hooks,
            WallClock& wall);
  PortValue Read(int offset) override;
  void Write(int offset, PortValue value) override;
  std::optional<PortValue> PollUntil(int offset, PortValue mask, PortValue want) override;
  void Settle() override { port_.Settle(); }
  // Releases the transmitter (at the end of the run).
  void Finish();
  const std::vector<KeyingSpan>& Spans() const { return sink_->Spans(); }
  bool Failed() const { return sink_->Failed(); }

 private:
  DeviceTime Now();
  PortDevice& port_;
  WallClock& wall_;
  WallTime start_{};
  bool hold_ = false;  // timed out: waits give up until FFh
  std::unique_ptr<KeyingSink> sink_;
};

}  // namespace quavel
