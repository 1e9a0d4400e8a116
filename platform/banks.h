// The five 64 KiB memory banks of the program, named by their real-mode
// paragraph numbers. The numbers are written into every picture file, and the
// engine's memory cursor steps from one bank to the next by adding 1000h.
//
//   5000h  parameter block          8000h  grey map, station label
//   6000h  fax plane, lines 0..255  A000h  mode-13h display memory (SSTV frame)
//   7000h  fax plane, 256..479, spare area
#pragma once

#include <array>
#include <cstdint>

namespace quavel {

using BankBytes = std::array<std::uint8_t, 65536>;
using Segment = std::uint16_t;

inline constexpr Segment kParamBank = 0x5000;
inline constexpr Segment kFaxBankLow = 0x6000;
inline constexpr Segment kFaxBankHigh = 0x7000;
inline constexpr Segment kTableBank = 0x8000;
inline constexpr Segment kFrameBank = 0xA000;

// All banks start zeroed. Segment 9000h is not one of the program's banks;
// it (and any other segment) reaches a scratch bank, so a cursor that walks
// past 8000h can never touch memory outside the record.
struct Banks {
  std::array<BankBytes, 6> bytes{};  // 5000h, 6000h, 7000h, 8000h, scratch, A000h

  static constexpr std::size_t IndexOf(Segment segment) {
    switch (segment) {
      case kParamBank: return 0;
      case kFaxBankLow: return 1;
      case kFaxBankHigh: return 2;
      case kTableBank: return 3;
      case kFrameBank: return 5;
      default: return 4;
    }
  }
  BankBytes& operator[](Segment segment) { return bytes[IndexOf(segment)]; }
  const BankBytes& operator[](Segment segment) const { return bytes[IndexOf(segment)]; }
};

}  // namespace quavel
