// The two GreyMap contents, built in bank 8000h offsets 0..255 from their
// step tables: converter value to fax level 0..15 or SSTV level 0..60.
#include "store/formats/grey_maps.h"

#include <array>
#include <cstdint>

namespace quavel {

namespace {

struct GreyStep {
  std::uint8_t level;
  int count;  // map entries that get this level
};

// FaxGreySteps: written from offset 64 on; levels 1..7 are eight values wide,
// levels 8..15 sixteen. The counts add up to 192 (offsets 64..255).
constexpr std::array<GreyStep, 16> kFaxGreySteps{{
    {0, 8},
    {1, 8},
    {2, 8},
    {3, 8},
    {4, 8},
    {5, 8},
    {6, 8},
    {7, 8},
    {8, 16},
    {9, 16},
    {10, 16},
    {11, 16},
    {12, 16},
    {13, 16},
    {14, 16},
    {15, 16},
}};

constexpr int kStepsStart = 64;
constexpr int kSstvTopLevel = 60;
constexpr int kSstvValuesPerLevel = 3;

}  // namespace

void BuildFaxGreyMap(Banks& banks) {
  BankBytes& map = banks[kTableBank];
  for (int i = 0; i <= 64; ++i) map[i] = 0;
  for (int i = 65; i <= 255; ++i) map[i] = 15;
  int offset = kStepsStart;
  for (const GreyStep& step : kFaxGreySteps) {
    for (int k = 0; k < step.count && offset <= 255; ++k) map[offset++] = step.level;
  }
}

void BuildSstvGreyMap(Banks& banks) {
  BankBytes& map = banks[kTableBank];
  for (int i = 0; i <= 64; ++i) map[i] = 0;
  for (int i = 65; i <= 255; ++i) map[i] = kSstvTopLevel;
  int offset = kStepsStart;
  for (int level = 0; level <= kSstvTopLevel; ++level) {
    for (int k = 0; k < kSstvValuesPerLevel; ++k) map[offset++] = static_cast<std::uint8_t>(level);
  }
}

}  // namespace quavel
