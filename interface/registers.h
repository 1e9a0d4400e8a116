// The interface's register protocol as the shell uses it, unclocked (the
// engine has its own clocked primitives); registers, bits and control bytes
// in platform/interface_registers.h.
#pragma once

#include <cstdint>

#include "platform/interface_registers.h"
#include "platform/ports.h"

namespace quavel {

// Bit 3 of a status byte: 0 or 1.
constexpr int ClockBit(std::uint8_t status) { return (status & iface::kStatusClock) >> 3; }

// data <- FFh, data <- 0, then eight times control <- 0Dh, control <- 0Fh.
void PrepareToneGenerator(Ports& ports, std::uint16_t base);
// data <- code.
void WriteTone(Ports& ports, std::uint16_t base, std::uint8_t code);
// One conversion back to back, without clock: strobe (0Eh, 0Fh), first read,
// control 0Bh, second read, control 0Fh; value = (second AND F0h) + first / 16.
std::uint8_t ReadConverterDirect(Ports& ports, std::uint16_t base);

}  // namespace quavel
