// Helpers of the store tests: files made and read with the plain C++ file
// API (not the program's file layer), and a byte pattern generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/banks.h"

namespace quavel::test {

using Bytes = std::vector<std::uint8_t>;

inline void PutBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes GetBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every name in the current directory, hidden ones included.
inline std::set<std::string> AllNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// A reproducible byte sequence (xorshift), different for each seed.
inline Bytes Pattern(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

inline void FillBank(Banks& banks, Segment segment, std::uint32_t seed) {
  const Bytes bytes = Pattern(65536, seed);
  std::copy(bytes.begin(), bytes.end(), banks[segment].begin());
}

// A memory image file as the format describes it, built field by field.
inline Bytes ImageFile(std::uint8_t tag, std::uint16_t bank, std::uint16_t offset, std::uint16_t length,
                       const Bytes& data) {
  Bytes file{tag,
             static_cast<std::uint8_t>(bank & 0xFF),
             static_cast<std::uint8_t>(bank >> 8),
             static_cast<std::uint8_t>(offset & 0xFF),
             static_cast<std::uint8_t>(offset >> 8),
             static_cast<std::uint8_t>(length & 0xFF),
             static_cast<std::uint8_t>(length >> 8)};
  file.reserve(file.size() + data.size());  // also keeps GCC 12 from a false -Warray-bounds
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace quavel::test
