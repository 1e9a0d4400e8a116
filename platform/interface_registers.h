// The interface on a parallel port: its registers, their bits and the bytes
// the program writes to them. The engine, the shell's screens and the
// simulated device all take them from here.
//
//   offset  register  direction       bits used
//   0       data      out (read back) tone code, FFh = no tone
//   1       status    in              7..4 converter nibble, 3 interface clock
//   2       control   out             2 nibble select (1 low, 0 high),
//                                     1 preparation pulse (active low),
//                                     0 conversion strobe (active low: 1 -> 0 latches)
//
// Control bytes written: 0Fh idle (low nibble selected, strobe and pulse
// high), 0Bh high nibble, 0Eh strobe, 0Dh preparation pulse.
#pragma once

#include <cstdint>

namespace quavel::iface {

inline constexpr int kDataOffset = 0;
inline constexpr int kStatusOffset = 1;
inline constexpr int kControlOffset = 2;

inline constexpr std::uint8_t kStatusNibbleMask = 0xF0;
inline constexpr std::uint8_t kStatusClock = 0x08;

inline constexpr std::uint8_t kControlStrobe = 0x01;     // active low
inline constexpr std::uint8_t kControlPrepare = 0x02;    // active low, no effect
inline constexpr std::uint8_t kControlLowNibble = 0x04;  // set: low nibble on status 7..4

inline constexpr std::uint8_t kControlIdleByte = 0x0F;
inline constexpr std::uint8_t kControlHighNibbleByte = kControlIdleByte & ~kControlLowNibble;  // 0Bh
inline constexpr std::uint8_t kControlStrobeByte = kControlIdleByte & ~kControlStrobe;         // 0Eh
inline constexpr std::uint8_t kControlPrepareByte = kControlIdleByte & ~kControlPrepare;       // 0Dh

// The data byte that silences the tone generator.
inline constexpr std::uint8_t kNoTone = 0xFF;

}  // namespace quavel::iface
