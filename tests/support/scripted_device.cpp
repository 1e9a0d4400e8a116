// The scripted interface of the engine tests: time counted in accesses.
#include "tests/support/scripted_device.h"

#include <stdexcept>
#include <utility>

namespace quavel::test {

ScriptedDevice::ScriptedDevice(int ticksPerPeriod) : ticksPerPeriod_(ticksPerPeriod) {
  if (ticksPerPeriod < 4 || ticksPerPeriod % 2 != 0)
    throw std::invalid_argument("ticksPerPeriod must be even and at least 4");
}

void ScriptedDevice::SetValues(std::vector<std::uint8_t> values, std::uint8_t after) {
  values_ = std::move(values);
  after_ = after;
  function_ = nullptr;
}

void ScriptedDevice::SetValueFunction(std::function<std::uint8_t(std::int64_t)> f) { function_ = std::move(f); }

std::uint8_t ScriptedDevice::ValueOfPeriod(std::int64_t period) const {
  if (function_) return function_(period);
  if (period >= 0 && period < static_cast<std::int64_t>(values_.size()))
    return values_[static_cast<std::size_t>(period)];
  return after_;
}

PortValue ScriptedDevice::StatusAt(std::int64_t t) const {
  const bool highNibble = (control_ & 0x04) == 0;
  const std::uint8_t nibble = highNibble ? (latched_ & 0xF0) : static_cast<std::uint8_t>((latched_ & 0x0F) << 4);
  // Bits 2..0 read as set, like unused status lines of a parallel port.
  return static_cast<PortValue>(nibble | (ClockHighAt(t) ? 0x08 : 0x00) | 0x07);
}

PortValue ScriptedDevice::Read(int offset) {
  const std::int64_t t = ticks_++;
  if (offset != 1) return 0xFF;
  ++statusReads;
  return StatusAt(t);
}

void ScriptedDevice::Write(int offset, PortValue value) {
  const std::int64_t t = ticks_++;
  const WriteRecord w{value, t / ticksPerPeriod_, ClockHighAt(t)};
  if (offset == 0) {
    dataWrites.push_back(w);
  } else if (offset == 2) {
    controlWrites.push_back(w);
    if ((value & 0x01) == 0) {
      latched_ = ValueOfPeriod(t / ticksPerPeriod_);
      strobePeriods.push_back(t / ticksPerPeriod_);
    }
    control_ = value;
  }
}

std::optional<PortValue> ScriptedDevice::PollUntil(int offset, PortValue mask, PortValue want) {
  ++polls;
  if (offset != 1) {
    const PortValue v = Read(offset);
    if ((v & mask) == want) return v;
    return std::nullopt;
  }
  // Only the clock bit changes on its own; find the first tick from now on
  // whose status matches, within two periods.
  for (std::int64_t t = ticks_; t < ticks_ + 2 * ticksPerPeriod_; ++t) {
    if (stopAtPeriod && t / ticksPerPeriod_ >= *stopAtPeriod) return std::nullopt;
    if ((StatusAt(t) & mask) == want) {
      ticks_ = t;
      return Read(offset);
    }
  }
  return std::nullopt;
}

}  // namespace quavel::test
