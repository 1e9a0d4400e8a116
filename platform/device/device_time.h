// Time of the simulated interface device: one 64-bit count of nanoseconds.
// Only register accesses (and the front end's idle moves) advance it.
#pragma once

#include <compare>
#include <cstdint>

namespace quavel {

struct DeviceTime {
  std::int64_t ns = 0;
  constexpr auto operator<=>(const DeviceTime&) const = default;
  constexpr DeviceTime operator+(DeviceTime d) const { return {ns + d.ns}; }
  constexpr DeviceTime operator-(DeviceTime d) const { return {ns - d.ns}; }
  constexpr DeviceTime& operator+=(DeviceTime d) { ns += d.ns; return *this; }
  static constexpr DeviceTime Microseconds(std::int64_t us) { return {us * 1000}; }
  static constexpr DeviceTime Seconds(double s) { return {static_cast<std::int64_t>(s * 1e9)}; }
  constexpr double Seconds() const { return static_cast<double>(ns) * 1e-9; }
};

// Each register access advances the device's time by this quantum.
inline constexpr DeviceTime kAccessQuantum = DeviceTime::Microseconds(2);
// The interface clock on status bit 3: high in the first half of each period.
inline constexpr DeviceTime kClockPeriod = DeviceTime::Microseconds(512);

// The sample index of an audio stream of `rate` Hz at time t (floor), in
// exact integer arithmetic, so positions never drift.
constexpr std::int64_t SampleIndexAt(DeviceTime t, int rate) {
  return t.ns >= 0 ? (t.ns * rate) / 1'000'000'000 : -(((-t.ns) * rate + 999'999'999) / 1'000'000'000);
}

}  // namespace quavel
