// The SSTV picture load and save screens: the listing and prompt, "q" to
// quit the load, any answer a name for the save, the recovery point, and the
// picture moved between name".stv", the working copy and the frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "shell/screen_loop.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// A memory image file as the format defines it: FDh, bank, offset 0, length.
void WriteImage(const std::string& name, std::uint8_t seed, std::uint16_t length = 65535) {
  std::ofstream out(name, std::ios::binary);
  const std::uint8_t header[7] = {
      0xFD, 0x00, 0xA0, 0, 0, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
  out.write(reinterpret_cast<const char*>(header), 7);
  // Values stay in 0..63, and since 7 and 64 share no factor the sequence repeats only every 64
  // bytes. A picture shifted by a few bytes, or one with another seed, therefore differs.
  for (int i = 0; i < length; ++i) out.put(static_cast<char>((i * 7 + seed) % 64));
}

std::vector<std::uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SstvFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  Rig r;
};

TEST_F(SstvFilesTest, LoadShowsTheChosenPictureAndArmsTheRecoveryPoint) {
  WriteImage("pic.stv", 3);
  // A second picture with another seed: its first byte is 9, not 3, so loading the wrong file
  // fails at once.
  WriteImage("other.stv", 9);
  r.keyboard.Type(U"pic\r");
  EXPECT_EQ(RunScreen(r.program, Screen::SstvLoad), Screen::SstvCommandLoop);
  EXPECT_EQ(r.program.recoveryPoint, Screen::SstvMenu);
  EXPECT_EQ(r.program.shell.lastFileName, "pic.stv");
  EXPECT_EQ(r.display.Mode(), DisplayMode::Vga13h);
  // Stops at 65534 because the file carries 65535 bytes, one fewer than the bank.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(r.banks[kFrameBank][i], (i * 7 + 3) % 64) << i;
}

TEST_F(SstvFilesTest, LoadScreenListsTheFilesBeforeThePrompt) {
  WriteImage("pic.stv", 3);
  // With no keys typed, the prompt runs out of input and throws KeysExhausted, which leaves the
  // screen as it stood at the prompt. The same method serves the save screen below.
  try {
    RunScreen(r.program, Screen::SstvLoad);
  } catch (const KeysExhausted&) {}
  EXPECT_EQ(r.Row(1), std::string(31, ' ') + "<SSTV IMAGE LOAD>");
  bool listed = false, prompted = false;
  for (const std::string& row : r.Text()) {
    // Either letter case is accepted in the listing, and the prompt row is accepted with or
    // without its final blank.
    listed |= row.find("PIC     .STV") != std::string::npos || row.find("pic     .stv") != std::string::npos;
    prompted |= row == "Image to load (no extension) or <Q> to Quit? ";
    prompted |= row == "Image to load (no extension) or <Q> to Quit?";
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(prompted);
}

TEST_F(SstvFilesTest, LoadQuitsOnlyOnAnExactQ) {
  WriteImage("pic.stv", 3);
  // Case and surrounding blanks do not matter for quitting. After a quit, lastFileName holds the
  // wildcard pattern and not "q.stv".
  for (const std::u32string answer : {U"q", U"Q", U"  q "}) {
    Rig fresh;
    fresh.keyboard.Type(answer + U"\r");
    EXPECT_EQ(RunScreen(fresh.program, Screen::SstvLoad), Screen::SstvMenu);
    EXPECT_EQ(fresh.program.shell.lastFileName, "????????.stv");
  }
  // The whole answer is compared, not its first letter. "qq" is taken as a name, and lastFileName
  // already holds it when the load fails for want of the file.
  Rig qq;
  qq.keyboard.Type(U"qq\r");
  EXPECT_THROW(RunScreen(qq.program, Screen::SstvLoad), FileError);
  EXPECT_EQ(qq.program.shell.lastFileName, "qq.stv");
}

TEST_F(SstvFilesTest, LoadWithNoPictureFilesFailsBeforeThePrompt) {
  r.keyboard.Type(U"pic\r");
  EXPECT_THROW(RunScreen(r.program, Screen::SstvLoad), FileError);
  EXPECT_EQ(r.program.recoveryPoint, Screen::SstvMenu);
  // "pic" and Return make four keys; all four still waiting means the error came from the listing,
  // before any input was read. The recovery point was set earlier still.
  EXPECT_EQ(r.keyboard.Left(), 4u) << "no prompt was shown";
}

TEST_F(SstvFilesTest, AFailedLoadContinuesAtTheSstvMenuThroughItsFamilyEntry) {
  // A file shorter than its length field: a header claiming more.
  {
    std::ofstream out("cut.stv", std::ios::binary);
    const std::uint8_t header[7] = {0xFD, 0x00, 0xA0, 0, 0, 0xFF, 0xFF};
    out.write(reinterpret_cast<const char*>(header), 7);
    out << "abc";
  }
  // Cleared so that the 60 checked below can only come from a table built during this run. Entry
  // 244 is the first to reach it: (244 - 64) / 3 = 60.
  r.banks[kTableBank].fill(0);
  r.keyboard.Type(U"cut\r ");
  try {
    // RunScreens, unlike the single RunScreen used above, has to deal with the FileError itself
    // and go on at the recovery point. The run ends when the menu asks for a key and none is left.
    RunScreens(r.program, Screen::SstvLoad);
  } catch (const KeysExhausted&) {}
  EXPECT_EQ(r.program.shell.family, "SSTV");
  EXPECT_EQ(r.banks[kTableBank][244], 60) << "the SSTV grey table was built";
  EXPECT_EQ(r.Row(2), std::string(32, ' ') + "<SSTV OPTIONS>");
}

// Here "q" is no way out: it saves q.stv. The copy is compared with temp.stv byte for byte, header
// included.
TEST_F(SstvFilesTest, SaveTakesEveryAnswerAsANameAndStoresTheWorkingCopy) {
  WriteImage("temp.stv", 11);
  for (const std::string answer : {"q", "mine"}) {
    Rig fresh;
    // Type takes UTF-32, so each character is widened by itself; that is correct because the
    // answers are plain ASCII.
    for (char c : answer + "\r") fresh.keyboard.Type(std::u32string(1, static_cast<char32_t>(c)));
    EXPECT_EQ(RunScreen(fresh.program, Screen::SstvSave), Screen::SstvMenu);
    EXPECT_EQ(fresh.program.shell.lastFileName, answer + ".stv");
    EXPECT_EQ(ReadFile(answer + ".stv"), ReadFile("temp.stv"));
    EXPECT_EQ(fresh.display.Mode(), DisplayMode::Vga12h);
  }
}

TEST_F(SstvFilesTest, SaveScreenAsksForTheName) {
  WriteImage("temp.stv", 11);
  try {
    RunScreen(r.program, Screen::SstvSave);
  } catch (const KeysExhausted&) {}
  EXPECT_EQ(r.display.Mode(), DisplayMode::Text80x25);
  EXPECT_EQ(r.Row(1), std::string(33, ' ') + "<IMAGE SAVE>");
  // A match at position 0 means the row starts with the question; whatever follows it is left
  // open.
  EXPECT_EQ(r.Row(4).rfind("Image filename (8 char. max., no extension)?", 0), 0u) << r.Row(4);
}

}  // namespace
}  // namespace quavel::test
