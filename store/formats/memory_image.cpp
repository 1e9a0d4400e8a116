// MemoryImageFile: the one stored format for a bank.
//
//   offset 0  tag FDh            offset 3  offset in the bank, word
//   offset 1  bank number, word  offset 5  data length, word (65,535 written)
//   offset 7  the data bytes; words little-endian
#include "store/formats/memory_image.h"

#include <algorithm>

#include "platform/file_error.h"
#include "platform/files.h"

namespace quavel {

namespace {

constexpr std::uint8_t kMemoryImageTag = 0xFD;

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

}  // namespace

std::vector<std::uint8_t> MemoryImageBytes(const Banks& banks, Segment segment) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kMemoryImageSize);
  bytes.push_back(kMemoryImageTag);
  PutWord(bytes, segment);
  PutWord(bytes, 0);
  PutWord(bytes, static_cast<std::uint16_t>(kMemoryImageData));
  const BankBytes& bank = banks[segment];
  bytes.insert(bytes.end(), bank.begin(), bank.begin() + kMemoryImageData);
  return bytes;
}

void SaveBankFile(Banks& banks, const std::string& name, Segment segment) {
  files::WriteFileAtomic(name, MemoryImageBytes(banks, segment));
}

void LoadBankFile(Banks& banks, const std::string& name, Segment segment) {
  const std::vector<std::uint8_t> bytes = files::ReadFile(name, kMemoryImageSize);
  if (bytes.size() < kMemoryImageHeader) throw FileError("Cannot read " + name + " (too short)");
  const std::size_t length = bytes[5] | (static_cast<std::size_t>(bytes[6]) << 8);
  const std::size_t present = std::min(length, bytes.size() - kMemoryImageHeader);
  BankBytes& bank = banks[segment];
  std::copy_n(bytes.begin() + kMemoryImageHeader, present, bank.begin());
  if (present < length) throw FileError("Cannot read " + name + " (too short)");
}

}  // namespace quavel
