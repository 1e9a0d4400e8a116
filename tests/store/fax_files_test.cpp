// FaxLoad and FaxSave: texts, the lastFileName moments, the recovery point,
// the "q" answer, and the pair written as a whole or not at all.
#include "store/fax_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/file_error.h"
#include "shell/screen_loop.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GetBytes;
using test::ImageFile;
using test::Pattern;
using test::PutBytes;

// Runs FaxLoad and FaxSave on files in a temporary directory and checks the returned screen, the
// two fax banks, the files and the shell state. Direct calls show the result or the FileError
// itself, while runs through RunScreens show what the user meets next, such as the error line and
// then the fax menu. A load copies the .a file to the low bank before it turns to the .b file, and
// lastFileName moves along with it, so that name tells where a failure happened. Seeded patterns
// make each bank and file recognisable, so swapped, stale or partly written data shows up.
constexpr const char* kLoadPattern = "????????.a";

// The order of the members matters: p refers into rig, so rig must be declared before it, and dir
// comes first so that it outlives both.
struct FaxFiles : ::testing::Test {
  test::TempDir dir;
  test::Rig rig;
  Program& p = rig.program;

  void SetUp() override {
    rig.display.SetMode(DisplayMode::Text80x25);
    rig.display.ClearScreen();
    p.shell.family = "FAX";
  }
  // A pair of files as the format describes them, data from `seed`.
  static void PutPair(const std::string& base, std::uint32_t seed) {
    // Each file carries 65535 data bytes, one fewer than a bank holds, so the last byte of a bank
    // is in neither file. The .b file takes the next seed, which exposes a swapped pair.
    PutBytes(base + ".a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, seed)));
    PutBytes(base + ".b", ImageFile(0xFD, 0x7000, 0, 0xFFFF, Pattern(65535, seed + 1)));
  }
  bool ScreenHas(const std::string& text) const {
    for (const auto& row : rig.Text())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  // Runs screens from `first` until the keys are used up.
  void RunUntilKeysEnd(Screen first) {
    // A screen that asks for a key when none is queued makes the rig throw KeysExhausted. That
    // ends the loop with the last screen still up for the checks; a normal return is a failure.
    try {
      RunScreens(p, first);
      ADD_FAILURE() << "the program ended";
    } catch (const test::KeysExhausted&) {}
  }
};

TEST_F(FaxFiles, LoadReadsThePairAndHandsTheRedrawToTheEngine) {
  PutPair("pic", 30);
  // The bank starts with other bytes, so a load that copies nothing cannot pass, and byte 65535
  // can be checked as left alone.
  test::FillBank(rig.banks, kFaxBankLow, 31);
  const std::uint8_t untouched = rig.banks[kFaxBankLow][65535];
  rig.keyboard.Type(U"pic\r");
  EXPECT_EQ(FaxLoad(p), Screen::CallEngine);
  EXPECT_EQ(p.shell.engineMode, 4);
  EXPECT_EQ(p.recoveryPoint, Screen::FaxMenu);
  // The .b file is read last, so its name is the one that stays.
  EXPECT_EQ(p.shell.lastFileName, "pic.b");
  const Bytes low = Pattern(65535, 30), high = Pattern(65535, 31);
  EXPECT_TRUE(std::equal(low.begin(), low.end(), rig.banks[kFaxBankLow].begin()));
  EXPECT_TRUE(std::equal(high.begin(), high.end(), rig.banks[kFaxBankHigh].begin()));
  EXPECT_EQ(rig.banks[kFaxBankLow][65535], untouched);
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Vga12h);  // the picture screen is up
}

// Through the screen loop: the loaded picture is drawn, the command loop waits.
TEST_F(FaxFiles, LoadedPictureIsShownOnThePictureScreen) {
  PutPair("pic", 32);
  rig.keyboard.Type(U"pic\r");
  RunUntilKeysEnd(Screen::FaxLoad);
  ASSERT_EQ(rig.display.Mode(), DisplayMode::Vga12h);
  const Bytes low = Pattern(65535, 32), high = Pattern(65535, 33);
  // Pixel (c, r): plane byte 256 r + c/2, left pixel in the high four bits.
  const auto pixel = [&](int c, int r) {
    // Pixel (3, 300) gives 256 * 300 + 1 = 76801, which is high[11265]; column 3 is odd, so its
    // level is in the low four bits.
    const std::size_t i = static_cast<std::size_t>(256 * r + c / 2);
    const std::uint8_t byte = i < 65536 ? low[i] : high[i - 65536];
    return c % 2 == 0 ? byte >> 4 : byte & 0x0F;
  };
  for (const auto& [c, r] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {100, 7}, {511, 254}, {3, 300}, {510, 479}}) {
    SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
    // The picture begins at screen column 128, so picture column 511 is the last screen column,
    // 639.
    EXPECT_EQ(rig.display.Dot(128 + c, r), pixel(c, r));
  }
  EXPECT_TRUE(ScreenHas("** COMMAND **"));
}

TEST_F(FaxFiles, LoadScreenTexts) {
  PutPair("pic", 1);
  try {
    FaxLoad(p);  // no keys: stops at the prompt
    ADD_FAILURE() << "FaxLoad returned without an answer";
  } catch (const test::KeysExhausted&) {}
  EXPECT_EQ(rig.Row(1), std::string(31, ' ') + "QUAVEL IMAGE LOAD");
  EXPECT_EQ(rig.Row(2), "");
  EXPECT_EQ(rig.Row(3), "");
  // Both sides are compared as paths, with symbolic links resolved in the expected one.
  EXPECT_EQ(fs::path(rig.Row(4)), fs::canonical(dir.path()));
  // The name is padded to eight characters before the extension, and pic.b is not listed because
  // the pattern asks for .a files.
  EXPECT_EQ(rig.Row(5), "pic     .a");
  // The amount of free space varies with the machine, so only the words after the number are
  // checked.
  EXPECT_NE(rig.Row(6).find(" Bytes free"), std::string::npos);
  EXPECT_EQ(rig.Row(7), "");
  EXPECT_EQ(rig.Row(8), "Enter file name (no extension) or <Q> to quit?");
  EXPECT_EQ(p.shell.lastFileName, kLoadPattern);
}

TEST_F(FaxFiles, QuitAnswersLeaveEverythingAsItWas) {
  // Blanks and quotes are stripped before the answer is compared with q, and letter case does not
  // count.
  for (const std::u32string answer : {U"q", U"Q", U"   q  ", U"\"Q\""}) {
    test::Rig fresh;
    PutPair("q", 2);  // a file named q is not loaded by the answer q
    fresh.program.shell.lastFileName = "earlier";
    fresh.keyboard.Type(answer + U"\r");
    const BankBytes before = fresh.banks[kFaxBankLow];
    EXPECT_EQ(FaxLoad(fresh.program), Screen::FaxMenu);
    // The pattern replaces the earlier name before the prompt appears, and quitting does not put
    // the old name back.
    EXPECT_EQ(fresh.program.shell.lastFileName, kLoadPattern);
    EXPECT_EQ(fresh.banks[kFaxBankLow], before);
    EXPECT_EQ(fresh.program.recoveryPoint, Screen::FaxMenu);
  }
}

TEST_F(FaxFiles, LongerAnswersStartingWithQAreFileNames) {
  for (const std::string name : {"qq", "quit"}) {
    SCOPED_TRACE(name);
    test::Rig fresh;
    PutPair(name, 3);
    // Copying char by char into UTF-32 is right only for ASCII names such as these.
    fresh.keyboard.Type(std::u32string(name.begin(), name.end()) + U"\r");
    EXPECT_EQ(FaxLoad(fresh.program), Screen::CallEngine);
    EXPECT_EQ(fresh.program.shell.lastFileName, name + ".b");
    // This relies on a one-byte pattern being equal to the first byte of a longer pattern with the
    // same seed.
    EXPECT_EQ(fresh.banks[kFaxBankLow][0], Pattern(1, 3)[0]);
  }
}

TEST_F(FaxFiles, LoadFindsAPairTypedInAnotherCase) {
  PutPair("fax1", 4);
  rig.keyboard.Type(U"FAX1\r");
  EXPECT_EQ(FaxLoad(p), Screen::CallEngine);
  EXPECT_EQ(rig.banks[kFaxBankHigh][0], Pattern(1, 5)[0]);
}

// Each failure stops the load at its step; the banks keep what was copied.
TEST_F(FaxFiles, FailedLoadsStopAtTheFailingFile) {
  // lowLoaded tells whether the .a file had already reached the low bank when the load failed. A
  // failed load does not restore that bank.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message, lastFileName;
    bool lowLoaded;
  };
  const std::vector<Case> cases{
      {"no .a file at all", [] { PutBytes("pic.stv", {1}); }, "No files match ????????.a", kLoadPattern, false},
      {"missing .a", [] { PutPair("other", 6); }, "Cannot read pic.a", "pic.a", false},
      {"missing .b", [] { PutBytes("pic.a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, 7))); },
       "Cannot read pic.b", "pic.b", true},
      {"short .b",
       [] {
         PutBytes("pic.a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, 7)));
         PutBytes("pic.b", ImageFile(0xFD, 0x7000, 0, 0xFFFF, Pattern(10, 8)));
       },
       "Cannot read pic.b (too short)", "pic.b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps files of an earlier case from satisfying a later one.
    test::TempDir caseDir;
    test::Rig fresh;
    c.arrange();
    test::FillBank(fresh.banks, kFaxBankLow, 40);
    test::FillBank(fresh.banks, kFaxBankHigh, 41);
    const BankBytes oldLow = fresh.banks[kFaxBankLow];
    const BankBytes oldHigh = fresh.banks[kFaxBankHigh];
    fresh.keyboard.Type(U"pic\r");
    try {
      FaxLoad(fresh.program);
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(fresh.program.shell.lastFileName, c.lastFileName);
    EXPECT_EQ(fresh.program.recoveryPoint, Screen::FaxMenu);
    // Seed 7 is used only by the cases that supply a good pic.a, so a match means that this file
    // was copied.
    const Bytes newLow = Pattern(65535, 7);
    EXPECT_EQ(std::equal(newLow.begin(), newLow.end(), fresh.banks[kFaxBankLow].begin()), c.lowLoaded);
    if (!c.lowLoaded) {
      EXPECT_EQ(fresh.banks[kFaxBankLow], oldLow);
    }
    // With pic.b missing, the low bank holds the new picture and the high bank still holds the old
    // one.
    if (c.message == "Cannot read pic.b") {  // the mixture
      EXPECT_EQ(fresh.banks[kFaxBankHigh], oldHigh);
    }
    if (c.message == "No files match ????????.a") {  // never prompted
      // The four keys are p, i, c and the carriage return, all still unread.
      EXPECT_EQ(fresh.keyboard.Left(), 4u);
    }
  }
}

// Through the screen loop: the error line, a key, then the fax menu.
TEST_F(FaxFiles, FailedLoadContinuesAtTheFaxMenu) {
  PutBytes("pic.a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, 9)));
  // No key is queued for the error line, so the run stops while the message is still on the
  // screen.
  rig.keyboard.Type(U"pic\r");
  RunUntilKeysEnd(Screen::FaxLoad);
  EXPECT_EQ(rig.Row(1), "Cannot read pic.b");
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Text80x25);

  // The second rig works in the same directory, so pic.b is still missing and the load fails in
  // the same way.
  test::Rig second;
  test::FillBank(second.banks, kTableBank, 50);
  second.keyboard.Type(U"pic\r ");  // the key after the error line
  try {
    RunScreens(second.program, Screen::FaxLoad);
  } catch (const test::KeysExhausted&) {}
  bool onFaxMenu = false;
  for (const auto& row : second.Text()) onFaxMenu |= row.find("<480 LINE FAX OPTIONS>") != std::string::npos;
  EXPECT_TRUE(onFaxMenu);
  EXPECT_EQ(second.banks[kTableBank][72], 1);  // entered through the family entry: fax map built
}

TEST_F(FaxFiles, SecondFailedLoadReturnsAsTheFirstDid) {
  PutBytes("pic.a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, 10)));
  // The first blank dismisses the error line, L picks the load from the menu, and the second blank
  // is stripped as a leading blank of the answer.
  rig.keyboard.Type(U"pic\r L pic\r");  // fail, a key, fax menu "L", fail again
  RunUntilKeysEnd(Screen::FaxLoad);
  EXPECT_EQ(rig.Row(1), "Cannot read pic.b");
  EXPECT_EQ(rig.keyboard.Left(), 0u);
  EXPECT_EQ(p.recoveryPoint, Screen::FaxMenu);
}

TEST_F(FaxFiles, NoFaxFileFlashesTheLoadScreenAndReturnsWithoutPrompt) {
  // One key is enough only if no prompt appears; a prompt would take the blank as input and the
  // menu would not be reached.
  rig.keyboard.Type(U" ");  // the key after the error line
  RunUntilKeysEnd(Screen::FaxLoad);
  EXPECT_TRUE(ScreenHas("<480 LINE FAX OPTIONS>"));
  EXPECT_EQ(p.shell.lastFileName, kLoadPattern);
  EXPECT_EQ(p.recoveryPoint, Screen::FaxMenu);
}

TEST_F(FaxFiles, SaveWritesThePairAndEndsAtTheFaxMenu) {
  rig.display.SetMode(DisplayMode::Vga12h);
  test::FillBank(rig.banks, kFaxBankLow, 60);
  test::FillBank(rig.banks, kFaxBankHigh, 61);
  const BankBytes low = rig.banks[kFaxBankLow], high = rig.banks[kFaxBankHigh];
  rig.keyboard.Type(U"pic\r");
  EXPECT_EQ(FaxSave(p), Screen::FaxMenu);
  // The last byte of the bank is left out here, just as a load leaves it untouched.
  EXPECT_EQ(GetBytes("pic.a"), ImageFile(0xFD, 0x6000, 0, 0xFFFF, Bytes(low.begin(), low.begin() + 65535)));
  EXPECT_EQ(GetBytes("pic.b"), ImageFile(0xFD, 0x7000, 0, 0xFFFF, Bytes(high.begin(), high.begin() + 65535)));
  EXPECT_EQ(p.shell.lastFileName, "pic.b");
  EXPECT_EQ(rig.banks[kFaxBankLow], low);
  // The exact set of names also shows that no temporary file remains.
  EXPECT_EQ(test::AllNames(), (std::set<std::string>{"pic.a", "pic.b"}));
}

TEST_F(FaxFiles, SaveScreenText) {
  rig.display.SetMode(DisplayMode::Vga12h);
  try {
    FaxSave(p);
    ADD_FAILURE() << "FaxSave returned without an answer";
  } catch (const test::KeysExhausted&) {}
  // Unlike the load, the save prompts without leaving the picture mode.
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Vga12h);
  EXPECT_EQ(rig.Row(1), std::string(31, ' ') + "QUAVEL IMAGE SAVE");
  EXPECT_EQ(rig.Row(4), "Input filename (no extension, 8 char. max.) or <Q> to quit?");
}

TEST_F(FaxFiles, SaveQuitWritesNothing) {
  for (const std::u32string answer : {U"q", U" Q "}) {
    test::Rig fresh;
    fresh.keyboard.Type(answer + U"\r");
    EXPECT_EQ(FaxSave(fresh.program), Screen::FaxMenu);
    EXPECT_TRUE(test::AllNames().empty());
  }
}

TEST_F(FaxFiles, PairLoadedAndSavedUnderAnotherNameIsIdentical) {
  PutPair("one", 70);
  rig.keyboard.Type(U"one\r");
  // The save below writes whatever the banks hold, so it means nothing unless this load succeeded.
  ASSERT_EQ(FaxLoad(p), Screen::CallEngine);
  rig.keyboard.Type(U"two\r");
  ASSERT_EQ(FaxSave(p), Screen::FaxMenu);
  EXPECT_EQ(GetBytes("two.a"), GetBytes("one.a"));
  EXPECT_EQ(GetBytes("two.b"), GetBytes("one.b"));
}

// A save that cannot write one of the two files leaves the old pair byte for
// byte and no temporary file.
TEST_F(FaxFiles, FailedSaveLeavesTheOldPairWhole) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  };
  // The .b failures matter most, since pic.a must not have been replaced by the time they are
  // noticed. On POSIX a rename over a read-only file needs only a writable directory, so the
  // read-only file cases fail if a save relies on the error of a rename alone.
  const std::vector<Case> cases{
      {"read-only .b", [] { fs::permissions("pic.b", fs::perms::owner_read); }, "Cannot write pic.b"},
      {"read-only .a", [] { fs::permissions("pic.a", fs::perms::owner_read); }, "Cannot write pic.a"},
      {"directory named .b",
       [] {
         fs::remove("pic.b");
         fs::create_directory("pic.b");
       },
       "Cannot write pic.b"},
      {"read-only directory", [] { fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec); },
       "Cannot write pic.a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir caseDir;
    test::Rig fresh;
    PutPair("pic", 80);
    c.spoil();
    // The names are taken after spoil, which may itself change the directory, so that only changes
    // made by the save count.
    const auto names = test::AllNames();
    const Bytes oldA = GetBytes("pic.a");
    const Bytes oldB = fs::is_regular_file("pic.b") ? GetBytes("pic.b") : Bytes{};
    // The new seeds differ from those of the old files, 81 against 80 for .a and 82 against 81 for
    // .b, so an overwritten file cannot pass as the old one.
    test::FillBank(fresh.banks, kFaxBankLow, 81);
    test::FillBank(fresh.banks, kFaxBankHigh, 82);
    fresh.keyboard.Type(U"pic\r");
    try {
      FaxSave(fresh.program);
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(GetBytes("pic.a"), oldA);
    if (fs::is_regular_file("pic.b")) {
      EXPECT_EQ(GetBytes("pic.b"), oldB);
    }
    EXPECT_EQ(test::AllNames(), names);
    // Cutting off the fixed words leaves pic.a or pic.b: the shell must name the file that failed,
    // not always the last of the pair.
    EXPECT_EQ(fresh.program.shell.lastFileName, c.message.substr(std::string("Cannot write ").size()));
    // Write permission has to return before caseDir goes out of scope, or the files inside could
    // not be removed.
    fs::permissions(".", fs::perms::owner_all);
  }
}

TEST_F(FaxFiles, RefusedNameIsAFileErrorAndWritesNothing) {
  // An empty answer is not a quit: it counts as a file name and is refused like the ones with
  // wildcards.
  for (const std::u32string answer : {U"", U"pi?", U"*"}) {
    test::Rig fresh;
    fresh.keyboard.Type(answer + U"\r");
    EXPECT_THROW(FaxSave(fresh.program), FileError);
    EXPECT_TRUE(test::AllNames().empty());
  }
}

// With no load made yet, a failed save continues at the fax menu.
TEST_F(FaxFiles, FailedSaveWithoutRecoveryPointEndsAtTheFaxMenu) {
  // This test covers the fallback used when no recovery point is set, so it would prove nothing if
  // one were already there.
  ASSERT_FALSE(p.recoveryPoint.has_value());
  fs::create_directory("pic.a");
  rig.display.SetMode(DisplayMode::Vga12h);
  // The blank after the carriage return dismisses the error line, which lets the loop go on to the
  // menu.
  rig.keyboard.Type(U"pic\r ");
  RunUntilKeysEnd(Screen::FaxSave);
  EXPECT_TRUE(ScreenHas("<480 LINE FAX OPTIONS>"));
  EXPECT_TRUE(fs::is_directory("pic.a"));
  // The failure on the first file must also keep the second from being written, or half a pair
  // would remain.
  EXPECT_FALSE(fs::exists("pic.b"));
}

}  // namespace
}  // namespace quavel
