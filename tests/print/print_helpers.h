// Helpers of the print tests: a reader of the printed stream written from
// its published layout (head, rows of one move and four raster lines, tail),
// and an environment guard for the printer variable.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quavel::test {

// One printed row group: four raster lines of 300 bytes.
using RasterGroup = std::array<std::vector<std::uint8_t>, 4>;

inline const std::string kStreamHead =
    "\x1b"
    "E"
    "\x1b"
    "*t300R"
    "\x1b"
    "*r0A";
inline const std::string kStreamTail =
    "\x1b"
    "*rB"
    "\x1b"
    "E";
inline const std::string kMoveDown =
    "\x1b"
    "*p+1y";
inline const std::string kRasterLine =
    "\x1b"
    "*b300W";

// The raster groups of a stream; a malformed stream fails the test and
// gives nullopt.
inline std::optional<std::vector<RasterGroup>> ReadStream(const std::vector<std::uint8_t>& bytes) {
  const std::string s(bytes.begin(), bytes.end());
  if (s.size() < kStreamHead.size() + kStreamTail.size() || s.compare(0, kStreamHead.size(), kStreamHead) != 0 ||
      s.compare(s.size() - kStreamTail.size(), kStreamTail.size(), kStreamTail) != 0) {
    ADD_FAILURE() << "stream head or tail wrong";
    return std::nullopt;
  }
  std::vector<RasterGroup> groups;
  std::size_t at = kStreamHead.size();
  const std::size_t end = s.size() - kStreamTail.size();
  while (at < end) {
    if (s.compare(at, kMoveDown.size(), kMoveDown) != 0) {
      ADD_FAILURE() << "no move down at " << at;
      return std::nullopt;
    }
    at += kMoveDown.size();
    RasterGroup group;
    for (auto& line : group) {
      if (at + kRasterLine.size() + 300 > end || s.compare(at, kRasterLine.size(), kRasterLine) != 0) {
        ADD_FAILURE() << "no raster line at " << at;
        return std::nullopt;
      }
      at += kRasterLine.size();
      line.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 300));
      at += 300;
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// The threshold matrix and the colour-to-level table as the print is
// described, for expectations derived in the tests.
inline constexpr int kMatrix[4][4] = {{11, 13, 6, 8}, {9, 15, 2, 4}, {5, 7, 12, 14}, {1, 3, 10, 16}};
inline constexpr int kLevelOfColour[16] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The four dot bits (block column 1 first) of block row r at colour k.
inline int BlockRowBits(int colour, int r) {
  int bits = 0;
  for (int c = 0; c < 4; ++c)
    if (kMatrix[r][c] > kLevelOfColour[colour]) bits |= 8 >> c;
  return bits;
}

}  // namespace quavel::test
