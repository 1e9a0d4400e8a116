// The two grey maps against their closed forms.
#include "store/formats/grey_maps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/store/store_helpers.h"

namespace quavel {
namespace {

// s < 64: 0; 64..127: (s - 64) div 8; 128..255: 8 + (s - 128) div 16.
int FaxLevel(int s) { return s < 64 ? 0 : s < 128 ? (s - 64) / 8 : 8 + (s - 128) / 16; }
// s < 64: 0; else min(60, (s - 64) div 3).
int SstvLevel(int s) { return s < 64 ? 0 : std::min(60, (s - 64) / 3); }

// Each test starts with the table bank full of pattern bytes, not zeros, so an entry the builder
// leaves unwritten is likely to show.
struct GreyMaps : ::testing::Test {
  Banks banks;
  void SetUp() override { test::FillBank(banks, kTableBank, 21); }
  int Entry(int s) const { return banks[kTableBank][static_cast<std::size_t>(s)]; }
};

TEST_F(GreyMaps, FaxMapIsItsClosedFormAndTheListedEntries) {
  BuildFaxGreyMap(banks);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(Entry(s), FaxLevel(s)) << s;
  // Inputs on both sides of a step: 71 gives 7 / 8 = 0 and 72 gives 8 / 8 = 1; 127 gives 63 / 8 =
  // 7, and 128 starts the coarser half at 8.
  const std::vector<std::pair<int, int>> listed{{71, 0}, {72, 1}, {127, 7}, {128, 8}, {255, 15}};
  for (const auto& [s, level] : listed) EXPECT_EQ(Entry(s), level) << s;
}

TEST_F(GreyMaps, SstvMapIsItsClosedFormAndTheListedEntries) {
  BuildSstvGreyMap(banks);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(Entry(s), SstvLevel(s)) << s;
  // 243 gives 179 / 3 = 59 and 244 gives 180 / 3 = 60; 255 would give 63 but is capped at 60.
  const std::vector<std::pair<int, int>> listed{{66, 0}, {67, 1}, {243, 59}, {244, 60}, {255, 60}};
  for (const auto& [s, level] : listed) EXPECT_EQ(Entry(s), level) << s;
}

// Both maps share the first 256 bytes of the bank, so each build must overwrite the other's
// entries and leave the bytes from 256 on as SetUp filled them.
TEST_F(GreyMaps, RebuildingRestoresTheMapAndLeavesTheRestOfTheBank) {
  const BankBytes before = banks[kTableBank];
  BuildSstvGreyMap(banks);
  BuildFaxGreyMap(banks);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(Entry(s), FaxLevel(s)) << s;
  BuildFaxGreyMap(banks);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(Entry(s), FaxLevel(s)) << s;
  BuildSstvGreyMap(banks);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(Entry(s), SstvLevel(s)) << s;
  EXPECT_TRUE(std::equal(before.begin() + 256, before.end(), banks[kTableBank].begin() + 256));
}

}  // namespace
}  // namespace quavel
