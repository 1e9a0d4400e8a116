// The SSTV picture repair: the row shift and its black last column, the
// marker and its keys at the edge rows, the Y/N question naming the file,
// "Y" replacing the file, "N" showing it, and failures that keep every file.
#include "display/repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/frames.h"
#include "platform/file_error.h"
#include "shell/screen_loop.h"
#include "store/formats/memory_image.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::u32string Repeat(char32_t key, int times) { return std::u32string(static_cast<std::size_t>(times), key); }

// A level 1..61 that differs from its neighbours along a row, so any shift shows.
std::uint8_t PictureLevel(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 61 + 1); }
// The picture kept in the file that the repair may replace.
std::uint8_t FileLevel(int x, int y) { return static_cast<std::uint8_t>((x + 2 * y) % 50 + 5); }

class RepairTest : public ::testing::Test {
 protected:
  RepairTest() {
    // The file last used holds its own picture; the screen shows another one.
    DrawSstvDisplayFrame(r.program);
    Paint(FileLevel);
    SaveBankFile(r.banks, "pic.stv", kFrameBank);
    fileBytes = ReadFile("pic.stv");
    fileFrame = Frame();
    DrawSstvDisplayFrame(r.program);
    Paint(PictureLevel);
    original = Frame();
    r.program.shell.lastFileName = "pic.stv";
  }
  BankBytes& Frame() { return r.banks[kFrameBank]; }
  std::uint8_t At(int x, int y) { return Frame()[static_cast<std::size_t>(320 * y + x)]; }
  std::uint8_t Original(int x, int y) const { return original[static_cast<std::size_t>(320 * y + x)]; }
  template <class F>
  void Paint(F level) {
    for (int y = 0; y < 200; ++y)
      for (int x = 37; x < 320; ++x) Frame()[static_cast<std::size_t>(320 * y + x)] = level(x, y);
  }
  // Runs the repair; a wait for a key with none left ends it (nullopt).
  std::optional<Screen> Run(const std::u32string& keys) {
    r.keyboard.Type(keys);
    try {
      return RepairPicture(r.program);
    } catch (const KeysExhausted&) {
      return std::nullopt;
    }
  }
  // The rows whose marker columns 30..35 all hold colour 50.
  std::vector<int> MarkerRows() {
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y) {
      bool marked = true;
      for (int x = 30; x <= 35; ++x) marked = marked && At(x, y) == 50;
      if (marked) rows.push_back(y);
    }
    return rows;
  }
  // Row y moved left by `shifts` dots: columns 37.. take 37 + shifts.., the
  // last `shifts` columns are black.
  void ExpectShifted(int y, int shifts) {
    for (int x = 37; x < 320; ++x) {
      const int from = x + shifts;
      ASSERT_EQ(At(x, y), from < 320 ? Original(from, y) : 0) << "column " << x << " row " << y;
    }
    for (int x = 0; x < 37; ++x) {
      if (x < 30 || x > 35) {
        ASSERT_EQ(At(x, y), Original(x, y)) << "legend column " << x;
      }
    }
  }
  TempDir dir;
  Rig r;
  std::vector<std::uint8_t> fileBytes;
  BankBytes fileFrame{};
  BankBytes original{};
};

TEST_F(RepairTest, ShiftRowLeftMovesOneDotAndBlackensColumn319) {
  Frame()[320 * 7 + 319] = 63;
  original = Frame();
  ShiftRowLeft(r.program, 7);
  ExpectShifted(7, 1);
  EXPECT_EQ(At(318, 7), 63);
  EXPECT_EQ(At(319, 7), 0);
  for (int y : {6, 8})
    for (int x = 0; x < 320; ++x) ASSERT_EQ(At(x, y), Original(x, y));
}

TEST_F(RepairTest, APressesShiftTheMarkedRow) {
  struct Case {
    std::u32string keys;
    int row, shifts;
  };
  const Case cases[] = {
      {U"AAAAA", 0, 5},  // columns 42..319 to 37..314
      {U"aaaaa", 0, 5}, {U"DDDAAAAA", 3, 5}, {U"A", 0, 1}, {Repeat(U'D', 199) + U"AA", 199, 2},
      {U"AAxAA", 0, 4},  // another key between the presses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Frame() = original;
    r.keyboard = FakeKeyboard{};
    EXPECT_EQ(Run(c.keys), std::nullopt);
    ExpectShifted(c.row, c.shifts);
    for (int y = 0; y < 200; ++y) {
      if (y == c.row) continue;
      for (int x = 37; x < 320; ++x) ASSERT_EQ(At(x, y), Original(x, y)) << "row " << y;
    }
    EXPECT_EQ(MarkerRows(), std::vector<int>{c.row});
    EXPECT_FALSE(fs::exists("repair.stv")) << "still marking";
  }
}

TEST_F(RepairTest, UAndDMoveTheMarkerAndStopAtTheEdgeRows) {
  struct Case {
    std::u32string keys;
    int row;
  };
  const Case cases[] = {
      {U"", 0},
      {U"D", 1},
      {U"d", 1},
      {U"DDU", 1},
      {U"U", 0},
      {U"UUD", 1},
      {Repeat(U'D', 199), 199},
      {Repeat(U'D', 205), 199},
      {Repeat(U'D', 200) + U"U", 198},
      {U"DxZ1?", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    Frame() = original;
    r.keyboard = FakeKeyboard{};
    EXPECT_EQ(Run(c.keys), std::nullopt) << "the edge keys do not end the marking";
    EXPECT_FALSE(fs::exists("repair.stv"));
    EXPECT_EQ(MarkerRows(), std::vector<int>{c.row});
    // Every other marker place is colour 0; the picture is untouched.
    for (int y = 0; y < 200; ++y) {
      if (y == c.row) continue;
      for (int x = 30; x <= 35; ++x) ASSERT_EQ(At(x, y), 0) << "row " << y;
    }
    for (int y = 0; y < 200; ++y)
      for (int x = 37; x < 320; ++x) ASSERT_EQ(At(x, y), Original(x, y));
  }
}

TEST_F(RepairTest, ADThenShiftsOnceAndMovesTheMarkerDown) {
  EXPECT_EQ(Run(U"AD"), std::nullopt);
  ExpectShifted(0, 1);
  ExpectShifted(1, 0);
  EXPECT_EQ(MarkerRows(), std::vector<int>{1});
}

TEST_F(RepairTest, QuitWritesRepairStvAndAsksAboutTheLastFile) {
  EXPECT_EQ(Run(U"Qxq"), std::nullopt);
  EXPECT_EQ(r.Row(1), "Replace pic.stv with repair (Y/N)?");
  EXPECT_EQ(r.display.CursorRow(), 2);
  EXPECT_EQ(r.display.CursorColumn(), 1);
  // The saved frame has the marker at row 0 and the picture unchanged.
  Banks saved;
  saved[kFrameBank] = original;
  for (int x = 30; x <= 35; ++x) saved[kFrameBank][static_cast<std::size_t>(x)] = 50;
  EXPECT_EQ(ReadFile("repair.stv"), MemoryImageBytes(saved, kFrameBank));
}

TEST_F(RepairTest, YesReplacesTheFileWithTheRepairedPicture) {
  EXPECT_EQ(Run(U"DAAAAAQxy"), Screen::SstvCommandLoop);
  ExpectShifted(1, 5);
  EXPECT_EQ(MarkerRows(), std::vector<int>{1});
  EXPECT_FALSE(fs::exists("repair.stv"));
  EXPECT_EQ(ReadFile("pic.stv"), MemoryImageBytes(r.banks, kFrameBank));
  EXPECT_NE(ReadFile("pic.stv"), fileBytes);
}

TEST_F(RepairTest, NoShowsTheFilesOwnPictureAndKeepsTheFile) {
  EXPECT_EQ(Run(U"AAAQN"), Screen::SstvCommandLoop);
  EXPECT_EQ(Frame(), fileFrame);
  EXPECT_FALSE(fs::exists("repair.stv"));
  EXPECT_EQ(ReadFile("pic.stv"), fileBytes);
}

TEST_F(RepairTest, AFailedAnswerKeepsEveryFileAndRepairStv) {
  fs::create_directory("ro");
  fs::copy_file("pic.stv", "ro/pic.stv");
  struct Case {
    const char* name;
    const char* lastFileName;
    std::u32string answer;
  };
  const Case cases[] = {
      {"Y on a listing pattern", "????????.stv", U"Y"},
      {"Y on an empty name", "", U"Y"},
      {"Y into a read-only directory", "ro/pic.stv", U"Y"},
      {"N on a missing file", "gone.stv", U"N"},
  };
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame() = original;
    r.keyboard = FakeKeyboard{};
    r.program.shell.lastFileName = c.lastFileName;
    r.keyboard.Type(U"AAQ" + c.answer);
    EXPECT_THROW(RepairPicture(r.program), FileError);
    ASSERT_TRUE(fs::exists("repair.stv")) << "kept until the answer succeeded";
    EXPECT_EQ(ReadFile("ro/pic.stv"), fileBytes);
    EXPECT_EQ(ReadFile("pic.stv"), fileBytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pic.stv", "repair.stv", "ro"}));
    fs::remove("repair.stv");
  }
  fs::permissions("ro", fs::perms::owner_all);
}

TEST_F(RepairTest, AFailedSaveEndsAtTheRecoveryPoint) {
  r.program.recoveryPoint = Screen::SstvMenu;
  r.program.shell.lastFileName = "????????.stv";
  r.keyboard.Type(U"AQY");
  r.keyboard.Type(U" ");  // the key after the error line
  EXPECT_THROW(RunScreens(r.program, Screen::RepairPicture), KeysExhausted);
  EXPECT_EQ(r.Row(2), std::string(32, ' ') + "<SSTV OPTIONS>");
  EXPECT_EQ(r.keyboard.Left(), 0u);
  EXPECT_TRUE(fs::exists("repair.stv"));
}

}  // namespace
}  // namespace quavel::test
