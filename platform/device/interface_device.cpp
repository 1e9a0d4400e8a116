// The simulated interface behind the three port registers (register table in
// interface_device.h, masks in platform/interface_registers.h). Time moves only by
// register accesses (kAccessQuantum each) and by the front end's AdvanceTo.
#include "platform/device/interface_device.h"

#include <algorithm>
#include <cstdint>

#include "platform/interface_registers.h"

namespace quavel {
namespace {

using namespace iface;

constexpr std::int64_t kQuantumNs = kAccessQuantum.Nanoseconds();
constexpr std::int64_t kPeriodNs = kClockPeriod.Nanoseconds();
constexpr std::int64_t kHalfPeriodNs = kPeriodNs / 2;
static_assert(kQuantumNs > 0 && kQuantumNs < kHalfPeriodNs, "an access must be shorter than a clock half");
// With a pacer, a clock wait moves time at most one clock half per step.
constexpr std::int64_t kPacedStepAccesses = kHalfPeriodNs / kQuantumNs;

// Clock phase arithmetic in units of 10^-6 ns: one period is kPeriodUnits.
constexpr std::int64_t kUnitsPerNs = 1'000'000;
constexpr std::int64_t kPeriodUnits = kPeriodNs * kUnitsPerNs;
static_assert(kPeriodUnits / kUnitsPerNs == kPeriodNs, "the phase product must fit 64 bits");
static_assert((kPeriodUnits - 1) < INT64_MAX / (kUnitsPerNs + kClockPpmLimit), "the phase product must fit 64 bits");

// units / rate rounded up; the uncalibrated clock's rate divides as a
// constant (a multiplication), which every poll of a half period needs.
std::int64_t UnitsToNs(std::int64_t units, std::int64_t rate) {
  if (rate == kUnitsPerNs) return (units + kUnitsPerNs - 1) / kUnitsPerNs;
  return (units + rate - 1) / rate;
}

}  // namespace

InterfaceClock::InterfaceClock(int ppm)
    : ppm_(std::clamp(ppm, -kClockPpmLimit, kClockPpmLimit)), rate_(kUnitsPerNs + ppm_) {}

std::int64_t InterfaceClock::PhaseUnits(DeviceTime t) const {
  // (t * rate) mod P == ((t mod P) * rate) mod P, and (t mod P) * rate fits.
  const std::int64_t reduced = ((t.Nanoseconds() % kPeriodUnits) + kPeriodUnits) % kPeriodUnits;
  return (reduced * rate_) % kPeriodUnits;
}

bool InterfaceClock::HighAt(DeviceTime t) const { return PhaseUnits(t) < kPeriodUnits / 2; }

void InterfaceClock::SetLevel(Level& level, std::int64_t atNs, std::int64_t phase) const {
  level.atNs = atNs;
  level.phaseUnits = phase;
  level.high = phase < kPeriodUnits / 2;
  level.nsToChange = UnitsToNs((level.high ? kPeriodUnits / 2 : kPeriodUnits) - phase, rate_);
}

InterfaceClock::Level InterfaceClock::LevelAt(DeviceTime t) const {
  Level level;
  SetLevel(level, t.Nanoseconds(), PhaseUnits(t));
  return level;
}

void InterfaceClock::MoveLevel(Level& level, DeviceTime t) const {
  const std::int64_t sinceNs = t.Nanoseconds() - level.atNs;
  if (sinceNs < 0 || sinceNs > kPeriodNs) {
    SetLevel(level, t.Nanoseconds(), PhaseUnits(t));
    return;
  }
  // The phase moves on by `rate` units a nanosecond: the sum stays under 2.002
  // periods, so two subtractions at most bring it back into one.
  std::int64_t phase = level.phaseUnits + sinceNs * rate_;
  if (phase >= kPeriodUnits) phase -= kPeriodUnits;
  if (phase >= kPeriodUnits) phase -= kPeriodUnits;
  SetLevel(level, t.Nanoseconds(), phase);
}

std::int64_t InterfaceClock::NsUntilLevel(DeviceTime t, bool high) const {
  const Level level = LevelAt(t);
  return level.high == high ? 0 : level.nsToChange;
}

std::int64_t InterfaceClock::PeriodNs() const { return (kPeriodUnits + rate_ / 2) / rate_; }

InterfaceDevice::InterfaceDevice(std::unique_ptr<ConverterSource> input, std::unique_ptr<ToneSink> output)
    : input_(std::move(input)), output_(std::move(output)) {}

InterfaceDevice::~InterfaceDevice() {
  try {
    Finish();
  } catch (...) {
    // A failing output cannot be reported from here; Finish() called
    // explicitly reports it.
  }
}

bool InterfaceDevice::ClockHigh(DeviceTime t) {
  const std::int64_t sinceNs = t.Nanoseconds() - level_.atNs;
  if (sinceNs < 0 || sinceNs >= level_.nsToChange) clock_.MoveLevel(level_, t);
  return level_.high;
}

inline void InterfaceDevice::Step() {
  if (pacer_) {
    PacedStep();
    return;
  }
  now_ = now_ + kAccessQuantum;
  ++accesses_;
}

void InterfaceDevice::PacedStep() {
  const DeviceTime next = now_ + kAccessQuantum;
  now_ = std::max(next, pacer_->Allow(next));
  ++accesses_;
}

// The value register `offset` shows at time t, without any effect.
static PortValue RegisterValue(int offset, std::uint8_t data, std::uint8_t control, std::uint8_t latched,
                               bool clockHigh) {
  switch (offset) {
    case kDataOffset: return data;
    case kStatusOffset: {
      const std::uint8_t nibble = (control & kControlLowNibble) ? static_cast<std::uint8_t>((latched & 0x0F) << 4)
                                                                : static_cast<std::uint8_t>(latched & 0xF0);
      return static_cast<PortValue>(nibble | (clockHigh ? kStatusClock : 0));
    }
    case kControlOffset: return control;
    default: return 0xFF;
  }
}

PortValue InterfaceDevice::Read(int offset) {
  const PortValue value = RegisterValue(offset, data_, control_, latched_, ClockHigh(now_));
  Step();
  return value;
}

void InterfaceDevice::Write(int offset, PortValue value) {
  if (offset == kDataOffset) {
    output_->ToneAt(now_, value);
    data_ = value;
    if (value == kNoTone) stopUntilSilence_ = false;
  } else if (offset == kControlOffset) {
    const bool strobeFalls = (control_ & kControlStrobe) != 0 && (value & kControlStrobe) == 0;
    if (strobeFalls) {
      latched_ = input_->ValueAt(now_);
      if (syncWatch_) syncWatch_->Take(now_, latched_);
    }
    control_ = value;
  }
  Step();
}

std::optional<PortValue> InterfaceDevice::PollUntil(int offset, PortValue mask, PortValue want) {
  if ((want & ~mask) != 0) return std::nullopt;  // bits outside the mask can never equal `want`
  for (;;) {
    if (stopRequested_ || stopUntilSilence_ || (pacer_ && pacer_->Stopped())) return std::nullopt;
    const PortValue value = RegisterValue(offset, data_, control_, latched_, ClockHigh(now_));
    if ((value & mask) == want) {
      Step();
      return value;
    }
    // Only the clock bit changes while nothing is written; any other
    // mismatching bit stays so for ever.
    const bool onlyClockDiffers = offset == kStatusOffset && ((value ^ want) & mask) == kStatusClock;
    if (!onlyClockDiffers) return std::nullopt;
    // The clock reads the other level now: accesses, each one quantum later,
    // until the first at or past its change.
    const std::int64_t untilNs = level_.atNs + level_.nsToChange - now_.Nanoseconds();
    std::int64_t accesses = (untilNs + kQuantumNs - 1) / kQuantumNs;
    if (pacer_) accesses = std::min(accesses, kPacedStepAccesses);
    const DeviceTime wanted = now_ + DeviceTime{accesses * kQuantumNs};
    accesses_ += static_cast<std::uint64_t>(accesses);
    if (!pacer_) {
      // The access there is the first to read the other level, which holds
      // for half a period: it ends the wait.
      now_ = wanted;
      Step();
      return static_cast<PortValue>(value ^ kStatusClock);
    }
    now_ = std::max(wanted, pacer_->Allow(wanted));
    output_->AdvanceTo(now_);
  }
}

void InterfaceDevice::AdvanceTo(DeviceTime t) {
  if (t <= now_) return;
  now_ = t;
  output_->AdvanceTo(now_);
}

bool InterfaceDevice::InputEnded() const { return input_->Ended(now_); }

void InterfaceDevice::Finish() {
  if (finished_) return;
  finished_ = true;
  output_->Finish(now_);
}

}  // namespace quavel
