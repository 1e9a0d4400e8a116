// ListFiles: path line, 18-column entries four to a line, free bytes.
#include "store/list_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_error.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

// Tests write relative names and expect the path of dir in row 1, so the temporary directory has
// to be the current one while they run. It is declared before the rig and therefore outlives it.
struct ListFilesTest : ::testing::Test {
  test::TempDir dir;
  test::Rig rig;
  void SetUp() override {
    rig.display.SetMode(DisplayMode::Text80x25);
    rig.display.ClearScreen();
  }
};

TEST_F(ListFilesTest, EntriesFourToALineSortedWithDirectoriesMarked) {
  // Made out of order so that the sorting has work to do. Three of them must not be listed:
  // "toolongname" exceeds the eight "?", "x.b" has another extension, and ".a" has nothing before
  // the dot. With sub.a, six entries remain, four on row 2 and two on row 3.
  for (const char* name : {"e.a", "b.a", "A.a", "d.a", "c.a", "toolongname.a", "x.b", ".a"}) test::PutBytes(name, {1});
  fs::create_directory("sub.a");
  ListFiles(rig.program, "????????.a");
  EXPECT_EQ(fs::path(rig.Row(1)), fs::canonical(dir.path()));
  // An entry is 8 columns of name, 4 of extension and 6 for the directory mark. The last entry of
  // a row is expected without its trailing blanks.
  const std::string blank6 = "      ";
  EXPECT_EQ(rig.Row(2), "A       .a  " + blank6 + "b       .a  " + blank6 + "c       .a  " + blank6 + "d       .a");
  EXPECT_EQ(rig.Row(3), "e       .a  " + blank6 + "sub     .a  <DIR>");
  const std::string row4 = rig.Row(4);
  const std::string suffix = " Bytes free";
  // At least one digit must stand between the leading blank and the suffix; this also keeps the
  // substr arithmetic below from wrapping around.
  ASSERT_GT(row4.size(), suffix.size() + 1) << row4;
  ASSERT_EQ(row4.front(), ' ') << row4;
  ASSERT_EQ(row4.substr(row4.size() - suffix.size()), suffix) << row4;
  const std::string digits = row4.substr(1, row4.size() - 1 - suffix.size());
  ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << row4;
  const double shown = std::stod(digits);
  const double actual = static_cast<double>(fs::space(".").available);
  // Free space can change between the listing and this query, hence the tolerance of one percent.
  EXPECT_NEAR(shown, actual, actual / 100);
  EXPECT_EQ(rig.Row(5), "");
  EXPECT_EQ(rig.display.CursorRow(), 5);
  EXPECT_EQ(rig.display.CursorColumn(), 1);
}

TEST_F(ListFilesTest, EntryLayout) {
  struct Case {
    std::string name;
    bool isDirectory;
    std::string entry;
  };
  // Each entry fills 18 columns, with or without an extension or mark. The last name is one
  // character in two bytes, so it gets seven blanks and the string is 19 bytes long: padding
  // counts characters, not bytes.
  for (const Case& c : {Case{"pic.a", false, "pic     .a        "}, Case{"abcdefgh.stv", false, "abcdefgh.stv      "},
                        Case{"READ", false, "READ              "}, Case{"dir.a", true, "dir     .a  <DIR> "},
                        Case{"\xc3\xa4.a", false, "\xc3\xa4       .a        "}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListEntry(c.name, c.isDirectory), c.entry);
  }
}

TEST_F(ListFilesTest, NoMatchIsAFileErrorNamingThePattern) {
  test::PutBytes("pic.stv", {1});
  try {
    ListFiles(rig.program, "????????.a");
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "No files match ????????.a");
  }
}

// GCC 12 warns falsely (-Wrestrict) about a literal joined to a string
// (the inlined insert at the front); the joins here are plain.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
// A name that is not UTF-8 is shown with one "?" a byte that starts no
// character, and padded by what is shown: the next entry keeps its column.
TEST_F(ListFilesTest, AMalformedNameKeepsTheColumns) {
  // 80h is a continuation byte with no lead, and E2h is a lead byte followed by a dot. Each shows
  // as one "?", so the name takes three columns and gets five blanks.
  test::PutBytes("a\x80\xE2.a", {1});
  test::PutBytes("b.a", {1});
  ListFiles(rig.program, "????????.a");
  EXPECT_EQ(rig.Row(2), "a??     .a        b       .a");
}

TEST_F(ListFilesTest, ManyEntriesKeepFourToALine) {
  for (int i = 0; i < 9; ++i) test::PutBytes("f" + std::to_string(i) + ".stv", {1});
  ListFiles(rig.program, "????????.stv");
  for (int row = 2; row <= 4; ++row) {
    SCOPED_TRACE(row);
    const std::string text = rig.Row(row);
    const int entries = row < 4 ? 4 : 1;
    // The last entry of a row loses its 6 blank mark columns: 18 * 4 - 6 = 66 for a full row, 12
    // for the single entry on row 4.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(18 * entries - 6));
    for (int k = 0; k < entries; ++k) {
      EXPECT_EQ(text.substr(static_cast<std::size_t>(18 * k), 8), "f" + std::to_string((row - 2) * 4 + k) + "      ");
    }
  }
  EXPECT_NE(rig.Row(5).find("Bytes free"), std::string::npos);
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace quavel
