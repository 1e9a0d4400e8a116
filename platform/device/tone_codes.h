// The tone generator's code-to-frequency rule: one monotone piecewise-linear
// map through the fixed points 29 -> 1100 Hz, 48 -> 1200 Hz, 64 -> 1300 Hz and
// 89 -> 1500 Hz, then 800/60 Hz per code upwards (89 + l is level l of 0..63,
// 149 is 2300 Hz); below 29 the 29..48 slope continues. Code 255 is silence.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/interface_registers.h"

namespace quavel {

// Frequency in Hz of tone code `code`, or nullopt for the silence code.
constexpr std::optional<double> ToneFrequencyHz(std::uint8_t code) {
  if (code == iface::kNoTone) return std::nullopt;
  const double c = code;
  if (code <= 48) return 1100.0 + (c - 29.0) * 100.0 / 19.0;
  if (code <= 64) return 1200.0 + (c - 48.0) * 100.0 / 16.0;
  if (code <= 89) return 1300.0 + (c - 64.0) * 200.0 / 25.0;
  return 1500.0 + (c - 89.0) * 800.0 / 60.0;
}

}  // namespace quavel
