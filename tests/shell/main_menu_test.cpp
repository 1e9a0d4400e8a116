// The main menu: its screen row by row, the display reset, and the key table
// (upper-casing, unlisted and extended keys, the end of the program).
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// Runs the main menu on a rig with queued keys and a set clock, and compares the text screen with
// a list of 25 rows built from column numbers. The columns count from 1, so a text at column 24
// follows 23 blanks. The fixture's tests look at drawing and at what is reset after another
// screen; the key tests look at where a key leads and what it changes in the program. A call of
// the menu consumes one key, so a key has to be queued before it.
std::string At(int column, const std::string& text) { return std::string(column - 1, ' ') + text; }

// The menu as its table lays it out (columns given there), trailing blanks
// dropped as a screen dump drops them; the clock at row 23, column 8.
std::vector<std::string> ExpectedMenu(const std::string& clock) {
  const std::string stars(33, '*');
  // Index 0 is row 1, so row n stands at index n - 1. The empty entries count too: they make stray
  // text between the menu lines fail the comparison.
  std::vector<std::string> rows{"",                                          // 1
                                At(24, stars),                               // 2
                                At(24, "* QUAVEL CRT FACSIMILE PROGRAM *"),  // 3
                                At(24, stars),                               // 4
                                "",
                                "",                                   // 5, 6
                                At(32, "<PROGRAM OPTIONS>"),          // 7
                                "",                                   // 8
                                At(28, "<1> 480 line VGA fax"),       // 9
                                "",                                   // 10
                                At(28, "<2> SSTV options"),           // 11
                                "",                                   // 12
                                At(28, "<3> Image file conversion"),  // 13
                                "",                                   // 14
                                At(28, "<Q>uit QUAVEL program"),      // 15
                                "",
                                "",                               // 16, 17
                                At(30, "Key desired option..."),  // 18
                                "",
                                "",
                                "",
                                "",            // 19..22
                                At(8, clock),  // 23
                                "",
                                ""};  // 24, 25
  return rows;
}

class MainMenuScreen : public ::testing::Test {
 protected:
  // Reads rows 1 to 25 in order, which gives the same indexing as ExpectedMenu and lets the two be
  // compared whole.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(rig_.Row(row));
    return rows;
  }
  test::Rig rig_;
  // Has to stay below rig_, which must exist before a reference into it is taken.
  Program& p_ = rig_.program;
};

TEST_F(MainMenuScreen, ShowsTheMenuRowByRowWithTheClock) {
  rig_.timeOfDay.now = {21, 7};
  // Key 1 returns with the menu still on the screen, while Q clears it, so the rows can be read
  // after the call.
  rig_.keyboard.Type(U"1");
  EXPECT_EQ(MainMenu(p_), Screen::FaxFamilyEntry);
  EXPECT_EQ(rig_.display.Mode(), DisplayMode::Text80x25);
  EXPECT_EQ(Rows(), ExpectedMenu("21:07"));
}

TEST_F(MainMenuScreen, OptionLinesArePaddedToTwentyFiveCharacters) {
  rig_.keyboard.Type(U"1");
  MainMenu(p_);
  for (const int row : {9, 11, 13, 15}) {
    // The cells are indexed from 0, so column 28 is index 27. The raw row is read here to find the
    // exact cell where the text begins.
    const std::u32string cells = rig_.display.TextRow(row);
    EXPECT_NE(cells[27], U' ') << "row " << row << " starts at column 28";
    EXPECT_EQ(cells.find_first_not_of(U' '), 27u);
  }
  // Row 13 has the longest option, exactly 25 characters. Its first cell is 27, so its last letter
  // stands in cell 27 + 24 = 51.
  EXPECT_EQ(rig_.display.TextRow(13).find_last_not_of(U' '), 27u + 24u);
}

TEST_F(MainMenuScreen, ReturningFromAFamilyRedrawsAfterADisplayReset) {
  // Leaves a trace of several kinds: another mode, changed colour registers, dots, text and a
  // moved cursor. A reset that passes over one of the first four is caught by the checks below.
  rig_.display.SetMode(DisplayMode::Vga13h);
  rig_.display.SetColourRegister(0, Rgb666(63, 0, 0));
  rig_.display.SetColourRegister(7, Rgb666(0, 63, 0));
  rig_.display.FillBox(0, 0, 319, 199, 9);
  rig_.display.MoveCursor(10, 3);
  rig_.display.Print("SSTV MENU");
  p_.shell.lastShownTime = "12:00";  // the family menu showed this minute's clock
  rig_.keyboard.Type(U"2");
  EXPECT_EQ(MainMenu(p_), Screen::SstvFamilyEntry);
  EXPECT_EQ(rig_.display.Mode(), DisplayMode::Text80x25);
  for (int index = 0; index < 256; ++index) {
    EXPECT_EQ(rig_.display.ColourRegister(index), DefaultPalette(DisplayMode::Text80x25)[index])
        << "register " << index;
  }
  std::vector<std::string> expected = ExpectedMenu("");
  // ExpectedMenu puts seven blanks before even an empty clock text, but the screen dump drops
  // trailing blanks, so the row has to be emptied by hand.
  expected[22] = "";  // same minute: the clock is not reprinted
  EXPECT_EQ(Rows(), expected);
  // Leaving the graphics mode is not enough: the dots filled with 9 must be gone from the frame
  // bank too.
  EXPECT_TRUE(
      std::all_of(rig_.banks[kFrameBank].begin(), rig_.banks[kFrameBank].end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(MainMenuScreen, DrawnAgainAfterEachVisit) {
  rig_.keyboard.Type(U"3");
  EXPECT_EQ(MainMenu(p_), Screen::ConversionMenu);
  // Stands in for the conversion screen, which wipes the menu before control comes back.
  rig_.display.ClearScreen();
  rig_.display.Print("CONVERSIONS");
  // The clock is printed when the minute differs from the one last shown. Without this step from
  // 12:00 to 12:01, row 23 would stay blank after the clearing.
  rig_.timeOfDay.now = {12, 1};
  rig_.keyboard.Type(U"1");
  EXPECT_EQ(MainMenu(p_), Screen::FaxFamilyEntry);
  EXPECT_EQ(Rows(), ExpectedMenu("12:01"));
}

// An extended key carries character 0 and its code in the second member; an ordinary key gives the
// character alone.
struct MenuKeyCase {
  Key key;
  Screen next;
};

TEST(MainMenuKeys, EachKeyLeadsToItsScreen) {
  // Apart from 2, 3 and Q in either case, the keys listed lead where 1 leads: an unlisted key is
  // not ignored here, unlike in the fax and SSTV menus.
  const MenuKeyCase cases[] = {
      {{U'1'}, Screen::FaxFamilyEntry},
      {{U'2'}, Screen::SstvFamilyEntry},
      {{U'3'}, Screen::ConversionMenu},
      {{U'Q'}, Screen::Exit},
      {{U'q'}, Screen::Exit},
      {{U'x'}, Screen::FaxFamilyEntry},
      {{U'X'}, Screen::FaxFamilyEntry},
      {{U'0'}, Screen::FaxFamilyEntry},
      {{U'4'}, Screen::FaxFamilyEntry},
      {{U'9'}, Screen::FaxFamilyEntry},
      {{U' '}, Screen::FaxFamilyEntry},
      {{kEnter}, Screen::FaxFamilyEntry},
      {{kEscape}, Screen::FaxFamilyEntry},
      {{U'\u00e9'}, Screen::FaxFamilyEntry},
      {{0, ExtendedKey::F1}, Screen::FaxFamilyEntry},
      {{0, ExtendedKey::F10}, Screen::FaxFamilyEntry},
      {{0, ExtendedKey::Up}, Screen::FaxFamilyEntry},
      {{0, ExtendedKey::Left}, Screen::FaxFamilyEntry},
  };
  for (const MenuKeyCase& c : cases) {
    test::Rig rig;
    // Starts from another screen, so the check below proves that the menu sets the fallback
    // itself.
    rig.program.errorFallback = Screen::SstvMenu;
    rig.keyboard.Press(c.key);
    rig.keyboard.Type(U"2q");  // must stay unread: the menu reads exactly one key
    EXPECT_EQ(MainMenu(rig.program), c.next) << "key " << std::hex << int(c.key.character);
    // Both spare keys would lead elsewhere if they were read, so a second read would show in the
    // result as well as in this count.
    EXPECT_EQ(rig.keyboard.Left(), 2u);
    EXPECT_EQ(rig.program.errorFallback, Screen::MainMenu);
  }
}

TEST(MainMenuKeys, QuitClearsTheScreen) {
  for (const char32_t quit : {U'Q', U'q'}) {
    test::Rig rig;
    rig.keyboard.Press(Key{quit});
    EXPECT_EQ(MainMenu(rig.program), Screen::Exit);
    for (const std::string& row : rig.Text()) EXPECT_EQ(row, "");
  }
}

TEST(MainMenuKeys, TheKeyIsStoredUpperCased) {
  test::Rig rig;
  rig.keyboard.Type(U"x");
  MainMenu(rig.program);
  // The x has no entry of its own, so the stored key is upper-cased even when it falls to the
  // default.
  EXPECT_EQ(rig.program.shell.key, U'X');
}

}  // namespace
}  // namespace quavel
