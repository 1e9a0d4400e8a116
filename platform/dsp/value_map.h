// Stage 4 of the converter: a frequency to a converter value,
// clamp(round(65 + 0.225 (f - 1500 Hz)), 0, 255).
#pragma once

#include <algorithm>
#include <cstdint>

namespace quavel {

// Converter value of a steady frequency in Hz (no silence rule).
inline std::uint8_t ConverterValueForFrequency(double frequencyHz) {
  const double value = std::clamp(65.0 + 0.225 * (frequencyHz - 1500.0), 0.0, 255.0);
  return static_cast<std::uint8_t>(value + 0.5);  // rounds halves up, as round() does for values >= 0
}

}  // namespace quavel
