// The README's mode table against the colour rows: every colour mode's
// picture size and length in the columns after the engine's (those are
// checked against the engine's rows in tests/engine/mode_table_test.cpp),
// a dash for every other mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_modes.h"

namespace quavel::colour {
namespace {

constexpr const char* kDash = "—";

// The cells of a table line "| a | b |": "a", "b".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

TEST(ColourReadme, TheModeTableGivesEveryColourModesSizeAndLength) {
  std::ifstream readme(std::string(QUAVEL_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::vector<std::string> heading;
  std::set<int> listed;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| mode | short name | VIS |", 0) == 0) {
      heading = Cells(line);
      std::getline(readme, line);  // the rule under the heading
      continue;
    }
    if (heading.empty()) continue;
    if (line.rfind("|", 0) != 0) break;
    const std::vector<std::string> cells = Cells(line);
    ASSERT_EQ(cells.size(), heading.size()) << line;
    SCOPED_TRACE(cells[0]);
    const int vis = cells[2] == kDash ? -1 : std::stoi(cells[2]);
    const ColourMode* mode = ColourModeOfVis(vis);
    std::string size = kDash, seconds = kDash;
    if (mode) {
      listed.insert(vis);
      size = std::to_string(mode->width) + "×" + std::to_string(mode->height);
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", PictureSeconds(*mode));
      seconds = text;
    }
    EXPECT_EQ(cells[cells.size() - 2], size);
    EXPECT_EQ(cells.back(), seconds);
  }
  ASSERT_GE(heading.size(), 2u) << "no mode table";
  EXPECT_EQ(heading[heading.size() - 2], "colour picture");
  EXPECT_EQ(heading.back(), "picture (s)");
  EXPECT_EQ(listed.size(), kColourModes.size()) << "every colour mode has a line";
}

}  // namespace
}  // namespace quavel::colour
