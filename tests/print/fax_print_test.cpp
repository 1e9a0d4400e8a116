// The fax print: the stream's layout and length, the dither patterns of the
// 16 colours, the rows and columns never sent, the centring of the fax
// picture, the family's menu after the bell, and the printer target (file,
// device, failures that leave the previous print whole).
#include "print/fax_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/file_error.h"
#include "print/fax_print.h"
#include "shell/screen_loop.h"
#include "tests/print/print_helpers.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr std::size_t kFullStreamBytes = 473876;

struct FaxPrintTest : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<test::Rig> rig = std::make_unique<test::Rig>();
  Display& d() { return rig->display; }
  Program& p() { return rig->program; }

  void SetUp() override {
    d().SetMode(DisplayMode::Vga12h);
    d().FillBox(0, 0, 639, 479, 15);
    p().shell.family = "FAX";
  }
  std::vector<test::RasterGroup> PrintAndRead() {
    PrintScreenDithered(p());
    const auto groups = test::ReadStream(test::GetBytes("lpt1.bin"));
    return groups.value_or(std::vector<test::RasterGroup>{});
  }
};

// The screen rows that are sent, in order: those with y mod 5 not 4.
std::vector<int> SentRows() {
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y)
    if (y % 5 != 4) rows.push_back(y);
  return rows;
}

TEST_F(FaxPrintTest, WhiteScreenStream) {
  EXPECT_EQ(PrintScreenDithered(p()), Screen::FaxMenu);
  const Bytes stream = test::GetBytes("lpt1.bin");
  EXPECT_EQ(stream.size(), kFullStreamBytes);
  EXPECT_EQ(stream.size(), 14u + 384u * (6u + 4u * (7u + 300u)) + 6u);
  const auto groups = test::ReadStream(stream);
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->size(), 384u);
  for (const auto& group : *groups)
    for (const auto& line : group) ASSERT_EQ(std::count(line.begin(), line.end(), 0), 300);
  EXPECT_EQ(rig->speaker.beeps, 1);
}

TEST_F(FaxPrintTest, DotPairThreeAndEight) {
  d().SetDot(40, 0, 3);
  d().SetDot(41, 0, 8);
  const auto groups = PrintAndRead();
  ASSERT_EQ(groups.size(), 384u);
  const std::uint8_t published[4] = {0xFC, 0xC4, 0xF3, 0x33};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(groups[0][r][0], published[r]) << r;
    EXPECT_EQ(groups[0][r][0], (test::BlockRowBits(3, r) << 4) | test::BlockRowBits(8, r)) << r;
    EXPECT_EQ(std::count(groups[0][r].begin(), groups[0][r].end(), 0), 299);
  }
}

// Each row y carries its number in black dot pairs at columns 40 + 2b for the
// set bits b, so every group tells which row it came from.
TEST_F(FaxPrintTest, EveryFifthRowIsLeftOut) {
  for (int y = 0; y < 480; ++y)
    for (int b = 0; b < 9; ++b)
      if (y & (1 << b)) d().FillBox(40 + 2 * b, y, 41 + 2 * b, y, 0);
  const auto groups = PrintAndRead();
  std::vector<int> rows;
  for (const auto& group : groups) {
    int y = 0;
    for (int b = 0; b < 9; ++b)
      if (group[0][static_cast<std::size_t>(b)] == 0xFF) y |= 1 << b;
    rows.push_back(y);
  }
  EXPECT_EQ(rows, SentRows());
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), 478);
}

TEST_F(FaxPrintTest, ColumnsBelowFortyAreNeverSent) {
  const Bytes noise = test::Pattern(40 * 480, 5);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 40; ++x) d().SetDot(x, y, noise[static_cast<std::size_t>(y * 40 + x)] & 0x0F);
  for (const auto& group : PrintAndRead())
    for (const auto& line : group) ASSERT_EQ(std::count(line.begin(), line.end(), 0), 300);

  test::TempDir again;
  d().FillBox(40, 0, 40, 479, 0);  // column 40 is the left dot of the first byte sent
  for (const auto& group : PrintAndRead())
    for (const auto& line : group) ASSERT_EQ(line[0], 0xF0);
}

// Row y is drawn in colour y mod 16: every sent line is that colour's
// pattern, derived from the matrix and the level table, in both nibbles.
TEST_F(FaxPrintTest, WholeRowPatternsOfTheSixteenColours) {
  for (int y = 0; y < 480; ++y) d().FillBox(0, y, 639, y, static_cast<std::uint8_t>(y % 16));
  const auto groups = PrintAndRead();
  const auto rows = SentRows();
  ASSERT_EQ(groups.size(), rows.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const int colour = rows[g] % 16;
    int blockDots = 0;
    for (int r = 0; r < 4; ++r) {
      const int bits = test::BlockRowBits(colour, r);
      blockDots += __builtin_popcount(static_cast<unsigned>(bits));
      const auto expected = static_cast<std::uint8_t>((bits << 4) | bits);
      const auto& line = groups[g][static_cast<std::size_t>(r)];
      ASSERT_EQ(std::count(line.begin(), line.end(), expected), 300) << "colour " << colour << " line " << r;
    }
    EXPECT_EQ(blockDots, 16 - test::kLevelOfColour[colour]);
  }
}

TEST_F(FaxPrintTest, CentringMovesThePictureToColumn84) {
  const auto before = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 16); };
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) d().SetDot(x, y, before(x, y));
  CenterFaxForPrint(p());
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(d().Dot(84, y), before(128, y));
    ASSERT_EQ(d().Dot(595, y), before(639, y));
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t expected = (x >= 84 && x <= 595) ? before(x + 44, y) : 15;
      ASSERT_EQ(d().Dot(x, y), expected) << x << "," << y;
    }
  }
}

// The print key: the fax area black, the command column grey; the page shows
// the picture 44 white columns in from each side of the band.
TEST_F(FaxPrintTest, FaxPrintCentresThenPrints) {
  d().FillBox(0, 0, 127, 479, 7);
  d().FillBox(128, 0, 639, 479, 0);
  EXPECT_EQ(FaxPrint(p()), Screen::FaxMenu);
  const auto groups = test::ReadStream(test::GetBytes("lpt1.bin"));
  ASSERT_TRUE(groups);
  for (const auto& group : *groups) {
    for (const auto& line : group) {
      for (std::size_t i = 0; i < 300; ++i) {
        const bool inPicture = i >= 22 && i < 278;  // columns 84..595
        ASSERT_EQ(line[i], inPicture ? 0xFF : 0x00) << i;
      }
    }
  }
}

TEST_F(FaxPrintTest, MenuOfTheFamilyAfterTheBell) {
  struct Case {
    const char* family;
    Screen menu;
  };
  for (const Case c : {Case{"FAX", Screen::FaxMenu}, Case{"SSTV", Screen::SstvMenu}, Case{"", Screen::SstvMenu}}) {
    test::Rig r;
    r.display.SetMode(DisplayMode::Vga12h);
    r.program.shell.family = c.family;
    EXPECT_EQ(PrintScreenDithered(r.program), c.menu);
    EXPECT_EQ(r.program.errorFallback, c.menu);
    EXPECT_EQ(r.speaker.beeps, 1);
  }
}

TEST_F(FaxPrintTest, StreamGoesToThePrinterPath) {
  test::PutBytes("lpt1.bin", Bytes(10, 'x'));
  fs::create_directory("spool");
  rig->pc.printer.path = "spool/page.prn";
  PrintScreenDithered(p());
  EXPECT_EQ(test::GetBytes("spool/page.prn").size(), kFullStreamBytes);
  EXPECT_EQ(test::GetBytes("lpt1.bin"), Bytes(10, 'x'));
  rig->pc.printer.path = "/dev/null";
  EXPECT_EQ(PrintScreenDithered(p()), Screen::FaxMenu);
  EXPECT_EQ(test::AllNames(), (std::set<std::string>{"lpt1.bin", "spool"}));
  EXPECT_EQ(std::distance(fs::directory_iterator("spool"), fs::directory_iterator()), 1);
}

TEST_F(FaxPrintTest, ALongerPreviousPrintIsReplacedWhole) {
  test::PutBytes("lpt1.bin", Bytes(kFullStreamBytes + 5000, 0xAA));
  PrintScreenDithered(p());
  EXPECT_EQ(test::GetBytes("lpt1.bin").size(), kFullStreamBytes);
  EXPECT_EQ(test::AllNames(), std::set<std::string>{"lpt1.bin"});
}

// A print that cannot be written is a file error that leaves the previous
// print as it was and nothing beside it.
TEST_F(FaxPrintTest, FailingPrinterTargets) {
  struct Case {
    const char* name;
    std::string variable;  // the printer's path, or "" for lpt1.bin
    std::string line;      // the error line
  };
  for (const Case& c :
       {Case{"write-protected file", "", "Cannot write lpt1.bin"}, Case{"directory", "", "Cannot write lpt1.bin"},
        Case{"full device", "/dev/full", "Cannot write /dev/full (disk full)"},
        Case{"missing directory", "nowhere/page.prn", "Cannot write nowhere/page.prn"},
        Case{"protected directory", "locked/page.prn", "Cannot write locked/page.prn"}}) {
    SCOPED_TRACE(c.name);
    test::TempDir fresh;
    test::Rig r;
    r.display.SetMode(DisplayMode::Vga12h);
    r.program.shell.family = "FAX";
    const std::string previousName = c.variable.empty() ? "lpt1.bin" : c.variable;
    if (std::string(c.name) == "directory") {
      fs::create_directory("lpt1.bin");
    } else if (std::string(c.name) == "protected directory") {
      fs::create_directory("locked");
      test::PutBytes("locked/page.prn", Bytes(3, 'p'));
      fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    } else if (c.variable.empty()) {
      test::PutBytes("lpt1.bin", Bytes(3, 'p'));
      fs::permissions("lpt1.bin", fs::perms::owner_read | fs::perms::group_read);
    }
    const auto before = test::AllNames();
    if (!c.variable.empty()) r.pc.printer.path = c.variable;
    try {
      PrintScreenDithered(r.program);
      ADD_FAILURE() << "no file error";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), c.line);
    }
    EXPECT_EQ(test::AllNames(), before);
    if (fs::is_regular_file(previousName)) {
      EXPECT_EQ(test::GetBytes(previousName), Bytes(3, 'p'));
    }
    if (fs::exists("locked")) {
      EXPECT_EQ(std::distance(fs::directory_iterator("locked"), fs::directory_iterator()), 1);
      fs::permissions("locked", fs::perms::owner_all);
    }
    EXPECT_EQ(r.speaker.beeps, 0);
  }
}

// Through the screen loop: the failed print shows its line, a key continues
// at the recovery point's menu (here the fax menu), the old print intact.
TEST_F(FaxPrintTest, FailedPrintEndsAtTheRecoveryPoint) {
  test::PutBytes("lpt1.bin", Bytes(100, 'o'));
  fs::permissions("lpt1.bin", fs::perms::owner_read);
  p().recoveryPoint = Screen::FaxMenu;
  rig->keyboard.Type(U" ");
  EXPECT_THROW(RunScreens(p(), Screen::FaxPrint), test::KeysExhausted);
  EXPECT_EQ(test::GetBytes("lpt1.bin"), Bytes(100, 'o'));
  EXPECT_EQ(test::AllNames(), std::set<std::string>{"lpt1.bin"});
  EXPECT_EQ(rig->Row(2), std::string(28, ' ') + "<480 LINE FAX OPTIONS>");
  EXPECT_EQ(rig->speaker.beeps, 0);
}

}  // namespace
}  // namespace quavel
