// The batch print routine (key "P" of the SSTV menu): asks for up to four
// SSTV picture files, lays their central parts out two by two on a white
// 640x480 page screen and prints it.
//
//   slot  origin      columns    rows
//   1     (40, 0)     40..305    0..199
//   2     (330, 0)    330..595   0..199
//   3     (40, 220)   40..305    220..419
//   4     (330, 220)  330..595   220..419
#include "print/batch_page.h"

#include <array>
#include <cmath>
#include <string>

#include "console/console.h"
#include "display/frames.h"
#include "platform/picture_geometry.h"
#include "print/fax_print.h"
#include "store/ask_line.h"
#include "store/formats/memory_image.h"
#include "store/list_files.h"

namespace quavel {

namespace {

// Collects all four names while the file list is still on screen, then turns the display into the
// page. Each picture passes through the one bank at kFaxBankLow, so it must be drawn before the
// next load replaces it. The display serves as the page buffer: PrintScreenDithered reads the dots
// back from it.
constexpr const char* kSstvListPattern = "????????.stv";
constexpr int kSlotWidthDots = 266;
constexpr int kSlotHeightDots = 200;
constexpr int kPictureFirstColumn = 45;
constexpr int kBrightestPageColour = 15;
constexpr std::uint8_t kWhite = 15;

struct Slot {
  const char* promptWord;
  int x0, y0;
};

// Origins start at column 40, the first column PrintScreenDithered sends; dots further left would
// be lost.
constexpr std::array<Slot, 4> kSlots{{
    {"File ", 40, 0},
    {"File ", 330, 0},
    {"File ", 40, 220},
    {"file ", 330, 220},
}};

}  // namespace

void PlaceSstvPicture(Program& p, int x0, int y0) {
  const BankBytes& bank = p.pc.banks[kFaxBankLow];
  Display& d = p.pc.display;
  for (int r = 0; r < kSlotHeightDots; ++r) {
    for (int c = 0; c < kSlotWidthDots; ++c) {
      const std::uint8_t v = bank[static_cast<std::size_t>(kPictureFirstColumn + kFrameWidth * r + c)];
      // Rounds v/4 to the nearest whole number, halves up: 1 gives 0, 2 gives 1, 61 gives 15.
      int g = static_cast<int>(std::floor(static_cast<float>(v) / 4.0f + 0.5f));
      // From 62 up the result is 16 or more; the print masks colours with 0Fh, so a stored 16
      // would come out as 0, full ink instead of none.
      if (g > kBrightestPageColour) g = kBrightestPageColour;
      d.SetDot(x0 + c, y0 + r, static_cast<std::uint8_t>(g));
    }
  }
}

Screen BatchPrintPage(Program& p) {
  p.errorFallback = Screen::SstvMenu;
  Display& d = p.pc.display;
  d.ClearScreen();
  PrintCentred(p, "<BATCH PRINT ROUTINE>");
  EmptyLines(p, 1);
  p.shell.lastFileName = kSstvListPattern;
  ListFiles(p, kSstvListPattern);
  EmptyLines(p, 1);

  std::array<std::string, kSlots.size()> names;
  for (std::size_t k = 0; k < kSlots.size(); ++k) {
    PrintLine(p, std::string(kSlots[k].promptWord) + FormatNumber(static_cast<long>(k + 1)) + " (no extension)", 0);
    names[k] = AskLine(p, "");
  }

  d.ClearScreen();
  DrawPageFrame(p);
  // Colour 15 prints at dither level 16, which no threshold exceeds, so margins and unused slots
  // take no ink.
  d.FillBox(0, 0, 639, 479, kWhite);
  for (std::size_t k = 0; k < kSlots.size(); ++k) {
    // An empty name leaves its slot white and the others keep their places: names 1 and 3 alone
    // fill slots 1 and 3.
    if (names[k].empty()) continue;
    p.shell.lastFileName = names[k] + ".stv";
    LoadBankFile(p.pc.banks, p.shell.lastFileName, kFaxBankLow);
    PlaceSstvPicture(p, kSlots[k].x0, kSlots[k].y0);
  }
  return PrintScreenDithered(p);
}

}  // namespace quavel
