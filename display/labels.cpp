// The two picture labels, both made by printing text with the display's own
// font and reading the dots back:
//   StationLabel  bank 8000h offsets 512..1396, 15 rows x 59 dots, 0 or 60,
//                 captured once at start-up from text row 2 of a mode-12h
//                 screen, stamped into rows 0..14, columns 64..122 of every
//                 transmitted SSTV picture;
//   fax label     a typed line of up to 60 characters, packed white-on-black
//                 inverted into the label strip, fax lines 450..479 (bank
//                 7000h offsets C200h..DFFFh).
#include "display/labels.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "display/frames.h"
#include "engine/engine_mode.h"
#include "platform/utf8.h"
#include "store/ask_line.h"

namespace quavel {

namespace {

constexpr std::uint16_t kLabelOffset = 512;
constexpr int kLabelRows = 15;
constexpr int kLabelColumns = 59;
constexpr std::uint8_t kLabelInk = 60;
constexpr int kLabelFirstDotRow = 16;  // text row 2 of the 8x16 cells
constexpr int kStampFirstColumn = 64;

constexpr int kFaxLabelMaxCharacters = 60;
constexpr std::uint16_t kLabelStripOffset = 0xC200;  // plane byte index 115,200
constexpr int kStripFirstDotRow = 5;                 // screen row y is fax line 445 + y
constexpr int kStripDotRows = 30;
constexpr int kPlaneBytesPerLine = 256;

// The colour of a dot of the current screen; 0 where there is none.
std::uint8_t DotColour(const Display& d, int x, int y) { return d.Dot(x, y).value_or(0); }

}  // namespace

// Reads dot rows 16..30, columns 0..58 of the screen into StationLabel.
void CaptureStationLabel(Program& p) {
  BankBytes& table = p.pc.banks[kTableBank];
  std::uint16_t at = kLabelOffset;
  for (int y = kLabelFirstDotRow; y < kLabelFirstDotRow + kLabelRows; ++y) {
    for (int x = 0; x < kLabelColumns; ++x) {
      table[at++] = DotColour(p.pc.display, x, y) == 0 ? 0 : kLabelInk;
    }
  }
}

// Copies StationLabel, unshifted, into rows 0..14, columns 64..122 of the
// SSTV frame. The walk starts at the label's first byte (offset 512), so only
// label dots reach the transmitted picture.
void StampSstvLabel(Program& p) {
  const BankBytes& table = p.pc.banks[kTableBank];
  BankBytes& frame = p.pc.banks[kFrameBank];
  std::uint16_t from = kLabelOffset;
  for (int y = 0; y < kLabelRows; ++y) {
    for (int x = kStampFirstColumn; x < kStampFirstColumn + kLabelColumns; ++x) {
      frame[320 * y + x] = table[from++];
    }
  }
}

// Asks for a label of up to 60 characters, writes it as the label strip of
// the fax picture and shows the picture.
Screen AddFaxLabel(Program& p) {
  Display& d = p.pc.display;
  std::string label;
  for (;;) {
    d.ClearScreen();
    PrintLine(p, "Input label (60 char. max).......");
    EmptyLines(p, 1);
    PrintLine(p, "   ____________________________________________________________");
    EmptyLines(p, 1);
    label = AskLine(p, "");
    d.SetMode(DisplayMode::Vga12h);
    d.ClearScreen();
    if (static_cast<int>(Utf8Length(label)) <= kFaxLabelMaxCharacters) break;
  }

  const int half = static_cast<int>(Utf8Length(label)) / 2;
  EmptyLines(p, 1);
  d.MoveCursor(d.CursorRow(), std::max(1, 30 - half));
  PrintLine(p, label);

  BankBytes& plane = p.pc.banks[kFaxBankHigh];
  std::uint16_t at = kLabelStripOffset;
  for (int y = kStripFirstDotRow; y < kStripFirstDotRow + kStripDotRows; ++y) {
    for (int x = 1; x < 2 * kPlaneBytesPerLine; x += 2) {
      const int left = 15 - (DotColour(d, x, y) & 0x0F);
      const int right = 15 - (DotColour(d, x + 1, y) & 0x0F);
      plane[at++] = static_cast<std::uint8_t>(16 * left + right);
    }
  }

  DrawFaxDisplayFrame(p);
  p.shell.engineMode = ModeByte(EngineMode::FaxRedraw);
  return Screen::CallEngine;
}

}  // namespace quavel
