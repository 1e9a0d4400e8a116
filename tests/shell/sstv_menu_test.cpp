// The SSTV menu, Recall, the picture screen's command loop and the transmit
// options: texts and columns, the mode tags, the keys (lower case too), the
// behaviour without an interface, and the working copy "temp.stv".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/frames.h"
#include "shell/screen_loop.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// Runs the SSTV screens through RunScreen with queued keys and checks the next screen, the text
// rows, the bytes of the frame bank and the working copy on disk. A picture travels from the frame
// bank to "temp.stv" and back. Changing the display mode loses the frame bank, so the tests copy
// it before the call and compare afterwards. A screen that waits with no key left throws
// KeysExhausted, which lets a test look at it while it is still waiting.
constexpr std::uint16_t kPort = 0x378;

// A text printed from column c, as the screen's read-back shows it.
std::string At(int column, const std::string& text) {
  // Column 1 adds no blanks. An empty text is trimmed back to an empty string, which is how a bare
  // row reads.
  std::string s = std::string(column - 1, ' ') + text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index or compare. Binary mode keeps the bytes from being translated.
std::vector<std::uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A picture with the legend on the left and a pattern everywhere else.
void DrawPicture(Rig& r) {
  DrawSstvDisplayFrame(r.program);
  // The values run from 0 to 60, the range of the SSTV grey table. The pattern shifts by 3 from
  // row to row, so a picture put back with a wrong row offset does not match: column 40 holds 40
  // in row 0 and 70 % 61 = 9 in row 10.
  for (int y = 0; y < 200; ++y)
    for (int x = 40; x < 320; ++x) r.banks[kFrameBank][320 * y + x] = static_cast<std::uint8_t>((x + 3 * y) % 61);
}

class SstvMenuTest : public ::testing::Test {
 protected:
  // With a port base of 0 the reception keys and the transmit options fall back to the menu. This
  // sets the fixture's rig only; a test that builds its own rig has to set the base itself where
  // it matters.
  SstvMenuTest() { r.program.shell.portBase = kPort; }
  // Runs one screen; a wait for a key with none left ends it (nullopt).
  std::optional<Screen> Run(Screen screen) {
    try {
      return RunScreen(r.program, screen);
    } catch (const KeysExhausted&) {
      // The rig keeps the state the screen had reached when it asked for the key, so the display
      // can still be checked.
      return std::nullopt;
    }
  }
  // Declared before the rig, so it is constructed first and destroyed last.
  TempDir dir;
  Rig r;
};

TEST_F(SstvMenuTest, MenuShowsItsLinesAtTheirColumnsAndTheClock) {
  r.timeOfDay.now = {9, 5};
  // No key is queued, so the call ends at the menu's wait with the full text on the screen.
  EXPECT_EQ(Run(Screen::SstvMenu), std::nullopt);
  const std::vector<std::string> expected = {
      "",
      At(33, "<SSTV OPTIONS>"),
      "",
      "",
      At(12, "    RECEIVE FUNCTIONS               OTHER FUNCTIONS"),
      "",
      At(12, "Robot B&W                         <R>ecall Last Image"),
      At(12, "  <1> 8/8.5 Second                <L>oad Image From Disk"),
      At(12, "  <2> 36 Second <S>"),
      At(12, "Robot Color                       <G>rayscale Display"),
      At(12, "  <3> 36 Second"),
      At(12, "  <4> 72 Second                   <P>rint Images"),
      At(12, "Scottie Color"),
      At(12, "  <5> Mode 1                      <C>alibration Tone"),
      At(12, "  <6> Mode 2                      <T>une Display"),
      At(12, "Amiga AVT"),
      At(12, "  <7> 94 Second                   <F>ax Menu"),
      "",
      At(12, "Key desired option...             <Q>uit SSTV"),
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r.Row(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1;
  EXPECT_EQ(r.Row(23), "Time:  09:05");
  EXPECT_EQ(r.program.shell.lastShownTime, "09:05");
  EXPECT_EQ(r.program.shell.family, "SSTV");
  EXPECT_EQ(r.program.errorFallback, Screen::SstvMenu);
  EXPECT_EQ(r.display.Mode(), DisplayMode::Text80x25);
}

// One reception key with the engine mode it sets and the two texts it prints: tag1 on row 13 and
// tag2 on row 14 of the picture screen.
struct ReceiveKey {
  char32_t key;
  std::uint8_t mode;
  const char* tag1;
  const char* tag2;
};

// S and 2 print the same tag but set different modes, 18 and 12, so the tag alone does not
// identify the mode. The blank in " 8" is part of the text, and modes 15 and 16 leave row 13
// empty.
const std::vector<ReceiveKey> kReceiveKeys = {
    {U'1', 11, " 8", "BW"}, {U'2', 12, "36", "BW"}, {U'S', 18, "36", "BW"}, {U'3', 13, "36", "RC"},
    {U'4', 14, "72", "RC"}, {U'5', 15, "", "S1"},   {U'6', 16, "", "S2"},   {U'7', 17, "AV", "94"},
};

TEST_F(SstvMenuTest, ReceptionKeysSetTheModeAndPrintTheTagBeforeTheEngine) {
  for (const ReceiveKey& k : kReceiveKeys) {
    // Adding 32 turns an ASCII capital into its small letter: S, 83, becomes s, 115. Digits lie
    // below A and stay as they are, so they are simply tried twice.
    for (const char32_t key : {k.key, static_cast<char32_t>(k.key >= U'A' ? k.key + 32 : k.key)}) {
      // A fresh rig per key, so a tag left by the previous mode cannot satisfy the checks.
      Rig fresh;
      fresh.program.shell.portBase = kPort;
      fresh.keyboard.Type(std::u32string(1, key));
      EXPECT_EQ(RunScreen(fresh.program, Screen::SstvMenu), Screen::CallEngine);
      EXPECT_EQ(fresh.program.shell.engineMode, k.mode);
      EXPECT_EQ(fresh.display.Mode(), DisplayMode::Vga13h);
      // Rows 1 and 9 belong to the picture screen's legend. Finding them here shows that the frame
      // is drawn before the engine is asked for.
      EXPECT_EQ(fresh.Row(1), "<S>");
      EXPECT_EQ(fresh.Row(9), "<R>");
      EXPECT_EQ(fresh.Row(13), k.tag1) << "mode " << int(k.mode);
      EXPECT_EQ(fresh.Row(14), k.tag2) << "mode " << int(k.mode);
      EXPECT_EQ(fresh.Row(12), "");
    }
  }
}

TEST_F(SstvMenuTest, WithoutAnInterfaceReceptionKeysOnlyRedrawTheMenu) {
  for (const ReceiveKey& k : kReceiveKeys) {
    Rig fresh;
    fresh.program.shell.portBase = 0;
    fresh.program.shell.engineMode = 0;
    fresh.keyboard.Type(std::u32string(1, k.key));
    // The menu returns its own screen, so the caller runs it again and it is redrawn.
    EXPECT_EQ(RunScreen(fresh.program, Screen::SstvMenu), Screen::SstvMenu);
    EXPECT_EQ(fresh.display.Mode(), DisplayMode::Text80x25) << "no picture screen was drawn";
  }
}

TEST_F(SstvMenuTest, OtherKeysLeadToTheirScreensAndUnlistedKeysAreIgnored) {
  struct Case {
    char32_t key;
    Screen next;
  };
  for (const Case c :
       {Case{U'F', Screen::FaxFamilyEntry}, Case{U'L', Screen::SstvLoad}, Case{U'G', Screen::GrayscaleDisplay},
        Case{U'R', Screen::SstvRecall}, Case{U'P', Screen::BatchPrintPage}, Case{U'Q', Screen::MainMenu},
        Case{U'T', Screen::TuneDisplay}, Case{U'C', Screen::CalibrationToneScreen}}) {
    // The list holds capitals only, so adding 32 is valid for each key without a test for digits.
    for (const char32_t key : {c.key, static_cast<char32_t>(c.key + 32)}) {
      Rig fresh;
      fresh.program.shell.portBase = kPort;
      // Three unlisted characters and an extended key come first. The menu has to read past them
      // to the real key, which the empty queue at the end confirms.
      fresh.keyboard.Type(U"x9!");
      fresh.keyboard.PressExtended(ExtendedKey::F1);
      fresh.keyboard.Type(std::u32string(1, key));
      EXPECT_EQ(RunScreen(fresh.program, Screen::SstvMenu), c.next);
      EXPECT_EQ(fresh.keyboard.Left(), 0u);
    }
  }
}

TEST_F(SstvMenuTest, FamilyEntryBuildsTheSstvGreyTable) {
  // The filler, 170, is above the highest level of 60, so an unwritten entry cannot pass for a
  // valid one.
  r.banks[kTableBank].fill(0xAA);
  EXPECT_EQ(Run(Screen::SstvFamilyEntry), Screen::SstvMenu);
  for (int s = 0; s < 256; ++s) {
    // One level for three samples, held at 60 from sample 244 on. Sample 160 gives 96 / 3 = 32;
    // sample 255 would give 63 and is cut to 60.
    const int level = s < 64 ? 0 : std::min(60, (s - 64) / 3);
    ASSERT_EQ(r.banks[kTableBank][s], level) << "entry " << s;
  }
}

TEST_F(SstvMenuTest, RecallWithoutAWorkingCopySaysSoAndAKeyReturnsToTheMenu) {
  EXPECT_EQ(Run(Screen::SstvRecall), std::nullopt);  // waits for the key
  EXPECT_EQ(r.Row(1), "No working copy (temp.stv)");
  // The first rig was left in the middle of its wait, so the answer to the message is tried on a
  // new one.
  Rig fresh;
  fresh.keyboard.Type(U" ");
  EXPECT_EQ(RunScreen(fresh.program, Screen::SstvRecall), Screen::SstvMenu);
}

TEST_F(SstvMenuTest, QuitSavesTheWorkingCopyAndRecallShowsItAgain) {
  DrawPicture(r);
  // Copied now, because going back to the menu changes the mode and overwrites the bank.
  const BankBytes picture = r.banks[kFrameBank];
  r.keyboard.Type(U"xq");
  EXPECT_EQ(Run(Screen::SstvCommandLoop), Screen::SstvMenu);
  const auto file = ReadFile("temp.stv");
  // Seven bytes stand before the picture and 65535 bytes of it follow, together 65542. The
  // comparisons therefore start at byte 7 of the file and stop at 65535 in the bank.
  ASSERT_EQ(file.size(), 65542u);
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 65535, file.begin() + 7));
  EXPECT_NE(r.banks[kFrameBank], picture) << "the mode change lost the picture";

  // Recall loads the file and hands over to the command loop, so the picture can be worked on as
  // after a reception.
  EXPECT_EQ(Run(Screen::SstvRecall), Screen::SstvCommandLoop);
  EXPECT_EQ(r.display.Mode(), DisplayMode::Vga13h);
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 65535, r.banks[kFrameBank].begin()));
}

TEST_F(SstvMenuTest, AWorkingCopyThatCannotBeWrittenIsNotedOverThePictureAndTheCommandGoesOn) {
  // A directory under the file's name makes opening it for writing fail. The file inside keeps the
  // directory from being removed as an empty one.
  std::filesystem::create_directory("temp.stv");
  std::ofstream("temp.stv/keep") << "x";
  // "Q" and "S" save in the loop, "T" in the transmit options. After the
  // message "Q" stays with the picture, "S" goes on to its prompt and "T" to
  // the transmit options.
  struct Case {
    char32_t key;
    Screen screen;
    std::optional<Screen> next;
    bool hint;  // row 23 says how the picture can still be kept
  };
  // T starts in the transmit options, which save on entry, so no command key is typed for it. For
  // Q and T the empty result means that the screen goes on waiting for keys after the message.
  for (const Case c : {Case{U'Q', Screen::SstvCommandLoop, std::nullopt, true},
                       Case{U'S', Screen::SstvCommandLoop, Screen::SstvSave, false},
                       Case{U'T', Screen::TransmitOptions, std::nullopt, false}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
    // The first pass stops at the message and looks at its text. The second supplies a key and
    // looks at where the command goes afterwards.
    for (const bool pressKey : {false, true}) {
      Rig fresh;
      fresh.program.shell.portBase = kPort;
      DrawPicture(fresh);
      const BankBytes picture = fresh.banks[kFrameBank];
      if (c.screen == Screen::SstvCommandLoop) fresh.keyboard.Type(std::u32string(1, c.key));
      if (pressKey) fresh.keyboard.Type(U" ", 50);  // the key for the message comes later
      // Stays empty when the keys run out, the same meaning as in Run, which works on the
      // fixture's rig alone.
      std::optional<Screen> next;
      try {
        next = RunScreen(fresh.program, c.screen);
      } catch (const KeysExhausted&) {}
      if (!pressKey) {
        // Waiting for the key: the line names the file, over the picture.
        EXPECT_EQ(fresh.display.Mode(), DisplayMode::Vga13h);
        EXPECT_NE(fresh.Row(24).find("temp.stv"), std::string::npos) << fresh.Row(24);
        EXPECT_EQ(fresh.Row(23), c.hint ? "S saves the picture under another name" : "") << fresh.Row(23);
        EXPECT_EQ(next, std::nullopt);
        continue;
      }
      EXPECT_EQ(fresh.keyboard.Left(), 0u);
      EXPECT_EQ(next, c.next);
      // With no file to fall back on, the copy in memory has to hold the whole bank, whichever of
      // the three commands tried to save.
      EXPECT_EQ(fresh.program.heldPicture.size(), picture.size()) << "the picture is not held in memory";
      if (c.key == U'Q') {
        // Still on the picture screen, the picture back whole.
        EXPECT_EQ(fresh.display.Mode(), DisplayMode::Vga13h);
        // The message was written over rows of the picture, so equality of the whole bank requires
        // the dots beneath it to be put back.
        EXPECT_EQ(fresh.banks[kFrameBank], picture);
      }
      if (c.key == U'T') {
        EXPECT_EQ(fresh.Row(1), At(31, "<TRANSMIT OPTIONS>"));
      }
    }
  }
}

TEST_F(SstvMenuTest, TransmitWithoutAnInterfaceSavesAndReturnsToTheMenu) {
  r.program.shell.portBase = 0;
  DrawPicture(r);
  r.keyboard.Type(U"t");
  // The loop leads to the transmit options even without an interface. It is that screen which
  // saves, tests the port and returns to the menu without reading a key.
  EXPECT_EQ(Run(Screen::SstvCommandLoop), Screen::TransmitOptions);
  EXPECT_EQ(Run(Screen::TransmitOptions), Screen::SstvMenu);
  EXPECT_EQ(ReadFile("temp.stv").size(), 65542u);
}

TEST_F(SstvMenuTest, TransmitOptionsShowTheirTextsAndQuitReturnsToThePicture) {
  DrawPicture(r);
  const BankBytes picture = r.banks[kFrameBank];
  EXPECT_EQ(Run(Screen::TransmitOptions), std::nullopt);
  EXPECT_EQ(r.display.Mode(), DisplayMode::Text80x25);
  const std::vector<std::string> expected = {
      At(31, "<TRANSMIT OPTIONS>"), "", "", At(32, "<1>  8 Second B&W"),     "", At(32, "<2> 36 Second B&W"), "",
      At(32, "<Q>uit Transmit"),    "", "", At(30, "Key desired option..."),
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r.Row(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1;

  // The first call left a text screen and no picture. The pattern depends on the coordinates
  // alone, so the copy taken earlier still describes the redrawn one.
  DrawPicture(r);
  // Neither transmit choice sets 13, since they give 20 and 21, so a mode changed by mistake would
  // show.
  r.program.shell.engineMode = 13;
  // The x and the 3 are no choices on this screen and are skipped before Q is reached.
  r.keyboard.Type(U"x3q");
  EXPECT_EQ(Run(Screen::TransmitOptions), Screen::SstvCommandLoop);
  EXPECT_EQ(r.program.shell.engineMode, 13) << "Q leaves the mode";
  EXPECT_EQ(r.display.Mode(), DisplayMode::Vga13h);
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 65535, r.banks[kFrameBank].begin()));
}

TEST_F(SstvMenuTest, TransmitChoiceStampsTheLabelIntoThePictureButNotTheWorkingCopy) {
  // The label is 15 rows of 59 bytes, 885 in all, from byte 512 of the table bank. 59 is not a
  // multiple of 7, so the lit dots shift from row to row and a wrong row length would be noticed.
  for (int i = 0; i < 885; ++i) r.banks[kTableBank][512 + i] = (i % 7 == 0) ? 60 : 0;
  struct Case {
    char32_t key;
    std::uint8_t mode;
  };
  for (const Case c : {Case{U'1', 20}, Case{U'2', 21}}) {
    // Drawn again for each choice, because the previous one left its label in the picture.
    DrawPicture(r);
    const BankBytes picture = r.banks[kFrameBank];
    r.keyboard.Type(std::u32string(1, c.key));
    EXPECT_EQ(Run(Screen::TransmitOptions), Screen::CallEngine);
    EXPECT_EQ(r.program.shell.engineMode, c.mode);
    const auto file = ReadFile("temp.stv");
    ASSERT_EQ(file.size(), 65542u);
    // The file holds the picture without the label, so saving has to come before stamping. In the
    // other order the label would become part of the working copy.
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 65535, file.begin() + 7));
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // 59 columns from 64 to 122 and rows 0 to 14. The corner at column 122, row 14 takes byte
        // 512 + 59 * 14 + 58 = 1396, the last of the label.
        const bool stamped = y < 15 && x >= 64 && x <= 122;
        // The label's zeros are copied as well as its 60s, so its dark dots replace the picture
        // and do not let it show through.
        const std::uint8_t want = stamped ? r.banks[kTableBank][512 + 59 * y + (x - 64)] : picture[320 * y + x];
        ASSERT_EQ(r.banks[kFrameBank][320 * y + x], want) << x << "," << y;
      }
    }
  }
}

TEST_F(SstvMenuTest, CommandLoopKeysInEitherCase) {
  struct Case {
    char32_t key;
    Screen next;
  };
  for (const Case c :
       {Case{U's', Screen::SstvSave}, Case{U'T', Screen::TransmitOptions}, Case{U'c', Screen::AdjustLevels},
        Case{U'r', Screen::RepairPicture}, Case{U'q', Screen::SstvMenu}}) {
    Rig fresh;
    DrawPicture(fresh);
    // Neither key is a command here, so the loop has to read both and go on to the third.
    fresh.keyboard.Type(U"1z");
    fresh.keyboard.Type(std::u32string(1, c.key));
    EXPECT_EQ(RunScreen(fresh.program, Screen::SstvCommandLoop), c.next);
    EXPECT_EQ(fresh.keyboard.Left(), 0u);
  }
  EXPECT_EQ(ReadFile("temp.stv").size(), 65542u) << "S and Q wrote the working copy";
}

}  // namespace
}  // namespace quavel::test
