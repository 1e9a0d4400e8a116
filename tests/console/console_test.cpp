// The console helpers: centring, the number form, the clock text, the key
// waits with their upper-casing, and the status-line clock's reprint rule.
#include "console/console.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// Text `text` standing at `column` (from 1), as a screen row reads back.
std::string At(int column, const std::string& text) { return std::string(column - 1, ' ') + text; }

struct CentredCase {
  int length;
  int column;  // the start columns the menus are drawn with
};

// GCC 12 warns falsely (-Wrestrict) about a literal joined to a string
// (the inlined insert at the front); the joins here are plain.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(PrintCentred, StartsAtTheMenuColumns) {
  // Each column is 40 - length / 2 with the half rounded down: 56 gives 40 - 28 = 12, and 32 and
  // 33 both give 24. The odd lengths pin the rounding.
  const CentredCase cases[] = {{56, 12}, {25, 28}, {21, 30}, {33, 24}, {32, 24},
                               {28, 26}, {17, 32}, {1, 40},  {2, 39},  {34, 23}};
  for (const CentredCase& c : cases) {
    test::Rig rig;
    // The angle brackets count towards the length. Length 2 is "<>" with nothing between, and
    // length 1 is "<" alone, so the fill count is held at 0 instead of going negative.
    const std::string text = "<" + std::string(c.length - 2 > 0 ? c.length - 2 : 0, 'x') + (c.length >= 2 ? ">" : "");
    ASSERT_EQ(static_cast<int>(text.size()), c.length);
    PrintCentred(rig.program, text);
    EXPECT_EQ(rig.Row(1), At(c.column, text)) << "length " << c.length;
    EXPECT_EQ(rig.display.CursorRow(), 2);
    EXPECT_EQ(rig.display.CursorColumn(), 1);
  }
}
#pragma GCC diagnostic pop

// The first text has 20 visible characters and 5 blanks, 25 in all, so it starts at column 28 like
// the second. Were the blanks dropped before centring, it would start at 40 - 10 = 30 and the two
// menu lines would not align.
TEST(PrintCentred, TrailingBlanksCountInTheLength) {
  test::Rig rig;
  PrintCentred(rig.program, "<1> 480 line VGA fax     ");
  PrintCentred(rig.program, "<3> Image file conversion");
  EXPECT_EQ(rig.Row(1), At(28, "<1> 480 line VGA fax"));
  EXPECT_EQ(rig.Row(2), At(28, "<3> Image file conversion"));
}

TEST(PrintCentred, CountsCharactersNotBytes) {
  test::Rig rig;
  std::string text;
  for (int i = 0; i < 20; ++i) text += "\xC3\xA9";  // 20 times e-acute, 40 bytes
  PrintCentred(rig.program, text);
  // Twenty characters start at column 30, after 29 blanks; counting the 40 bytes would give column
  // 20. The comparison stops at the first letter, which is enough to fix the start.
  EXPECT_EQ(rig.display.TextRow(1).substr(0, 30), std::u32string(29, U' ') + U"\u00E9");
}

TEST(PrintCentred, EmptyTextIsAnEmptyLine) {
  test::Rig rig;
  PrintCentred(rig.program, "");
  PrintCentred(rig.program, "ab");
  EXPECT_EQ(rig.Row(1), "");
  // The second text standing on row 2 shows that the empty one still used up a line.
  EXPECT_EQ(rig.Row(2), At(39, "ab"));
}

TEST(PrintCentred, StartsANewLineWhenTheCursorStandsRightOfTheColumn) {
  test::Rig rig;
  rig.display.Print(std::string(20, 'a'));          // cursor at column 21
  PrintCentred(rig.program, std::string(25, 'b'));  // column 28: same line
  rig.display.Print(std::string(30, 'c'));          // cursor at column 31
  PrintCentred(rig.program, std::string(21, 'd'));  // column 30: next line
  // Columns 21 to 27 are the seven blanks that carry the cursor to column 28. The line break after
  // the centred text puts the c's on row 2.
  EXPECT_EQ(rig.Row(1), std::string(20, 'a') + std::string(7, ' ') + std::string(25, 'b'));
  EXPECT_EQ(rig.Row(2), std::string(30, 'c'));
  EXPECT_EQ(rig.Row(3), At(30, std::string(21, 'd')));
}

// The boundary of the new-line rule: a cursor equal to the start column (40 - 10 = 30) needs no
// blanks and no break. A test for "at or right of" would push the text to row 2.
TEST(PrintCentred, CursorExactlyAtTheColumnStaysOnTheLine) {
  test::Rig rig;
  rig.display.Print(std::string(29, 'a'));  // cursor at column 30
  PrintCentred(rig.program, std::string(21, 'd'));
  EXPECT_EQ(rig.Row(1), std::string(29, 'a') + std::string(21, 'd'));
  EXPECT_EQ(rig.Row(2), "");
}

TEST(PrintLine, PrintsTextThenTheGivenLineBreaks) {
  test::Rig rig;
  PrintLine(rig.program, "one");
  PrintLine(rig.program, "two", 3);
  // No break leaves the cursor behind "thr", so the next call completes "three" on the same row.
  PrintLine(rig.program, "thr", 0);
  PrintLine(rig.program, "ee");
  EmptyLines(rig.program, 2);
  PrintLine(rig.program, "four");
  const std::vector<std::string> expected{"one", "two", "", "", "three", "", "", "four"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rig.Row(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1;
  }
  // Eight rows are used, and the break after "four" leaves the cursor on the ninth.
  EXPECT_EQ(rig.display.CursorRow(), 9);
}

TEST(FormatNumber, BlankOrMinusThenDigitsThenBlank) {
  struct Case {
    long value;
    const char* text;
  };
  const Case cases[] = {{5, " 5 "},      {-3, "-3 "},          {0, " 0 "},        {63, " 63 "},
                        {-128, "-128 "}, {307200, " 307200 "}, {65535, " 65535 "}};
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
  // The magnitude of LONG_MIN does not fit in a long, so a formatter that negates its value would
  // overflow here. The expected text takes the digits from the decimal string instead.
  EXPECT_EQ(FormatNumber(LONG_MIN), "-" + std::to_string(LONG_MIN).substr(1) + " ");
  EXPECT_EQ(FormatNumber(LONG_MAX), " " + std::to_string(LONG_MAX) + " ");
}

TEST(ClockText, TwoDigitHoursAndMinutesOnTheTwentyFourHourClock) {
  struct Case {
    HourMinute now;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0}, "00:00"}, {{9, 5}, "09:05"}, {{12, 30}, "12:30"}, {{13, 7}, "13:07"}, {{23, 59}, "23:59"}};
  for (const Case& c : cases) {
    test::Rig rig;
    rig.timeOfDay.now = c.now;
    EXPECT_EQ(ClockText(rig.program), c.text);
  }
}

TEST(UpperKey, OnlyLettersAToZChange) {
  struct Case {
    char32_t in, out;
  };
  // The back quote and the opening brace are the neighbours of a and z, and @ and [ those of A and
  // Z, so a range one too wide fails. 00E9h and 00FFh are letters with capitals of their own, yet
  // they must pass unchanged.
  const Case cases[] = {{U'a', U'A'}, {U'm', U'M'},     {U'z', U'Z'},     {U'A', U'A'},    {U'Q', U'Q'},
                        {U'1', U'1'}, {U'*', U'*'},     {U'`', U'`'},     {U'{', U'{'},    {U'@', U'@'},
                        {U'[', U'['}, {0x00E9, 0x00E9}, {0x00FF, 0x00FF}, {kEnter, kEnter}};
  for (const Case& c : cases) EXPECT_EQ(UpperKey(c.in), c.out) << std::hex << int(c.in);
}

struct KeyCase {
  Key pressed;
  char32_t returned;
};

// Both key readers are held to this one table. A key with character 0 and an extended code still
// ends the wait, but comes back as kNoCharacterKey, so callers cannot tell F1 from Up by the
// result.
const KeyCase kKeyCases[] = {
    {{U'q'}, U'Q'},
    {{U'Q'}, U'Q'},
    {{U'x'}, U'X'},
    {{U'7'}, U'7'},
    {{U'?'}, U'?'},
    {{0x00E4}, 0x00E4},
    {{kEnter}, kEnter},
    {{kEscape}, kEscape},
    {{0, ExtendedKey::F1}, kNoCharacterKey},
    {{0, ExtendedKey::Up}, kNoCharacterKey},
    {{0, ExtendedKey::PageDown}, kNoCharacterKey},
};

TEST(WaitMenuKey, ReturnsTheKeyUpperCasedAndStoresIt) {
  for (const KeyCase& c : kKeyCases) {
    test::Rig rig;
    rig.keyboard.Press(c.pressed);
    EXPECT_EQ(WaitMenuKey(rig.program), c.returned);
    EXPECT_EQ(rig.program.shell.key, c.returned);
  }
}

TEST(ReadKeyDirect, ReturnsTheKeyUpperCasedWithoutAClock) {
  for (const KeyCase& c : kKeyCases) {
    test::Rig rig;
    rig.keyboard.Press(c.pressed, 20);
    EXPECT_EQ(ReadKeyDirect(rig.program), c.returned);
    EXPECT_EQ(rig.keyboard.Left(), 0u);
    // No read of the time and a blank row 23 set this reader apart from WaitMenuKey, which on a
    // fresh rig would print the clock there.
    EXPECT_EQ(rig.timeOfDay.reads, 0);
    EXPECT_EQ(rig.Row(23), "");
  }
}

TEST(WaitMenuKey, WaitsUntilAKeyComes) {
  test::Rig rig;
  rig.keyboard.Type(U"ab", 300);
  EXPECT_EQ(WaitMenuKey(rig.program), U'A');
  // 300 polls find nothing and the next one delivers the key.
  EXPECT_EQ(rig.keyboard.Polls(), 301u);
  EXPECT_EQ(WaitMenuKey(rig.program), U'B');
}

// A time of day that moves on to the next minute after a number of reads.
class SteppingClock : public TimeOfDay {
 public:
  SteppingClock(HourMinute before, HourMinute after, int readsBefore)
      : before_(before), after_(after), readsBefore_(readsBefore) {}
  // The count goes up after the comparison, so exactly readsBefore_ reads return the earlier time;
  // with 0 the first read already returns the later one.
  HourMinute Now() override { return reads_++ < readsBefore_ ? before_ : after_; }
  int Reads() const { return reads_; }

 private:
  HourMinute before_, after_;
  int readsBefore_;
  int reads_ = 0;
};

// A rig whose time of day is a SteppingClock.
struct ClockRig {
  // The members are built in the order declared: rig and clock must come before pc, which is made
  // from them, and pc before p. Tests must wait on p, because the rig's own program does not use
  // this clock.
  explicit ClockRig(SteppingClock clock) : clock(clock) {}
  test::Rig rig;
  SteppingClock clock;
  Platform pc{rig.banks, rig.display, rig.keyboard, rig.ports, clock, rig.speaker, rig.host};
  Program p{pc};
  std::string ClockRow() const { return rig.Row(23); }
};

TEST(StatusLineClock, PrintedAtOnceOnTheFirstWait) {
  test::Rig rig;
  rig.timeOfDay.now = {7, 4};
  rig.keyboard.Type(U"k");
  // An empty text equals no clock text, which is what forces the first print.
  ASSERT_TRUE(rig.program.shell.lastShownTime.empty());
  WaitMenuKey(rig.program);
  EXPECT_EQ(rig.Row(23), At(8, "07:04"));
  EXPECT_EQ(rig.program.shell.lastShownTime, "07:04");
  EXPECT_EQ(rig.display.CursorRow(), 24) << "the clock ends with a line break";
  EXPECT_EQ(rig.display.CursorColumn(), 1);
}

TEST(StatusLineClock, NotReprintedWithinTheSameMinute) {
  test::Rig rig;
  rig.timeOfDay.now = {10, 15};
  rig.keyboard.Type(U"a");
  WaitMenuKey(rig.program);
  rig.display.MoveCursor(23, 8);
  // The dashes are a marker: a reprint would overwrite them, and would also move the cursor off
  // row 5.
  rig.display.Print("--:--");
  rig.display.MoveCursor(5, 1);
  rig.keyboard.Type(U"b", 50);
  WaitMenuKey(rig.program);
  EXPECT_EQ(rig.Row(23), At(8, "--:--"));
  EXPECT_EQ(rig.display.CursorRow(), 5);
}

TEST(StatusLineClock, ShownByAnotherScreenInTheSameMinuteIsNotReprinted) {
  test::Rig rig;
  rig.timeOfDay.now = {18, 42};
  rig.program.shell.lastShownTime = "18:42";
  rig.keyboard.Type(U"a");
  WaitMenuKey(rig.program);
  // The row stays blank because the decision rests on lastShownTime, not on what the screen holds.
  EXPECT_EQ(rig.Row(23), "");
}

TEST(StatusLineClock, ReprintedWhenTheMinuteChangesWhileWaiting) {
  // Ten reads show 11:59 and the key comes after 40 polls, so the change falls inside a single
  // wait.
  ClockRig c(SteppingClock({11, 59}, {12, 0}, 10));
  c.rig.keyboard.Type(U"z", 40);
  EXPECT_EQ(WaitMenuKey(c.p), U'Z');
  EXPECT_EQ(c.ClockRow(), At(8, "12:00"));
  EXPECT_EQ(c.p.shell.lastShownTime, "12:00");
}

TEST(StatusLineClock, UpdatedBeforeAKeyWaitingAtTheChangeIsTaken) {
  // The last clock shown is from the minute before; the key is waiting at once.
  ClockRig c(SteppingClock({8, 30}, {8, 31}, 0));
  c.p.shell.lastShownTime = "08:30";
  c.rig.display.MoveCursor(23, 8);
  c.rig.display.Print("08:30");
  c.rig.keyboard.Type(U"1");
  EXPECT_EQ(WaitMenuKey(c.p), U'1');
  EXPECT_EQ(c.ClockRow(), At(8, "08:31"));
  EXPECT_EQ(c.p.shell.lastShownTime, "08:31");
  // One read means the pass that takes the key has already looked at the time and redrawn the
  // clock. Taking the key first would leave 08:30 on the screen.
  EXPECT_EQ(c.clock.Reads(), 1);
}

TEST(StatusLineClock, AnEarlierMinuteFromAnotherScreenIsReplacedAtOnce) {
  test::Rig rig;
  rig.timeOfDay.now = {14, 3};
  // Set by hand, with nothing drawn on row 23, so the text found there afterwards must come from
  // this wait.
  rig.program.shell.lastShownTime = "14:02";
  rig.keyboard.Type(U"x");
  WaitMenuKey(rig.program);
  EXPECT_EQ(rig.Row(23), At(8, "14:03"));
}

}  // namespace
}  // namespace quavel
