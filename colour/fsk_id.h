// The FSK ID a sender may append to a picture: its call sign in 6-bit
// symbols, least significant bit first, 22 ms a bit, 1900 Hz a one and
// 2100 Hz a zero. Symbols: 0x2A to start, each character minus 0x20, 0x01 to
// end, then the XOR of the character symbols. Before it 1500 Hz 300 ms,
// 2100 Hz 100 ms and 1900 Hz 22 ms; after it 1900 Hz 100 ms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel::colour {

inline constexpr double kFskOneHz = 1900, kFskZeroHz = 2100;
inline constexpr double kFskBitMs = 22;
inline constexpr int kFskSymbolBits = 6;
inline constexpr std::uint8_t kFskStart = 0x2A, kFskEnd = 0x01;
inline constexpr std::size_t kFskLongestCall = 10;

// True for a call sign FSK ID can carry: 1..10 characters, each of
// 0x21..0x5F once upper-cased (letters, digits, '/', '-', ...).
bool FskIdCarries(std::string_view call);

// The symbols sent for `call` (upper-cased), start to checksum; empty for a
// call FskIdCarries refuses.
std::vector<std::uint8_t> FskIdSymbols(std::string_view call);

// The call of a run of symbols heard after a start symbol: characters up to
// the end symbol, then the checksum; nullopt where the end symbol is missing,
// the checksum differs, or the call is empty or longer than 10.
std::optional<std::string> FskIdCall(const std::vector<std::uint8_t>& symbolsAfterStart);

}  // namespace quavel::colour
