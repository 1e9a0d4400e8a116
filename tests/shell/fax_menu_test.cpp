// The fax family's screens: the grey map built on entry, the fax menu's text
// and keys, the picture screen and the command loop.
#include "shell/fax_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "display/frames.h"
#include "tests/support/scripted_device.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// Calls the fax screens' functions directly on a rig with queued keys and checks what they leave
// behind: the next screen they return, the display, the shell fields and the port writes. Keys go
// into the queue before a call, because a screen reads them while it runs. Single scenarios share
// the fixture's rig. The tests driven by a table build a fresh rig per case, so the display, keys
// and engine mode of one case cannot leak into the next.
class FaxScreens : public ::testing::Test {
 protected:
  std::unique_ptr<Rig> r = std::make_unique<Rig>();
  // Refers into *r, so it has to stay below r: members are initialised in the order of their
  // declaration.
  Program& p = r->program;
};

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST_F(FaxScreens, EntryBuildsTheFaxGreyMap) {
  // The filler lies outside the map's range of 0 to 15, so an entry left unwritten is noticed.
  // Byte 256, still holding the filler afterwards, shows that the map ends after 256 entries.
  r->banks[kTableBank].fill(0xEE);
  EXPECT_EQ(FaxFamilyEntry(p), Screen::FaxMenu);
  for (int s = 0; s < 256; ++s) {
    // Black up to 63, then steps of 8 samples for levels 0 to 7 and steps of 16 for levels 8 to
    // 15. Sample 100 gives 36 / 8 = 4, sample 200 gives 8 + 72 / 16 = 12.
    const int level = s < 64 ? 0 : s < 128 ? (s - 64) / 8 : 8 + (s - 128) / 16;
    ASSERT_EQ(r->banks[kTableBank][s], level) << s;
  }
  EXPECT_EQ(r->banks[kTableBank][256], 0xEE);
}

TEST_F(FaxScreens, MenuTextStandsInItsRowsAndColumns) {
  // One-digit hour and minute, so the check of row 23 covers the leading zeros as well.
  r->timeOfDay.now = {9, 5};
  // L leaves the text screen standing, whereas the reception keys replace it with the picture
  // screen and Q clears it.
  r->keyboard.Type(U"L");
  EXPECT_EQ(FaxMenu(p), Screen::FaxLoad);
  EXPECT_EQ(r->display.Mode(), DisplayMode::Text80x25);
  const std::vector<std::string> lines{
      "RECEIVE FUNCTIONS          OTHER FUNCTIONS",        "<1> Live Autostart         <R>ecall Last Image",
      "<2> Recorded Autostart     <L>oad Image From Disk", "<3> Live Manual            <A>dd Label to Image",
      "<4> Recorded Manual        <G>rayscale Display",    "<S>STV Options             <T>une Display",
      "                           <C>alibration Tone",     "Key desired option...      <Q>uit fax",
  };
  EXPECT_EQ(r->Row(1), "");
  EXPECT_EQ(r->Row(2), Blanks(28) + "<480 LINE FAX OPTIONS>");
  EXPECT_EQ(r->Row(3), "");
  EXPECT_EQ(r->Row(4), "");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The lines stand on every second row: the first on row 5, the eighth on row 19. The blank row
    // after the last one, row 20, is checked behind the loop.
    const int row = 5 + 2 * static_cast<int>(i);
    EXPECT_EQ(r->Row(row), Blanks(15) + lines[i]) << row;
    if (i + 1 < lines.size()) {
      EXPECT_EQ(r->Row(row + 1), "") << row + 1;
    }
  }
  EXPECT_EQ(r->Row(20), "");
  EXPECT_EQ(r->Row(23), "Time:  09:05");
  EXPECT_EQ(p.shell.lastShownTime, "09:05");
  EXPECT_EQ(p.shell.family, "FAX");
  EXPECT_EQ(p.errorFallback, Screen::FaxMenu);
}

TEST_F(FaxScreens, MenuKeys) {
  struct Case {
    std::u32string keys;
    Screen next;
    std::optional<std::uint8_t> engineMode;  // set, with the picture screen drawn
  };
  // In "x9Z 4" the first four keys, the blank among them, are read and skipped, and only the 4
  // leaves the menu.
  const std::vector<Case> cases{
      {U"1", Screen::CallEngine, 1},
      {U"2", Screen::CallEngine, 2},
      {U"3", Screen::CallEngine, 5},
      {U"4", Screen::CallEngine, 6},
      {U"R", Screen::CallEngine, 4},
      {U"r", Screen::CallEngine, 4},
      {U"x9Z 4", Screen::CallEngine, 6},
      {U"l", Screen::FaxLoad, {}},
      {U"a", Screen::AddFaxLabel, {}},
      {U"g", Screen::GrayscaleDisplay, {}},
      {U"s", Screen::SstvFamilyEntry, {}},
      {U"t", Screen::TuneDisplay, {}},
      {U"c", Screen::CalibrationToneScreen, {}},
      {U"q", Screen::MainMenu, {}},
  };
  for (const Case& c : cases) {
    auto rig = std::make_unique<Rig>();
    // No key in the table sets 77, so a key that should leave the engine mode alone can be told
    // from one that sets it.
    rig->program.shell.engineMode = 77;
    rig->keyboard.Type(c.keys);
    EXPECT_EQ(FaxMenu(rig->program), c.next) << static_cast<int>(c.keys[0]);
    EXPECT_EQ(rig->keyboard.Left(), 0u);
    EXPECT_EQ(rig->program.shell.engineMode, c.engineMode.value_or(77));
    const DisplayMode mode = c.engineMode ? DisplayMode::Vga12h : DisplayMode::Text80x25;
    EXPECT_EQ(rig->display.Mode(), mode);
  }
}

TEST_F(FaxScreens, QuitClearsTheMenu) {
  r->keyboard.Type(U"Q");
  EXPECT_EQ(FaxMenu(p), Screen::MainMenu);
  for (const std::string& row : r->Text()) EXPECT_EQ(row, "");
}

TEST_F(FaxScreens, PictureScreenHasTheOutlineAndTheCommandColumn) {
  r->display.SetMode(DisplayMode::Vga12h);
  // The mode is already the right one, so the old colour 4 has to be cleared by the frame itself.
  // The zeros expected inside the outline depend on that.
  r->display.FillBox(0, 0, 639, 479, 4);
  DrawFaxDisplayFrame(p);
  Display& d = r->display;
  EXPECT_EQ(d.Mode(), DisplayMode::Vga12h);
  // Greys rise by 4 per register, from 0 to 60. The outline's colour 7 is therefore a grey of 28.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.ColourRegister(i), Rgb666::Grey(4 * i));
  // The outline spans columns 128 to 639, 512 dots wide. The 128 dots to its left hold the command
  // texts.
  for (int x = 128; x < 640; ++x) {
    ASSERT_EQ(d.Dot(x, 0), 7);
    ASSERT_EQ(d.Dot(x, 479), 7);
  }
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(d.Dot(128, y), 7);
    ASSERT_EQ(d.Dot(639, y), 7);
    // Column 127 shows that the outline does not spill into the command column. Column 300 stands
    // for the inside, lit just where the top and bottom edges cross it.
    ASSERT_EQ(d.Dot(127, y), 0);
    ASSERT_EQ(d.Dot(300, y), y == 0 || y == 479 ? 7 : 0);
  }
  const std::vector<std::pair<int, std::string>> texts{{1, "   QUAVEL"},     {2, "DISPLAY MENU"}, {7, "<S>ave Image"},
                                                       {9, "<T>ransmit"},    {11, "<P>rint"},     {13, "<Q>uit"},
                                                       {23, "** COMMAND **"}};
  for (const auto& [row, text] : texts) EXPECT_EQ(r->Row(row), text) << row;
  EXPECT_EQ(r->Row(3), "");
  EXPECT_EQ(r->Row(24), "");
}

TEST_F(FaxScreens, CommandLoopKeys) {
  struct Case {
    std::u32string keys;
    Screen next;
  };
  // R and 1 are keys of the fax menu but not of this loop, so "xR1Q" is read through to the Q.
  for (const Case& c : {Case{U"s", Screen::FaxSave}, Case{U"S", Screen::FaxSave}, Case{U"p", Screen::FaxPrint},
                        Case{U"q", Screen::FaxMenu}, Case{U"xR1Q", Screen::FaxMenu}}) {
    auto rig = std::make_unique<Rig>();
    rig->keyboard.Type(c.keys);
    EXPECT_EQ(FaxCommandLoop(rig->program), c.next);
    EXPECT_EQ(rig->keyboard.Left(), 0u);
  }
}

TEST_F(FaxScreens, TransmitPreparesTheToneGenerator) {
  ScriptedDevice device;
  r->ports.Attach(0x378, device);
  p.shell.portBase = 0x378;
  r->keyboard.Type(U"t");
  EXPECT_EQ(FaxCommandLoop(p), Screen::CallEngine);
  EXPECT_EQ(p.shell.engineMode, 3);
  ASSERT_EQ(device.dataWrites.size(), 2u);
  // Data and control writes are recorded in separate lists, so these checks fix the order within
  // each list but not between the two.
  EXPECT_EQ(device.dataWrites[0].value, 0xFF);
  EXPECT_EQ(device.dataWrites[1].value, 0x00);
  ASSERT_EQ(device.controlWrites.size(), 16u);
  // Sixteen writes make eight pairs of 0Dh and 0Fh, which differ in bit 1 alone.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(device.controlWrites[i].value, i % 2 == 0 ? 0x0D : 0x0F);
}

TEST_F(FaxScreens, TransmitWithoutAnInterfaceTouchesNoPort) {
  ScriptedDevice device;
  // A port base of 0 means no interface. With the device attached at that very address, an access
  // made without testing the base would land on it and move its tick count.
  r->ports.Attach(0, device);
  p.shell.portBase = 0;
  r->keyboard.Type(U"T");
  EXPECT_EQ(FaxCommandLoop(p), Screen::CallEngine);
  EXPECT_EQ(p.shell.engineMode, 3);
  EXPECT_EQ(device.Ticks(), 0);
}

}  // namespace
}  // namespace quavel::test
