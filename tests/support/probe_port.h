// A scripted parallel-port device for tests: the status register answers from
// a function of the status read's index, and every access is logged in order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ports.h"

namespace quavel::test {

struct PortAccess {
  enum class Kind : std::uint8_t { Read, Write } kind;
  int offset;       // 0 data, 1 status, 2 control
  PortValue value;  // the value read or written
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class ScriptedStatusPort : public PortDevice {
 public:
  // `status(n)` is the value of the n-th status read, counting from 0.
  explicit ScriptedStatusPort(std::function<PortValue(std::uint64_t)> status) : status_(std::move(status)) {}
  // Status reads answer `values` in turn, then the last one for ever.
  static ScriptedStatusPort Sequence(std::vector<PortValue> values);

  PortValue Read(int offset) override;
  void Write(int offset, PortValue value) override;

  std::uint64_t StatusReads() const { return statusReads_; }
  std::vector<PortAccess> log;

 private:
  std::function<PortValue(std::uint64_t)> status_;
  std::uint64_t statusReads_ = 0;
};

// Status functions for the clock on bit 3 (other bits 0).
// A square wave with `halfPeriodReads` reads high, then as many low.
std::function<PortValue(std::uint64_t)> ClockSquareWave(std::uint64_t halfPeriodReads);
// Bit 3 fixed at `level` (0 or 1).
std::function<PortValue(std::uint64_t)> ClockStuck(int level);

}  // namespace quavel::test
