// The one stored format for a bank: a 7-byte header (FDh, bank number, offset
// 0, length 65,535, words little-endian) and 65,535 bytes of the bank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/banks.h"

namespace quavel {

inline constexpr std::size_t kMemoryImageHeader = 7;
inline constexpr std::size_t kMemoryImageData = 65535;
inline constexpr std::size_t kMemoryImageSize = kMemoryImageHeader + kMemoryImageData;

// The bytes of the file SaveBankFile writes for `segment`: the header (FDh,
// the bank number, offset 0, length 65,535) and bank offsets 0..65,534.
std::vector<std::uint8_t> MemoryImageBytes(const Banks& banks, Segment segment);
// Creates or replaces `name` with bank offsets 0..65,534 of `segment`. The file
// is written beside the old one and renamed into place, so a failure leaves the
// old file whole. Throws FileError.
void SaveBankFile(Banks& banks, const std::string& name, Segment segment);
// Copies the data bytes named by the file's length field into the bank from
// offset 0; the header's tag, bank and offset are ignored. A short file throws
// FileError after copying what it held.
void LoadBankFile(Banks& banks, const std::string& name, Segment segment);

}  // namespace quavel
