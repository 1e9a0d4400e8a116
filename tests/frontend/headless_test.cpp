// The headless services: the time of day moved on by waits, and the screen
// text file.
#include "platform/frontend/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// Gives the given time on 15 June 2024, at 30 seconds past the minute: tm_year counts from 1900
// and tm_mon from 0. With tm_isdst at -1, mktime works out daylight saving itself, so the hour
// reads back the same in the machine's own time zone.
std::time_t LocalTime(int hour, int minute) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ShiftedTimeOfDay, WaitsMoveTheClockOn) {
  const std::time_t start = LocalTime(23, 58);
  // The underlying clock stands still, so any change in Now() comes from Advance alone.
  ShiftedTimeOfDay time([&] { return start; });
  EXPECT_EQ(time.Now(), (HourMinute{23, 58}));
  time.Advance(29);  // 23:58:59
  EXPECT_EQ(time.Now(), (HourMinute{23, 58}));
  time.Advance(1.5);  // 23:59:00.5
  EXPECT_EQ(time.Now(), (HourMinute{23, 59}));
  // 23:59:00.5 plus 120 seconds is 00:01:00.5, so the hour has to wrap at midnight.
  time.Advance(120);
  EXPECT_EQ(time.Now(), (HourMinute{0, 1}));
}

TEST(ScreenText, OneRowALineTrailingBlanksDropped) {
  test::TempDir dir;
  Banks banks;
  Display display(banks[kFrameBank]);
  display.SetMode(DisplayMode::Text80x25);
  display.ClearScreen();
  display.Print("\n  MENU   \n");
  // Rows and columns count from 1, so column 79 leaves 78 blanks before the "Z". Those are leading
  // blanks and must be kept.
  display.MoveCursor(25, 79);
  display.Print("Z");
  ASSERT_TRUE(WriteScreenText("s.txt", display));
  std::ifstream in("s.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string expected = "\n  MENU\n";
  // Rows 3 to 24 are blank but still give a line each, so the file has 25 lines.
  for (int row = 3; row <= 24; ++row) expected += "\n";
  expected += std::string(78, ' ') + "Z\n";
  EXPECT_EQ(text.str(), expected);
  EXPECT_FALSE(WriteScreenText("no/such/dir/s.txt", display));
}

}  // namespace
}  // namespace quavel
