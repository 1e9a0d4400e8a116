// A scripted interface for engine tests, independent of the real device
// model. Its time is a count of register accesses ("ticks"); the clock on
// status bit 3 has a period of `ticksPerPeriod` ticks, high in the first half.
// The converter value of each clock period comes from a script (a list, or a
// function of the period index); a strobe (control 0Eh) latches the value of
// the period it falls in. Every data and control write is recorded with the
// period it fell in.
//
//   offset 0 data     write   recorded (code, period, clock half)
//   offset 1 status   read    bit 3 clock; bits 7..4 the latched nibble chosen
//                              by control bit 2 (set: low, clear: high)
//   offset 2 control  write   0Eh strobe; 0Bh high nibble; 0Fh low nibble
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ports.h"

namespace quavel::test {

class ScriptedDevice : public PortDevice {
 public:
  struct WriteRecord {
    std::uint8_t value;
    std::int64_t period;  // clock period index the write fell in
    bool clockHigh;       // in the high (first) half of that period
  };

  // ticksPerPeriod: even, at least 4.
  explicit ScriptedDevice(int ticksPerPeriod = 16);

  PortValue Read(int offset) override;
  void Write(int offset, PortValue value) override;
  // Jumps time to the first access whose status read matches (no loop), and
  // gives up (nullopt) once `stopAtPeriod` has been reached.
  std::optional<PortValue> PollUntil(int offset, PortValue mask, PortValue want) override;
  void Settle() override { ++settles; }

  // Converter script: the value of period i is values[i], or `after` beyond
  // the list. A function, when set, is used instead.
  void SetValues(std::vector<std::uint8_t> values, std::uint8_t after);
  void SetValueFunction(std::function<std::uint8_t(std::int64_t period)> f);
  std::uint8_t ValueOfPeriod(std::int64_t period) const;

  // Time.
  std::int64_t Ticks() const { return ticks_; }
  std::int64_t Period() const { return ticks_ / ticksPerPeriod_; }  // periods elapsed
  bool ClockHigh() const { return (ticks_ % ticksPerPeriod_) < ticksPerPeriod_ / 2; }
  int TicksPerPeriod() const { return ticksPerPeriod_; }
  // Moves time to tick `t` without an access (t not earlier than now).
  void SkipTo(std::int64_t t) {
    if (t > ticks_) ticks_ = t;
  }

  // From this period on every wait gives up (a stopped clock).
  std::optional<std::int64_t> stopAtPeriod;

  std::vector<WriteRecord> dataWrites;
  std::vector<WriteRecord> controlWrites;
  std::int64_t statusReads = 0;
  std::int64_t polls = 0;
  std::int64_t settles = 0;
  // Period index of each strobe, in order.
  std::vector<std::int64_t> strobePeriods;

 private:
  bool ClockHighAt(std::int64_t t) const { return (t % ticksPerPeriod_) < ticksPerPeriod_ / 2; }
  PortValue StatusAt(std::int64_t t) const;

  int ticksPerPeriod_;
  std::int64_t ticks_ = 0;
  std::uint8_t control_ = 0x0F;
  std::uint8_t latched_ = 0;
  std::vector<std::uint8_t> values_;
  std::uint8_t after_ = 0;
  std::function<std::uint8_t(std::int64_t)> function_;
};

}  // namespace quavel::test
