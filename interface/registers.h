// The interface's register protocol as the shell uses it (the engine has its
// own clocked primitives):
//
//   base+0  data     write  tone code; FFh no tone
//   base+1  status   read   bit 3 clock; bits 7..4 one converter nibble
//   base+2  control  write  0Fh idle (low nibble), 0Bh high nibble,
//                           0Eh strobe, 0Dh preparation pulse
#pragma once

#include <cstdint>

#include "platform/ports.h"

namespace quavel {

// Bit 3 of a status byte: 0 or 1.
constexpr int ClockBit(std::uint8_t status) { return (status & 0x08) >> 3; }

// data <- FFh, data <- 0, then eight times control <- 0Dh, control <- 0Fh.
void PrepareToneGenerator(Ports& ports, std::uint16_t base);
// data <- code.
void WriteTone(Ports& ports, std::uint16_t base, std::uint8_t code);
// One conversion back to back, without clock: strobe (0Eh, 0Fh), first read,
// control 0Bh, second read, control 0Fh; value = (second AND F0h) + first / 16.
std::uint8_t ReadConverterDirect(Ports& ports, std::uint16_t base);

}  // namespace quavel
