// Checks of what a screen shows, shared by the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_rig.h"

namespace quavel::test {

// True when no text row holds anything.
inline bool Blank(const std::vector<std::string>& rows) {
  for (const std::string& row : rows)
    if (!row.empty()) return false;
  return true;
}

// The screen holds exactly one line of text, on row 1, mentioning `what`.
inline void ExpectOneLine(const Rig& r, const std::string& what) {
  std::vector<std::string> rows = r.Text();
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows[0].find(what), std::string::npos) << rows[0];
  rows.erase(rows.begin());
  EXPECT_TRUE(Blank(rows));
}

}  // namespace quavel::test
