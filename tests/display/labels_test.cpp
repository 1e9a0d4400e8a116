// The station label (captured from the start-up screen, stamped into the SSTV
// frame) and the typed fax label packed into the label strip. References are
// drawn on a separate display with the adapter's font, at the positions the
// label rules give.
#include "display/labels.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/screen_loop.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr std::uint8_t kMarker = 0xAA;

// The text drawn on its own mode-12h screen at text row 2, column `column`.
struct Reference {
  explicit Reference(const std::string& text, int column = 1) {
    display.SetMode(DisplayMode::Vga12h);
    display.MoveCursor(2, column);
    display.Print(text);
  }
  int Dot(int x, int y) const { return display.Dot(x, y).value_or(0); }
  Banks banks;
  Display display{banks[kFrameBank]};
};

class LabelTest : public ::testing::Test {
 protected:
  void ShowStartUpLabel(const std::string& text) {
    r.display.SetMode(DisplayMode::Vga12h);
    r.display.ClearScreen();
    r.display.LineBreak();
    r.display.Print(text);
    r.display.LineBreak();
  }
  std::uint8_t Label(int y, int x) const { return r.banks[kTableBank][512 + 59 * y + x]; }
  Rig r;
};

TEST_F(LabelTest, ShortLabelIsCapturedWhole) {
  r.banks[kTableBank].fill(kMarker);
  ShowStartUpLabel("QUAVEL");
  CaptureStationLabel(r.program);
  const Reference ref("QUAVEL");
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 59; ++x) ASSERT_EQ(Label(y, x), ref.Dot(x, 16 + y) ? 60 : 0) << x << "," << y;
  // Every one of the six characters left ink; the cells after them are blank.
  for (int c = 0; c < 6; ++c) {
    int ink = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 8 * c; x < 8 * c + 8; ++x) ink += Label(y, x) == 60;
    EXPECT_GT(ink, 5) << "character " << c;
  }
  for (int y = 0; y < 15; ++y)
    for (int x = 48; x < 59; ++x) EXPECT_EQ(Label(y, x), 0);
  EXPECT_EQ(r.banks[kTableBank][511], kMarker);
  EXPECT_EQ(r.banks[kTableBank][1397], kMarker);
}

TEST_F(LabelTest, TenCharacterLabelIsCutAfterSevenCharactersAndThreeDotColumns) {
  ShowStartUpLabel("ABCDEFGHIJ");
  // The 16th dot row of the cells is not taken: mark it to see.
  for (int x = 0; x < 59; ++x) r.display.SetDot(x, 31, 15);
  CaptureStationLabel(r.program);
  const Reference ref("ABCDEFGHIJ");
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 59; ++x) ASSERT_EQ(Label(y, x), ref.Dot(x, 16 + y) ? 60 : 0) << x << "," << y;
  // Columns 56..58 are the first three dot columns of "H".
  const Reference h("H", 8);
  int ink = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 56; x < 59; ++x) {
      EXPECT_EQ(Label(y, x), h.Dot(x, 16 + y) ? 60 : 0);
      ink += Label(y, x) != 0;
    }
  EXPECT_GT(ink, 0);
}

TEST_F(LabelTest, StampShowsTheLabelUnshiftedAtColumns64To122OfRows0To14) {
  for (int i = 0; i < 885; ++i) r.banks[kTableBank][512 + i] = (i * 7) % 3 == 0 ? 60 : 0;
  for (int i = 506; i < 512; ++i) r.banks[kTableBank][i] = 33;  // bytes nothing writes
  r.banks[kFrameBank].fill(7);
  StampSstvLabel(r.program);
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t got = r.banks[kFrameBank][320 * y + x];
      if (y < 15 && x >= 64 && x <= 122) {
        ASSERT_EQ(got, Label(y, x - 64)) << x << "," << y;
        ink += got == 60;
      } else {
        ASSERT_EQ(got, 7) << x << "," << y;
      }
    }
  }
  EXPECT_GT(ink, 200);
  // Stamping again changes nothing.
  const BankBytes once = r.banks[kFrameBank];
  StampSstvLabel(r.program);
  EXPECT_EQ(r.banks[kFrameBank], once);
}

// The fax label: the answer's length decides where it stands.
struct FaxLabelCase {
  const char* name;
  std::string typed;  // the answers, each ended by Enter
  std::string label;  // the one that is used
  int textColumn;
};

TEST_F(LabelTest, FaxLabelIsPackedIntoTheStripInvertedFromScreenColumn1) {
  const std::string sixty(60, 'W');
  const std::string sixtyOne = std::string(30, 'x') + "," + std::string(30, 'y');
  const std::vector<FaxLabelCase> cases = {
      {"one character", "A\r", "A", 30},
      {"sixty characters", "\"" + sixty + "\"\r", sixty, 1},
      {"sixty-one characters, asked again", "\"" + sixtyOne + "\"\r" + "Ok 2\r", "Ok 2", 28},
      {"empty", "\r", "", 30},
  };
  for (const FaxLabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig fresh;
    fresh.banks[kFaxBankLow].fill(0x35);
    fresh.banks[kFaxBankHigh].fill(0x35);
    for (char ch : c.typed) fresh.keyboard.Type(std::u32string(1, static_cast<char32_t>(ch)));
    EXPECT_EQ(RunScreen(fresh.program, Screen::AddFaxLabel), Screen::CallEngine);
    EXPECT_EQ(fresh.program.shell.engineMode, 4);
    EXPECT_EQ(fresh.keyboard.Left(), 0u);
    const Reference ref(c.label, c.textColumn);
    const BankBytes& plane = fresh.banks[kFaxBankHigh];
    int ink = 0;
    for (int line = 450; line < 480; ++line) {
      for (int x = 0; x < 512; ++x) {
        const int i = 256 * (line - 256) + x / 2;
        const int level = x % 2 == 0 ? plane[i] >> 4 : plane[i] & 0x0F;
        const int y = line - 445;
        ASSERT_EQ(level, 15 - ref.Dot(x + 1, y)) << "line " << line << " column " << x;
        ink += level == 0;
        if (line < 461 || line > 476) {
          ASSERT_EQ(level, 15);
        }
      }
    }
    EXPECT_EQ(ink > 0, !c.label.empty());
    // Nothing above the strip, and nothing of the spare area, changed.
    EXPECT_EQ(plane[256 * (449 - 256) + 255], 0x35);
    EXPECT_EQ(plane[0xE000], 0x35);
    EXPECT_EQ(fresh.banks[kFaxBankLow][0], 0x35);
  }
}

TEST_F(LabelTest, OneCharacterFaxLabelStandsAtPictureColumns231To238) {
  r.keyboard.Type(U"M\r");
  RunScreen(r.program, Screen::AddFaxLabel);
  const BankBytes& plane = r.banks[kFaxBankHigh];
  int minX = 512, maxX = -1;
  for (int line = 450; line < 480; ++line)
    for (int x = 0; x < 512; ++x) {
      const int i = 256 * (line - 256) + x / 2;
      const int level = x % 2 == 0 ? plane[i] >> 4 : plane[i] & 0x0F;
      if (level == 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  EXPECT_GE(minX, 231);
  EXPECT_LE(maxX, 238);
  EXPECT_LT(minX, maxX);
}

}  // namespace
}  // namespace quavel::test
