// AskLine: the parse of a typed line, Backspace on the line and the screen,
// the 255-character limit, ignored keys, and "Redo from start".
#include "store/ask_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// Feeds queued keys to AskLine through a test rig and compares the returned UTF-8 answer, the
// screen rows and the cursor. The fixture clears an 80x25 text screen before each test, and Ask
// queues its keys and calls AskLine at once, so the keys must include the carriage return that
// ends the line. Tests that need several independent runs build a new rig for each, because rows
// and unread keys would otherwise carry over.
struct AskLineTest : ::testing::Test {
  test::Rig rig;
  void SetUp() override {
    rig.display.SetMode(DisplayMode::Text80x25);
    rig.display.ClearScreen();
  }
  std::string Ask(std::u32string_view keys, std::string_view prompt = "") {
    rig.keyboard.Type(keys);
    return AskLine(rig.program, prompt);
  }
};

TEST_F(AskLineTest, AnswersOfWellFormedLines) {
  struct Case {
    std::u32string keys;
    std::string answer;
  };
  // A quote opens a quoted answer only as the first non-blank character, so a"b" keeps both marks.
  // An unclosed quote runs to the end of the line and keeps its trailing blank.
  const std::vector<Case> cases{
      {U"pic\r", "pic"},
      {U"   pic   \r", "pic"},
      {U"  two words \r", "two words"},
      {U"\r", ""},
      {U"    \r", ""},
      {U"\"  a, b \"\r", "  a, b "},
      {U"  \"quoted\"   \r", "quoted"},
      {U"\"unclosed, runs on \r", "unclosed, runs on "},
      {U"a\"b\"\r", "a\"b\""},
      {U"Pic\r", "Pic"},
      {U"bild\u00e4\r", "bild\xc3\xa4"},
      {U"\"\"\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    test::Rig fresh;
    fresh.keyboard.Type(c.keys);
    EXPECT_EQ(AskLine(fresh.program, ""), c.answer);
    EXPECT_EQ(fresh.keyboard.Left(), 0u);
  }
}

// Anything but blanks after the answer refuses the line; the prompt is asked
// again on the line below "Redo from start".
TEST_F(AskLineTest, RefusedLinesAskAgain) {
  // In the last line the quote is not the first character, so it does not shield the comma.
  for (const std::u32string bad : {U"pic,x", U"pic,", U" , ", U"\"abc\" x", U"\"abc\",", U"a\"b,\"c"}) {
    test::Rig fresh;
    fresh.display.ClearScreen();
    fresh.keyboard.Type(bad + U"\rgood\r");
    EXPECT_EQ(AskLine(fresh.program, "Name"), "good");
    EXPECT_EQ(fresh.Row(2), "Redo from start");
    EXPECT_EQ(fresh.Row(3), "Name? good");
    EXPECT_EQ(fresh.display.CursorRow(), 4);
    EXPECT_EQ(fresh.display.CursorColumn(), 1);
  }
}

TEST_F(AskLineTest, PromptAndEchoStandAtTheCursor) {
  rig.display.MoveCursor(5, 10);
  // "Enter" fills columns 10 to 14, so "? " follows in 15 and 16 and the echo starts in 17, even
  // with an empty prompt.
  rig.display.Print(std::string_view("Enter"));
  EXPECT_EQ(Ask(U"pic\r", ""), "pic");
  EXPECT_EQ(rig.Row(5), std::string(9, ' ') + "Enter? pic");
  EXPECT_EQ(rig.display.CursorRow(), 6);
}

TEST_F(AskLineTest, BackspaceErasesFromLineAndScreen) {
  EXPECT_EQ(Ask(U"abc\b\bx\r", "N"), "ax");
  EXPECT_EQ(rig.Row(1), "N? ax");
  test::Rig second;
  // The first two Backspaces meet an empty line and the last one finds a and b already erased; all
  // three must do nothing.
  second.keyboard.Type(U"\b\bab\b\b\b\r");
  EXPECT_EQ(AskLine(second.program, "N"), "");
  EXPECT_EQ(second.Row(1), "N?");  // the prompt itself is never erased
}

TEST_F(AskLineTest, BackspaceAcrossTheRowEnd) {
  rig.display.Print(std::string(77, 'x'));  // "? " fills columns 78..79
  // The a lands in column 80 and b in column 1 of row 2, so the second erase has to step back over
  // the row end.
  EXPECT_EQ(Ask(U"ab\b\bz\r"), "z");
  EXPECT_EQ(rig.Row(1), std::string(77, 'x') + "? z");  // z back in column 80
  EXPECT_EQ(rig.Row(2), "");
}

TEST_F(AskLineTest, BackspaceAfterTheLineScrolledTheScreen) {
  rig.display.MoveCursor(1, 1);
  rig.display.Print(std::string_view("top"));
  // "? " takes columns 77 and 78, a 79 and b 80, so c needs a new row and the started line moves
  // up to row 24.
  rig.display.MoveCursor(25, 77);
  EXPECT_EQ(Ask(U"abc\b\b\r"), "a");  // c wrapped and scrolled; both erased
  EXPECT_EQ(rig.Row(24), std::string(76, ' ') + "? a");
  EXPECT_EQ(rig.Row(25), "");
  EXPECT_NE(rig.Row(1), "top");  // the screen did scroll
}

TEST_F(AskLineTest, TakesAtMost255Characters) {
  const std::u32string many(300, U'x');
  const std::string answer = Ask(many + U"\r");
  EXPECT_EQ(answer, std::string(255, 'x'));
  std::size_t shown = 0;
  for (const auto& row : rig.Text()) shown += static_cast<std::size_t>(std::count(row.begin(), row.end(), 'x'));
  EXPECT_EQ(shown, 255u);
  // Room is made again by Backspace.
  test::Rig second;
  // The last 45 x are dropped, so the Backspaces act on the 255 kept: 253 remain and Y and Z fit
  // again.
  second.keyboard.Type(many + U"\b\bYZ\r");
  EXPECT_EQ(AskLine(second.program, ""), std::string(253, 'x') + "YZ");
}

TEST_F(AskLineTest, KeysWithoutCharacterAndControlKeysAreIgnored) {
  rig.keyboard.Type(U"p");
  rig.keyboard.PressExtended(ExtendedKey::F1);
  rig.keyboard.PressExtended(ExtendedKey::Left);
  // Tab and Escape arrive as characters, unlike the extended keys around them, and must reach
  // neither the answer nor the echo.
  rig.keyboard.Type(U"i\t\x1B");
  rig.keyboard.PressExtended(ExtendedKey::Delete);
  rig.keyboard.Type(U"c\r");
  EXPECT_EQ(AskLine(rig.program, ""), "pic");
  EXPECT_EQ(rig.Row(1), "? pic");
}

TEST_F(AskLineTest, WaitsForLateKeysAndDoesNotUpperCase) {
  rig.keyboard.Type(U"q", 50);
  rig.keyboard.Type(U"\r", 50);
  EXPECT_EQ(AskLine(rig.program, ""), "q");
}

}  // namespace
}  // namespace quavel
