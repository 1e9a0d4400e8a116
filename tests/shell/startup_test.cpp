// Start-up: the station label's clean-up, the command tail from the program
// arguments, the label on the mode-12h screen, its capture, and the hand-over
// to the probe and the main menu.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/screen_loop.h"
#include "tests/support/probe_port.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

TEST(CleanStationLabel, DropsLeadingBlanksUpperCasesKeepsTrailingBlanks) {
  struct Case {
    std::u32string tail, label;
  };
  const Case cases[] = {
      {U"", U"QUAVEL"},
      {U"  w1aw portable  ", U"W1AW PORTABLE  "},
      {U"DL2ABC", U"DL2ABC"},
      {U"   ", U"QUAVEL"},
      {U"g4xyz/p", U"G4XYZ/P"},
      {U"a  z", U"A  Z"},
      {U"\u00e4\u00f6 ok", U"\u00e4\u00f6 OK"},  // letters beyond a..z stay as they are
      {U"q", U"Q"},
  };
  for (const Case& c : cases) {
    const std::u32string label = CleanStationLabel(c.tail);
    EXPECT_TRUE(label == c.label) << "tail of " << c.tail.size() << " characters";
    EXPECT_TRUE(CleanStationLabel(label) == label) << "cleaning twice changes nothing";
  }
}

TEST(CommandTailOf, JoinsTheArgumentsWithSingleBlanks) {
  struct Case {
    std::vector<const char*> argv;
    std::u32string tail;
  };
  const Case cases[] = {
      {{"quavel"}, U""},
      {{"quavel", "w1aw"}, U"w1aw"},
      {{"quavel", "w1aw", "portable"}, U"w1aw portable"},
      {{"quavel", "  a", "b  "}, U"  a b  "},
      {{"quavel", "", "x"}, U" x"},
      {{"quavel", "gr\xC3\xBC\xC3\x9F"}, U"gr\u00fc\u00df"},
      {{"quavel", "\xE2\x82\xAC\xF0\x9F\x93\xBB"}, U"\u20ac\U0001F4FB"},
      {{"quavel",
        "a\xFF"
        "b"},
       U"a\uFFFDb"},                                        // a byte that starts nothing
      {{"quavel", "a\xC3"}, U"a\uFFFD"},                    // a cut-off sequence
      {{"quavel", "\xC0\xAF"}, U"\uFFFD\uFFFD"},            // an over-long form
      {{"quavel", "\xED\xA0\x80"}, U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const Case& c : cases) {
    const std::u32string tail = CommandTailOf(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_TRUE(tail == c.tail) << "arguments: " << c.argv.size();
  }
}

// Whether any dot of the rectangle (both corners included) has a colour other than 0.
bool AnyInk(const Display& display, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (display.Dot(x, y).value_or(0) != 0) return true;
    }
  }
  return false;
}

TEST(PrintStartUpLabel, PutsTheLabelOnTextRowTwoOfTheGraphicsScreen) {
  test::Rig rig;
  rig.display.Print("left over");
  rig.program.shell.labelText = U"W1AW  ";
  PrintStartUpLabel(rig.program);
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Vga12h);
  EXPECT_EQ(rig.Row(1), "");
  EXPECT_TRUE(rig.display.TextRow(2).starts_with(U"W1AW  "));
  EXPECT_EQ(rig.Row(2), "W1AW");
  EXPECT_EQ(rig.Row(3), "");
  EXPECT_EQ(rig.display.CursorRow(), 4);
  EXPECT_EQ(rig.display.CursorColumn(), 1);
  // Ink only in the cells of the four letters: pixel rows 16..31, columns 0..31.
  for (int cell = 0; cell < 4; ++cell) {
    EXPECT_TRUE(AnyInk(rig.display, 8 * cell, 16, 8 * cell + 7, 31)) << "cell " << cell;
  }
  EXPECT_FALSE(AnyInk(rig.display, 0, 0, 639, 15));
  EXPECT_FALSE(AnyInk(rig.display, 32, 16, 639, 31));
  EXPECT_FALSE(AnyInk(rig.display, 0, 32, 639, 479));
}

TEST(StartUp, LeavesACleanTextScreenAndTheLabelText) {
  test::Rig rig;
  rig.display.SetMode(DisplayMode::Vga13h);
  StartUp(rig.program, U"  k1abc  ");
  EXPECT_TRUE(rig.program.shell.labelText == U"K1ABC  ");
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Text80x25);
  for (const std::string& row : rig.Text()) EXPECT_EQ(row, "");
  EXPECT_EQ(rig.display.CursorRow(), 1);
  EXPECT_EQ(rig.display.CursorColumn(), 1);
}

// The StationLabel bytes (bank 8000h from 512, 15 rows of 59) expected from
// the dots of the start-up screen: 60 where a dot is lit, 0 elsewhere.
std::vector<std::uint8_t> LabelFromScreen(std::u32string_view label) {
  test::Rig rig;
  rig.program.shell.labelText = std::u32string(label);
  PrintStartUpLabel(rig.program);
  std::vector<std::uint8_t> bitmap;
  for (int y = 16; y <= 30; ++y) {
    for (int x = 0; x <= 58; ++x) bitmap.push_back(rig.display.Dot(x, y).value_or(0) ? 60 : 0);
  }
  return bitmap;
}

TEST(StartUp, CapturesThePrintedLabelBeforeClearingTheScreen) {
  struct Case {
    std::u32string tail, label;
  };
  const Case cases[] = {{U"", U"QUAVEL"}, {U"  w1aw  ", U"W1AW  "}, {U"ABCDEFGHIJ", U"ABCDEFGHIJ"}};
  for (const Case& c : cases) {
    test::Rig rig;
    StartUp(rig.program, c.tail);
    const BankBytes& table = rig.banks[kTableBank];
    const std::vector<std::uint8_t> captured(table.begin() + 512, table.begin() + 512 + 15 * 59);
    const std::vector<std::uint8_t> expected = LabelFromScreen(c.label);
    EXPECT_EQ(captured, expected);
    EXPECT_NE(std::count(expected.begin(), expected.end(), 60), 0) << "the label has ink";
  }
}

// An interface on 0378h: a clock of 256 reads (512 us at 2 us a read).
struct PluggedRig {
  PluggedRig() {
    rig.ports.Attach(0x0378, device);
    rig.timeOfDay.now = {6, 5};
  }
  test::Rig rig;
  test::ScriptedStatusPort device{test::ClockSquareWave(128)};
};

TEST(StartUp, ThenTheProbeThenTheMainMenuThenQuit) {
  PluggedRig r;
  r.rig.keyboard.Type(U"q");
  StartUp(r.rig.program, U"n0call");
  RunScreens(r.rig.program, Screen::ProbeInterface);
  EXPECT_EQ(r.rig.program.shell.portBase, 0x0378);
  EXPECT_EQ(r.device.StatusReads(), 1000u);
  EXPECT_EQ(r.rig.keyboard.Left(), 0u);
  EXPECT_EQ(r.rig.speaker.beeps, 0);
  EXPECT_EQ(r.rig.program.shell.lastShownTime, "06:05") << "the main menu showed its clock";
  for (const std::string& row : r.rig.Text()) EXPECT_EQ(row, "") << "Q clears the screen";
}

TEST(StartUp, WithNoInterfaceContinueReachesTheMainMenu) {
  test::Rig rig;
  rig.keyboard.Type(U"cq");
  StartUp(rig.program, U"");
  RunScreens(rig.program, Screen::ProbeInterface);
  EXPECT_EQ(rig.program.shell.portBase, 0);
  EXPECT_EQ(rig.speaker.beeps, 1);
  EXPECT_EQ(rig.keyboard.Left(), 0u);
  EXPECT_EQ(rig.program.shell.lastShownTime, "12:00");
}

}  // namespace
}  // namespace quavel
