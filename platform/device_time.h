// Time of the simulated interface device: one 64-bit count of nanoseconds,
// kept inside the type so that clock periods, samples and the host's wall
// time cannot be mixed into it by accident. Only register accesses (and the
// front end's idle moves) advance it.
#pragma once

#include <compare>
#include <cstdint>

namespace quavel {

class DeviceTime {
 public:
  constexpr DeviceTime() = default;
  constexpr explicit DeviceTime(std::int64_t ns) : ns_(ns) {}
  static constexpr DeviceTime Microseconds(std::int64_t us) { return DeviceTime(us * 1'000); }
  static constexpr DeviceTime Milliseconds(std::int64_t ms) { return DeviceTime(ms * 1'000'000); }
  static constexpr DeviceTime Seconds(double s) { return DeviceTime(static_cast<std::int64_t>(s * 1e9)); }

  constexpr std::int64_t Nanoseconds() const { return ns_; }
  constexpr double Seconds() const { return static_cast<double>(ns_) * 1e-9; }

  constexpr auto operator<=>(const DeviceTime&) const = default;
  constexpr DeviceTime operator+(DeviceTime d) const { return DeviceTime(ns_ + d.ns_); }
  constexpr DeviceTime operator-(DeviceTime d) const { return DeviceTime(ns_ - d.ns_); }
  constexpr DeviceTime& operator+=(DeviceTime d) {
    ns_ += d.ns_;
    return *this;
  }

 private:
  std::int64_t ns_ = 0;
};

// Each register access advances the device's time by this quantum.
inline constexpr DeviceTime kAccessQuantum = DeviceTime::Microseconds(2);
// The interface clock on status bit 3: high in the first half of each period.
inline constexpr DeviceTime kClockPeriod = DeviceTime::Microseconds(512);

// The sample index of an audio stream of `rate` Hz at time t (floor), in
// exact integer arithmetic, so positions never drift.
constexpr std::int64_t SampleIndexAt(DeviceTime t, int rate) {
  const std::int64_t ns = t.Nanoseconds();
  return ns >= 0 ? (ns * rate) / 1'000'000'000 : -(((-ns) * rate + 999'999'999) / 1'000'000'000);
}

}  // namespace quavel
