/*
 * Packs a call sign into checksummed 6-bit symbols and unpacks it again; FskIdCarries guards the
 * packing, while FskIdCall takes symbols without the start and masks each to six bits.
 */
#include "colour/fsk_id.h"

#include <cctype>

namespace quavel::colour {

bool FskIdCarries(std::string_view call) {
  if (call.empty() || call.size() > kFskLongestCall) return false;
  for (char c : call) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    if (u < 0x21 || u > 0x5F) return false;
  }
  return true;
}

std::vector<std::uint8_t> FskIdSymbols(std::string_view call) {
  if (!FskIdCarries(call)) return {};
  std::vector<std::uint8_t> symbols{kFskStart};
  // For "AB" the symbols are 0x21 and 0x22, whose XOR is 0x03, so the result is 0x2A, 0x21, 0x22,
  // 0x01, 0x03.
  std::uint8_t check = 0;
  for (char c : call) {
    const auto symbol = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)) - 0x20);
    symbols.push_back(symbol);
    check ^= symbol;
  }
  symbols.push_back(kFskEnd);
  symbols.push_back(check & 0x3F);
  return symbols;
}

std::optional<std::string> FskIdCall(const std::vector<std::uint8_t>& symbolsAfterStart) {
  std::string call;
  std::uint8_t check = 0;
  for (std::size_t i = 0; i < symbolsAfterStart.size(); ++i) {
    const std::uint8_t symbol = symbolsAfterStart[i] & 0x3F;
    if (symbol == kFskEnd) {
      // The checksum must follow the end symbol; symbols after it are ignored.
      if (call.empty() || i + 1 >= symbolsAfterStart.size()) return std::nullopt;
      if ((symbolsAfterStart[i + 1] & 0x3F) != check) return std::nullopt;
      return call;
    }
    if (call.size() == kFskLongestCall) return std::nullopt;
    call.push_back(static_cast<char>(symbol + 0x20));
    check ^= symbol;
  }
  return std::nullopt;
}

}  // namespace quavel::colour
