// The software VGA adapter: mode table, default palettes, mode switches and
// bank A000h, teletype text, glyph drawing, shapes, block copies, rendering.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "platform/font.h"

namespace quavel {
namespace {

// These tests drive a Display over a 64 KB bank that the fixture owns, so they can look at and
// write the video memory directly as well as through the methods. A Display begins in text mode;
// SetMode picks the geometry and resets palette, text and cursor, so most tests call it first.
// Drawing and text calls then change the screen, and Dot, TextRow, Render or the bank itself show
// the result. Parameterised fixtures repeat the text tests over rows of one mode table. The last
// tests cover the two ways of noticing that the screen changed, a growing count and a flag that is
// cleared when read.
struct DisplayTest : testing::Test {
  BankBytes bank{};
  Display display{bank};
};

// Columns times cell width gives the width and rows times cell height the height, for example 80 *
// 8 = 640 and 25 * 16 = 400. The table below keeps the text mode at index 0, because later tests
// take entries 1 and 2 as the graphics modes.
struct ModeRow {
  DisplayMode mode;
  int width, height, columns, rows, cellWidth, cellHeight, colours;
};
// The adapter's modes as the design describes them.
const ModeRow kModeRows[] = {
    {DisplayMode::Text80x25, 640, 400, 80, 25, 8, 16, 16},
    {DisplayMode::Vga12h, 640, 480, 80, 30, 8, 16, 16},
    {DisplayMode::Vga13h, 320, 200, 40, 25, 8, 8, 256},
};

// The font must match the mode's cell height: 8 dots in mode 13h and 16 in the other two.
const Font& FontOf(DisplayMode mode) { return mode == DisplayMode::Vga13h ? VgaFont8() : VgaFont16(); }

TEST(DisplayModes, TableHoldsEachModesGeometry) {
  for (const ModeRow& m : kModeRows) {
    const ModeInfo& info = InfoOf(m.mode);
    EXPECT_EQ(info.mode, m.mode);
    EXPECT_EQ(info.widthDots, m.width);
    EXPECT_EQ(info.heightDots, m.height);
    EXPECT_EQ(info.textColumns, m.columns);
    EXPECT_EQ(info.textRows, m.rows);
    EXPECT_EQ(info.cellWidth, m.cellWidth);
    EXPECT_EQ(info.cellHeight, m.cellHeight);
    EXPECT_EQ(info.colours, m.colours);
  }
}

TEST(DisplayModes, DefaultPalettesHoldTheStandardColours) {
  // The 16 EGA colours, registers 0..15, in every mode.
  const Rgb666 ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                          {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (const ModeRow& m : kModeRows)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(DefaultPalette(m.mode)[i], ega[i]) << "register " << i;

  // Named registers of the 256-colour default palette.
  struct Named {
    int index;
    Rgb666 colour;
  };
  // The registers listed below include the ends of the grey ramp, the primary and mixed hues four
  // registers apart (32, 36, 40 and so on) and the first or last registers of hue blocks, such as
  // 55, 56, 80 and 247.
  const auto& vga = DefaultPalette(DisplayMode::Vga13h);
  for (const Named& n :
       {Named{16, {0, 0, 0}},    Named{17, {5, 5, 5}},   Named{24, {28, 28, 28}},  Named{31, {63, 63, 63}},
        Named{32, {0, 0, 63}},   Named{36, {63, 0, 63}}, Named{40, {63, 0, 0}},    Named{44, {63, 63, 0}},
        Named{48, {0, 63, 0}},   Named{52, {0, 63, 63}}, Named{55, {0, 16, 63}},   Named{56, {31, 31, 63}},
        Named{80, {45, 45, 63}}, Named{104, {0, 0, 28}}, Named{128, {14, 14, 28}}, Named{152, {20, 20, 28}},
        Named{176, {0, 0, 16}},  Named{200, {8, 8, 16}}, Named{224, {11, 11, 16}}, Named{247, {11, 12, 16}},
        Named{248, {0, 0, 0}},   Named{255, {0, 0, 0}}})
    EXPECT_EQ(vga[n.index], n.colour) << "register " << n.index;

  // Grey ramp: 16 greys rising from black to white.
  for (int i = 17; i < 32; ++i) {
    EXPECT_EQ(vga[i].red, vga[i].green);
    EXPECT_EQ(vga[i].red, vga[i].blue);
    // The loop starts at 17 so that register i - 1 is still within the ramp, which begins at 16.
    EXPECT_GT(vga[i].red, vga[i - 1].red) << "register " << i;
  }
  // Each 24-colour hue block: 24 different colours at its block's intensity.
  const int intensity[9] = {63, 63, 63, 28, 28, 28, 16, 16, 16};
  // Block b covers registers 32 + 24 b to 55 + 24 b, so block 0 is 32..55 and block 8 is 224..247.
  for (int block = 0; block < 9; ++block) {
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 32 + 24 * block; i < 56 + 24 * block; ++i) {
      const Rgb666 c = vga[i];
      seen.insert({c.red, c.green, c.blue});
      // The strongest component gives the intensity. Register 80 opens block 2 with (45, 45, 63),
      // and its largest value is 63.
      EXPECT_EQ(std::max({c.red, c.green, c.blue}), intensity[block]) << "register " << i;
    }
    // A set drops duplicates, so a size of 24 shows that no colour repeats within the block.
    EXPECT_EQ(seen.size(), 24u) << "block " << block;
  }
  // The 16-colour modes show no registers above 15.
  EXPECT_EQ(DefaultPalette(DisplayMode::Vga12h)[16], Rgb666{});
}

TEST_F(DisplayTest, ModeSwitchesClearBankA000AndRestoreThePalette) {
  struct Case {
    DisplayMode from, to;
    bool clearsBank;
  };
  // The switch from mode 12h to text is the one case here that leaves the bank alone. Setting mode
  // 13h again while in it still clears.
  const Case cases[] = {
      {DisplayMode::Text80x25, DisplayMode::Vga13h, true}, {DisplayMode::Vga13h, DisplayMode::Vga12h, true},
      {DisplayMode::Vga13h, DisplayMode::Vga13h, true},    {DisplayMode::Vga12h, DisplayMode::Vga13h, true},
      {DisplayMode::Vga13h, DisplayMode::Text80x25, true}, {DisplayMode::Vga12h, DisplayMode::Text80x25, false},
  };
  for (const Case& k : cases) {
    display.SetMode(k.from);
    // One register below 16 and one far above it are changed, and text moves the cursor, so that
    // each thing the switch must reset is really out of its default state.
    display.SetColourRegister(3, Rgb666(1, 2, 3));
    display.SetColourRegister(200, Rgb666(4, 5, 6));
    display.Print("text");
    // The bank is filled last, just before the switch. Since 0x5A is not zero, an untouched bank
    // counts as 65,536 non-zero bytes and a cleared one as 0.
    bank.fill(0x5A);
    display.SetMode(k.to);
    int nonZero = 0;
    for (std::uint8_t b : bank) nonZero += b != 0;
    EXPECT_EQ(nonZero, k.clearsBank ? 0 : 65536) << static_cast<int>(k.from) << "->" << static_cast<int>(k.to);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(display.ColourRegister(i), DefaultPalette(k.to)[i]) << i;
    EXPECT_EQ(display.CursorRow(), 1);
    EXPECT_EQ(display.CursorColumn(), 1);
    // The row is measured with the new mode's column count, so it also shows that the text store
    // was resized.
    EXPECT_EQ(display.TextRow(1), std::u32string(InfoOf(k.to).textColumns, U' '));
  }
}

TEST_F(DisplayTest, ModeThirteenDotsAreTheBankBytes) {
  display.SetMode(DisplayMode::Vga13h);
  display.SetDot(5, 7, 200);
  // Dot (x, y) lives at 320 y + x, here 320 * 7 + 5 = 2245.
  EXPECT_EQ(bank[320 * 7 + 5], 200);
  // The other direction: a byte written straight into the bank is read back by Dot. This is the
  // last visible dot, at offset 63,999.
  bank[320 * 199 + 319] = 9;
  EXPECT_EQ(display.Dot(319, 199), 9);
  display.Print("A");
  EXPECT_EQ(bank[320 * 0 + 0], display.Dot(0, 0));

  // Clearing the screen leaves the never-shown bytes 64,000..65,535 alone.
  bank[63999] = 1;
  // The screen takes 320 * 200 = 64,000 bytes, so this is the first byte beyond it.
  bank[64000] = 2;
  bank[65535] = 3;
  display.ClearScreen();
  EXPECT_EQ(bank[63999], 0);
  EXPECT_EQ(bank[64000], 2);
  EXPECT_EQ(bank[65535], 3);
}

TEST_F(DisplayTest, DotsOutsideTheScreenAndInTextModeAreAbsent) {
  EXPECT_FALSE(display.Dot(0, 0));  // text mode
  // Dot has nothing to report in text mode, so whole rendered images are compared to show that
  // drawing had no effect.
  const RgbImage before = display.Render();
  display.SetDot(0, 0, 15);
  display.FillBox(0, 0, 639, 399, 15);
  EXPECT_EQ(display.Render().rgb, before.rgb);
  for (const ModeRow& m : {kModeRows[1], kModeRows[2]}) {
    display.SetMode(m.mode);
    // One point just beyond each edge: left, top, right and bottom.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {m.width, 0}, {0, m.height}}) {
      display.SetDot(x, y, 1);
      EXPECT_FALSE(display.Dot(x, y)) << x << "," << y;
    }
    // The last dot on the screen still reads 0 after the writes beyond the edges.
    EXPECT_EQ(display.Dot(m.width - 1, m.height - 1), 0);
  }
  // Mode 12h keeps four bits of a colour, as its four planes do.
  display.SetMode(DisplayMode::Vga12h);
  // 0x1C is 16 + 12; bit 4 is dropped and 12, or 0x0C, remains.
  display.SetDot(1, 1, 0x1C);
  EXPECT_EQ(display.Dot(1, 1), 0x0C);
}

// ---- teletype text -------------------------------------------------------

class TeletypeTest : public DisplayTest, public testing::WithParamInterface<ModeRow> {
 protected:
  // Setting the mode leaves a blank screen with the cursor at row 1, column 1, which the tests
  // below start from.
  void SetUp() override { display.SetMode(GetParam().mode); }
  int Columns() const { return GetParam().columns; }
  int Rows() const { return GetParam().rows; }
};

// The wrap is put off: filling the last column leaves the cursor there, and only the next
// character moves to a new row.
TEST_P(TeletypeTest, PrintsWrapsAtTheLastColumnAndBreaksLines) {
  const std::string full(static_cast<std::size_t>(Columns()), 'x');
  display.Print(full);
  EXPECT_EQ(display.CursorRow(), 1);
  EXPECT_EQ(display.CursorColumn(), Columns());
  // The y triggers the pending wrap and lands in row 2, column 1; z follows it, leaving the cursor
  // at column 3.
  display.Print("yz");
  EXPECT_EQ(display.TextRow(1), std::u32string(static_cast<std::size_t>(Columns()), U'x'));
  EXPECT_EQ(display.TextRow(2).substr(0, 3), U"yz ");
  EXPECT_EQ(display.CursorRow(), 2);
  EXPECT_EQ(display.CursorColumn(), 3);

  // A full line followed by a line break takes one row, not two.
  display.MoveCursor(5, 1);
  // Row 5 takes the full line and the break uses up its pending wrap, so ab is on row 6. A wrap
  // made at once would push it to row 7.
  display.Print(full + "\nab\ncd");
  EXPECT_EQ(display.TextRow(6).substr(0, 3), U"ab ");
  EXPECT_EQ(display.TextRow(7).substr(0, 3), U"cd ");
  EXPECT_EQ(display.CursorRow(), 7);
  EXPECT_EQ(display.CursorColumn(), 3);

  // MoveCursor takes row, then column, both counted from 1, while the string index counts from 0,
  // so column 4 is index 3.
  display.MoveCursor(3, 4);
  display.Print("q");
  EXPECT_EQ(display.TextRow(3).substr(0, 5), U"   q ");
}

TEST_P(TeletypeTest, LineBreakOrWrapOnTheLastRowScrollsUpOneRow) {
  display.Print("top");
  display.MoveCursor(2, 1);
  display.Print("second");
  display.MoveCursor(Rows(), 1);
  // The break on the bottom row shifts everything up by one: the row holding top is lost, second
  // reaches row 1, and the new bottom row is blank.
  display.Print("last\n");
  EXPECT_EQ(display.TextRow(1).substr(0, 7), U"second ");
  EXPECT_EQ(display.TextRow(Rows() - 1).substr(0, 5), U"last ");
  EXPECT_EQ(display.TextRow(Rows()), std::u32string(static_cast<std::size_t>(Columns()), U' '));
  EXPECT_EQ(display.CursorRow(), Rows());
  EXPECT_EQ(display.CursorColumn(), 1);

  // Wrapping from the bottom right cell scrolls too.
  display.MoveCursor(Rows(), Columns());
  // The y fits in the corner cell without scrolling; z then wraps and scrolls. That moves y to the
  // row above and the earlier last line to two rows above the bottom.
  display.Print("yz");
  EXPECT_EQ(display.TextRow(Rows() - 1).back(), U'y');
  EXPECT_EQ(display.TextRow(Rows() - 2).substr(0, 5), U"last ");
  EXPECT_EQ(display.TextRow(Rows()).substr(0, 2), U"z ");
  EXPECT_EQ(display.CursorRow(), Rows());
  EXPECT_EQ(display.CursorColumn(), 2);
}

// Each coordinate is held to its own range: row 0 becomes 1, column 999 the last column, row 99
// the last row and column -3 becomes 1.
TEST_P(TeletypeTest, CursorIsHeldToTheScreen) {
  display.MoveCursor(0, 999);
  EXPECT_EQ(display.CursorRow(), 1);
  EXPECT_EQ(display.CursorColumn(), Columns());
  display.MoveCursor(99, -3);
  EXPECT_EQ(display.CursorRow(), Rows());
  EXPECT_EQ(display.CursorColumn(), 1);
}

TEST_P(TeletypeTest, ScreenTextReadsEveryRowAsUtf8) {
  display.MoveCursor(2, 3);
  display.Print("caf\xC3\xA9  ");       // trailing blanks are dropped
  display.Print(U"\n\u4E2D\t\r\x01z");  // no glyph -> '?'; controls ignored
  display.Print("\xC3");                // a cut-short sequence -> '?'
  // ScreenText gives one UTF-8 string per row with trailing blanks removed, so an empty row is an
  // empty string. TextRow keeps the blanks and holds one code point per cell.
  const auto text = display.ScreenText();
  ASSERT_EQ(static_cast<int>(text.size()), Rows());
  EXPECT_EQ(text[0], "");
  EXPECT_EQ(text[1], "  caf\xC3\xA9");
  EXPECT_EQ(text[2], "?z?");
  EXPECT_EQ(display.TextRow(3).substr(0, 3), U"?z?");
}

INSTANTIATE_TEST_SUITE_P(EachMode, TeletypeTest, testing::ValuesIn(kModeRows),
                         [](const testing::TestParamInfo<ModeRow>& info) {
                           // The names must differ from mode to mode and use only letters and
                           // digits, as test names require.
                           return std::string(info.param.mode == DisplayMode::Text80x25 ? "Text"
                                              : info.param.mode == DisplayMode::Vga12h  ? "Vga12h"
                                                                                        : "Vga13h");
                         });

// ---- glyphs on the graphics screens ----------------------------------------

class GraphicsTextTest : public DisplayTest, public testing::WithParamInterface<ModeRow> {
 protected:
  void SetUp() override { display.SetMode(GetParam().mode); }
  // Checks the cell at (row, column) shows glyph of `c` in 15 on 0.
  void ExpectCellShows(int row, int column, char32_t c) {
    const ModeRow& m = GetParam();
    const Font& font = FontOf(m.mode);
    // The index is dereferenced unchecked, so c must be a character the font has. For one without
    // a glyph, callers pass the question mark that is drawn instead.
    const int glyph = *font.GlyphIndex(c);
    int ink = 0;
    for (int y = 0; y < m.cellHeight; ++y)
      for (int x = 0; x < m.cellWidth; ++x) {
        const bool on = font.Ink(glyph, x, y);
        ink += on;
        // Row and column count from 1: row 3, column 5 of mode 12h starts at dot (32, 32), and of
        // mode 13h at (32, 16). A failed assertion leaves only this helper, not the calling test.
        ASSERT_EQ(display.Dot((column - 1) * m.cellWidth + x, (row - 1) * m.cellHeight + y), on ? 15 : 0)
            << "dot " << x << "," << y << " of the cell of " << static_cast<std::uint32_t>(c);
      }
    // Without this, a glyph with no ink would match a cell that was never drawn.
    EXPECT_GT(ink, 0);
  }
};

TEST_P(GraphicsTextTest, CharactersAreTheFontsGlyphsInColourFifteenOnZero) {
  const ModeRow& m = GetParam();
  // The background is filled with 4, neither of the text colours, so a glyph must write its 0 dots
  // as well as its 15 dots to pass.
  display.FillBox(0, 0, m.width - 1, m.height - 1, 4);
  display.MoveCursor(3, 5);
  display.Print(U"A\u00E9\u4E2D");
  ExpectCellShows(3, 5, U'A');
  ExpectCellShows(3, 6, U'\u00E9');
  ExpectCellShows(3, 7, U'?');
  // The cells around keep their dots.
  EXPECT_EQ(display.Dot(4 * m.cellWidth - 1, 2 * m.cellHeight), 4);
  // The three characters fill columns 5 to 7, dots 32 to 55 across, so 7 * 8 = 56 is the first dot
  // to their right.
  EXPECT_EQ(display.Dot(7 * m.cellWidth, 2 * m.cellHeight), 4);
  EXPECT_EQ(display.Dot(4 * m.cellWidth, 2 * m.cellHeight - 1), 4);
  EXPECT_EQ(display.Dot(4 * m.cellWidth, 3 * m.cellHeight), 4);
  // Drawing dots never changes the remembered text.
  display.FillBox(0, 0, m.width - 1, m.height - 1, 3);
  EXPECT_EQ(display.TextRow(3).substr(4, 3), U"A\u00E9?");
}

TEST_P(GraphicsTextTest, ScrollingMovesTheDotsUpOneCellHeight) {
  const ModeRow& m = GetParam();
  display.SetDot(3, m.cellHeight + 2, 9);
  display.SetDot(m.width - 1, m.height - 1, 9);
  // A line break scrolls only when the cursor is on the last row.
  display.MoveCursor(m.rows, 1);
  display.LineBreak();
  EXPECT_EQ(display.Dot(3, 2), 9);
  for (int y = m.height - m.cellHeight; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) ASSERT_EQ(display.Dot(x, y), 0) << x << "," << y;
  // The corner dot moves from y = 479 to 463 in mode 12h and from 199 to 191 in mode 13h; the loop
  // above has shown that its old place was cleared.
  EXPECT_EQ(display.Dot(m.width - 1, m.height - 1 - m.cellHeight), 9);
}

// The text mode is left out because Dot and the drawing calls do nothing there.
INSTANTIATE_TEST_SUITE_P(EachGraphicsMode, GraphicsTextTest, testing::Values(kModeRows[1], kModeRows[2]),
                         [](const testing::TestParamInfo<ModeRow>& info) {
                           return std::string(info.param.mode == DisplayMode::Vga12h ? "Vga12h" : "Vga13h");
                         });

// ---- shapes and copies ---------------------------------------------------

TEST_F(DisplayTest, PatternedBoxDashesEachSideFromItsFirstCorner) {
  // Two corner orders, the same box.
  for (auto [x0, y0, x1, y1] : {std::tuple{0, 0, 639, 479}, std::tuple{639, 479, 0, 0}}) {
    // Setting the mode again gives the second corner order a fresh screen, so dashes from the
    // first pass cannot hide a fault.
    display.SetMode(DisplayMode::Vga12h);
    display.FillBox(0, 0, 639, 479, 7);
    display.DrawBox(x0, y0, x1, y1, 0, 0xF0F0);
    // Runs of four dots, set / left alone, counted from each side's first
    // corner; a corner takes colour 0 if either of its sides sets it.
    auto dashed = [](int step) { return (step / 4) % 2 == 0; };
    for (int x = 0; x < 640; ++x) {
      // At x = 639 the top side is in a gap, as 639 / 4 = 159 is odd, but the right side starts at
      // that corner with a set dot.
      ASSERT_EQ(display.Dot(x, 0), dashed(x) || x == 639 ? 0 : 7) << "top " << x;
      // The bottom right corner keeps 7, because both sides that end there are in a gap: 639 / 4 =
      // 159 and 479 / 4 = 119 are odd.
      ASSERT_EQ(display.Dot(x, 479), dashed(x) ? 0 : 7) << "bottom " << x;
    }
    for (int y = 0; y < 480; ++y) {
      // At y = 479 the left side is in a gap, but the bottom side starts at that corner and sets
      // it.
      ASSERT_EQ(display.Dot(0, y), dashed(y) || y == 479 ? 0 : 7) << "left " << y;
      ASSERT_EQ(display.Dot(639, y), dashed(y) ? 0 : 7) << "right " << y;
    }
    // A dot just inside the corner and one in the middle show that the box is not filled.
    EXPECT_EQ(display.Dot(1, 1), 7);
    EXPECT_EQ(display.Dot(320, 240), 7);
  }
}

TEST_F(DisplayTest, SolidBoxAndLinesIncludeTheirEndPoints) {
  display.SetMode(DisplayMode::Vga12h);
  display.DrawBox(10, 20, 13, 22, 5);
  int set = 0;
  // The area searched reaches two dots beyond the box on every side, so a dot drawn outside the
  // outline is caught.
  for (int y = 18; y < 25; ++y)
    for (int x = 8; x < 16; ++x) {
      const bool edge = (x == 10 || x == 13) && y >= 20 && y <= 22;
      const bool topOrBottom = (y == 20 || y == 22) && x >= 10 && x <= 13;
      EXPECT_EQ(display.Dot(x, y), edge || topOrBottom ? 5 : 0) << x << "," << y;
      set += display.Dot(x, y) == 5;
    }
  // The top and bottom rows give 4 dots each and the middle row 2, with corners counted once.
  EXPECT_EQ(set, 10);  // a 4 x 3 outline

  // A line holds both end points and one dot per step of its longer axis.
  struct Line {
    int x0, y0, x1, y1;
  };
  // The lines run straight down, right to left, shallow and steep, so each axis leads at least
  // once and some steps go backwards.
  for (const Line& l : {Line{100, 10, 100, 15}, Line{300, 5, 290, 5}, Line{0, 0, 9, 3}, Line{50, 50, 45, 60}}) {
    // Without clearing, the dots of the previous line would be added to the count.
    display.ClearScreen();
    display.DrawLine(l.x0, l.y0, l.x1, l.y1, 12);
    EXPECT_EQ(display.Dot(l.x0, l.y0), 12);
    EXPECT_EQ(display.Dot(l.x1, l.y1), 12);
    int dots = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 640; ++x) dots += display.Dot(x, y) == 12;
    // The line from (0, 0) to (9, 3) needs 9 + 1 = 10 dots, and the one from (50, 50) to (45, 60)
    // needs 10 + 1 = 11.
    EXPECT_EQ(dots, std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1);
  }
}

TEST_F(DisplayTest, FillCopyOutAndCopyInRoundTrip) {
  display.SetMode(DisplayMode::Vga12h);
  // Neighbouring dots differ both across and down, so a copy that is off by one dot shows up. Dot
  // (10, 20) is (70 + 60) & 15 = 2.
  auto pattern = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) & 15); };
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) display.SetDot(x, y, pattern(x, y));

  // Both corners belong to the block: 49 - 10 + 1 = 40 wide and 39 - 20 + 1 = 20 high, with dots
  // stored row by row from the top left.
  const DotBlock block = display.CopyOut(49, 39, 10, 20);  // corners in any order
  ASSERT_EQ(block.width, 40);
  ASSERT_EQ(block.height, 20);
  ASSERT_EQ(block.dots.size(), 800u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(block.dots[y * 40 + x], pattern(10 + x, 20 + y));

  display.FillBox(5, 5, 2, 2, 9);  // inclusive, corners in any order
  // The area checked is one dot wider than the filled square 2..5 on every side, which would
  // reveal an overrun.
  for (int y = 1; y <= 6; ++y)
    for (int x = 1; x <= 6; ++x)
      EXPECT_EQ(display.Dot(x, y), x >= 2 && x <= 5 && y >= 2 && y <= 5 ? 9 : pattern(x, y)) << x << "," << y;

  // Back in at another place, clipped at the right and bottom edges.
  display.CopyIn(620, 470, block);
  for (int y = 460; y < 480; ++y)
    for (int x = 600; x < 640; ++x) {
      // Only 20 columns and 10 rows of the block fit here. Its first dot came from (10, 20), hence
      // the offsets in the expected pattern.
      const bool inside = x >= 620 && y >= 470;
      ASSERT_EQ(display.Dot(x, y), inside ? pattern(10 + x - 620, 20 + y - 470) : pattern(x, y)) << x << "," << y;
    }
  // And clipped at the left and top edges.
  display.CopyIn(-30, -15, block);
  // Cutting 30 columns and 15 rows leaves 10 by 5. Screen dot (0, 0) shows the block's dot (30,
  // 15), which came from (40, 35).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(display.Dot(x, y), pattern(10 + x + 30, 20 + y + 15));

  // A block reaching off the screen keeps its size; the missing dots read 0.
  const DotBlock edge = display.CopyOut(638, 478, 641, 479);
  ASSERT_EQ(edge.width, 4);
  ASSERT_EQ(edge.dots.size(), 8u);
  // With rows of 4, index 2 is the point (640, 478) and index 7 is (641, 479), both beyond the
  // right edge.
  EXPECT_EQ(edge.dots[2], 0);
  EXPECT_EQ(edge.dots[7], 0);
}

// ---- rendering -------------------------------------------------------------

TEST_F(DisplayTest, RenderShowsDotsThroughTheColourRegisters) {
  display.SetMode(DisplayMode::Vga13h);
  for (int v = 0; v < 64; ++v) {
    // The three components differ for nearly every v, so swapped channels would be noticed.
    display.SetColourRegister(v, Rgb666(v, 63 - v, v / 2));
    display.SetDot(v, 3, static_cast<std::uint8_t>(v));
  }
  const RgbImage image = display.Render();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  ASSERT_EQ(image.rgb.size(), 320u * 200 * 3);
  // Widens 0..63 to 0..255 with rounding: 63 gives 255, 21 gives 85, and 1 gives 4.05, which
  // becomes 4.
  auto eight = [](int v) { return static_cast<int>(std::lround(v * 255.0 / 63.0)); };
  for (int v = 0; v < 64; ++v) {
    // Three bytes per dot, row by row: the first dot of row 3 starts at byte 960 * 3 = 2880.
    const std::size_t at = (3 * 320 + static_cast<std::size_t>(v)) * 3;
    EXPECT_EQ(image.rgb[at], eight(v)) << v;
    EXPECT_EQ(image.rgb[at + 1], eight(63 - v)) << v;
    EXPECT_EQ(image.rgb[at + 2], eight(v / 2)) << v;
  }

  // Mode 12h: dot colour k shows through register k.
  display.SetMode(DisplayMode::Vga12h);
  display.SetColourRegister(6, Rgb666(63, 0, 21));
  display.SetDot(639, 479, 6);
  const RgbImage twelve = display.Render();
  ASSERT_EQ(twelve.width, 640);
  ASSERT_EQ(twelve.height, 480);
  const std::size_t last = (479 * 640 + 639) * 3;
  EXPECT_EQ(twelve.rgb[last], 255);
  EXPECT_EQ(twelve.rgb[last + 1], 0);
  EXPECT_EQ(twelve.rgb[last + 2], 85);
  // The first dot was never drawn, so it shows register 0, which is black by default.
  EXPECT_EQ(twelve.rgb[0], 0);
}

TEST_F(DisplayTest, RenderDrawsTextModeCellsInLightGreyOnBlack) {
  display.MoveCursor(2, 3);
  display.Print("A");
  const RgbImage image = display.Render();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  const Font& font = VgaFont16();
  const int glyph = *font.GlyphIndex(U'A');
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      // Row 2, column 3 starts 16 lines down and 2 * 8 = 16 dots across.
      const std::size_t at = ((16 + static_cast<std::size_t>(y)) * 640 + 16 + x) * 3;
      const int expected = font.Ink(glyph, x, y) ? 170 : 0;  // register 7 is 42,42,42
      for (int k = 0; k < 3; ++k) ASSERT_EQ(image.rgb[at + k], expected) << x << "," << y;
    }
}

TEST_F(DisplayTest, ChangeCountGrowsOnEveryVisibleChange) {
  display.SetMode(DisplayMode::Vga12h);
  // The changes run in this order on one display. The mode switch comes last because the scroll
  // entry relies on row 30 being the bottom row, as it is in mode 12h.
  const std::pair<const char*, std::function<void(Display&)>> changes[] = {
      {"dot", [](Display& d) { d.SetDot(1, 1, 3); }},
      {"text", [](Display& d) { d.Print("x"); }},
      {"palette", [](Display& d) { d.SetColourRegister(2, Rgb666(1, 1, 1)); }},
      {"clear", [](Display& d) { d.ClearScreen(); }},
      {"line", [](Display& d) { d.DrawLine(0, 0, 5, 5, 2); }},
      {"box", [](Display& d) { d.DrawBox(0, 0, 5, 5, 2); }},
      {"fill", [](Display& d) { d.FillBox(0, 0, 5, 5, 2); }},
      {"copy in", [](Display& d) { d.CopyIn(0, 0, d.CopyOut(10, 10, 12, 12)); }},
      {"scroll",
       [](Display& d) {
         d.MoveCursor(30, 1);
         d.LineBreak();
       }},
      {"mode", [](Display& d) { d.SetMode(DisplayMode::Vga13h); }},
  };
  for (const auto& [what, change] : changes) {
    const std::uint64_t before = display.ChangeCount();
    change(display);
    // Only growth is required, since one call may count several changes.
    EXPECT_GT(display.ChangeCount(), before) << what;
  }
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// The front end's dirty flag: set by every change of what the screen shows,
// in mode 13h also by bank A000h written behind the display's back, and
// clear again once taken while nothing changes.
TEST_F(DisplayTest, TheFrameIsDirtyOnlyAfterAChange) {
  // Taking the flag also clears it, so most changes below are followed by two takes: the first
  // must report the change and the second must not.
  display.SetMode(DisplayMode::Vga13h);
  EXPECT_TRUE(display.TakeFrameChanged());
  EXPECT_FALSE(display.TakeFrameChanged());
  bank[320 * 150 + 7] = 33;  // the engine's way of drawing a received dot
  EXPECT_TRUE(display.TakeFrameChanged());
  EXPECT_FALSE(display.TakeFrameChanged());
  bank[320 * 150 + 7] = 33;  // the same value again: nothing to show
  EXPECT_FALSE(display.TakeFrameChanged());
  // Register 33 is the one the dot just drawn shows through, so the picture changes although no
  // byte of the bank does.
  display.SetColourRegister(33, Rgb666{1, 2, 3});
  EXPECT_TRUE(display.TakeFrameChanged());
  display.SetMode(DisplayMode::Text80x25);
  // Taking the flag here uses up the mode switch, so that the write to the bank below is judged by
  // itself.
  EXPECT_TRUE(display.TakeFrameChanged());
  EXPECT_FALSE(display.TakeFrameChanged());
  bank[5] = 1;  // outside mode 13h the bank is not on the screen
  EXPECT_FALSE(display.TakeFrameChanged());
  display.Print("CQ");
  EXPECT_TRUE(display.TakeFrameChanged());
}

}  // namespace
}  // namespace quavel
