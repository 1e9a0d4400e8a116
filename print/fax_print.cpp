// The fax print: CenterFaxForPrint, PrintScreenDithered and the FaxPrint
// screen (key "P" of the fax picture screen).
//
// Stream, ESC = 1Bh, nothing between the pieces:
//   ESC "E"  ESC "*t300R"  ESC "*r0A"                     reset, 300 dpi, start raster
//   per printed row: ESC "*p+1y", 4 x (ESC "*b300W", 300 bytes)
//   ESC "*rB"  ESC "E"                                     end raster, reset (eject)
// Screen row y is printed unless y mod 5 is 4; raster byte k of a line covers
// screen columns 2k and 2k+1, and bytes 20..319 (columns 40..639) are sent.
#include "print/fax_print.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/picture_geometry.h"
#include "platform/printer.h"

namespace quavel {

namespace {

constexpr int kCentredFirstColumn = 84;
constexpr int kCentreBandRows = 120;
constexpr std::uint8_t kWhite = 15;

constexpr int kBlockRows = 4;          // raster lines per screen row
constexpr int kRasterBytesFull = 320;  // screen columns 0..639, two to a byte
constexpr int kRasterBytesSent = 300;  // screen columns 40..639
constexpr int kRasterFirstByteSent = kRasterBytesFull - kRasterBytesSent;
constexpr int kSkipCycle = 5;  // the fifth row of every five is not sent
constexpr int kLevels = 17;    // dither levels 0..16

constexpr char kEsc = 0x1B;

// The threshold matrix as text: four rows of four right-aligned fields three
// characters wide, read with a text-to-number conversion at every print.
constexpr std::array<std::string_view, kBlockRows> kDitherMatrixText{
    " 11 13  6  8            ",
    "  9 15  2  4            ",
    "  5  7 12 14            ",
    "  1  3 10 16            ",
};
constexpr int kMatrixFieldWidth = 3;

// Colour index -> dither level; level 3 is not used.
constexpr std::array<std::uint8_t, 16> kPrintLevel{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

using NibbleTable = std::array<std::array<std::uint8_t, kBlockRows>, kLevels>;

struct DitherTables {
  NibbleTable left{};   // block columns 1..4 in bits 7..4
  NibbleTable right{};  // block columns 1..4 in bits 3..0
};

// The value of one numeric field of the matrix text (blanks before it skipped).
int MatrixField(std::string_view row, int column) {
  std::string_view field = row.substr(static_cast<std::size_t>(column * kMatrixFieldWidth), kMatrixFieldWidth);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  int value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

// LeftNibble and RightNibble for every level and block row: a printer dot is
// set exactly when its threshold exceeds the level.
DitherTables BuildDitherTables() {
  DitherTables tables;
  for (int level = 0; level < kLevels; ++level) {
    for (int row = 0; row < kBlockRows; ++row) {
      std::uint8_t left = 0, right = 0;
      for (int column = 0; column < kBlockRows; ++column) {
        if (MatrixField(kDitherMatrixText[static_cast<std::size_t>(row)], column) > level) {
          left = static_cast<std::uint8_t>(left | (0x80 >> column));
          right = static_cast<std::uint8_t>(right | (0x08 >> column));
        }
      }
      tables.left[static_cast<std::size_t>(level)][static_cast<std::size_t>(row)] = left;
      tables.right[static_cast<std::size_t>(level)][static_cast<std::size_t>(row)] = right;
    }
  }
  return tables;
}

void Send(PrinterStream& out, std::string_view command) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = static_cast<std::uint8_t>(kEsc);
  for (std::size_t i = 0; i < command.size(); ++i) bytes[i + 1] = static_cast<std::uint8_t>(command[i]);
  out.Write(std::span<const std::uint8_t>(bytes.data(), command.size() + 1));
}

// One printed screen row as sent: the move down and four raster lines.
constexpr std::string_view kMoveDown = "*p+1y";
constexpr std::string_view kRasterLine = "*b300W";
constexpr std::size_t kRowBytes = (1 + kMoveDown.size()) + kBlockRows * (1 + kRasterLine.size() + kRasterBytesSent);

}  // namespace

void CenterFaxForPrint(Program& p) {
  Display& d = p.pc.display;
  for (int top = 0; top < kScreenHeightDots; top += kCentreBandRows) {
    const int bottom = top + kCentreBandRows - 1;
    const DotBlock band = d.CopyOut(kFaxFirstColumn, top, kScreenWidthDots - 1, bottom);
    d.FillBox(0, top, kScreenWidthDots - 1, bottom, kWhite);
    d.CopyIn(kCentredFirstColumn, top, band);
  }
}

Screen PrintScreenDithered(Program& p) {
  const Screen menu = FamilyMenu(p);
  p.errorFallback = menu;
  const DitherTables tables = BuildDitherTables();
  const Display& d = p.pc.display;

  PrinterStream out(p.pc.printer);
  Send(out, "E");
  Send(out, "*t300R");
  Send(out, "*r0A");

  std::array<std::array<std::uint8_t, kRasterBytesFull>, kBlockRows> raster{};
  std::array<std::uint8_t, kRowBytes> row{};
  int cycle = 1;
  for (int y = 0; y < kScreenHeightDots; ++y) {
    for (int k = 0; k < kRasterBytesFull; ++k) {
      const auto leftLevel = kPrintLevel[d.Dot(2 * k, y).value_or(0) & 0x0F];
      const auto rightLevel = kPrintLevel[d.Dot(2 * k + 1, y).value_or(0) & 0x0F];
      for (int r = 0; r < kBlockRows; ++r) {
        raster[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(tables.left[leftLevel][static_cast<std::size_t>(r)] |
                                      tables.right[rightLevel][static_cast<std::size_t>(r)]);
      }
    }
    if (cycle != kSkipCycle) {
      std::size_t at = 0;
      row[at++] = static_cast<std::uint8_t>(kEsc);
      for (char c : kMoveDown) row[at++] = static_cast<std::uint8_t>(c);
      for (const auto& line : raster) {
        row[at++] = static_cast<std::uint8_t>(kEsc);
        for (char c : kRasterLine) row[at++] = static_cast<std::uint8_t>(c);
        for (int k = kRasterFirstByteSent; k < kRasterBytesFull; ++k) row[at++] = line[static_cast<std::size_t>(k)];
      }
      out.Write(row);
    }
    cycle = cycle == kSkipCycle ? 1 : cycle + 1;
  }

  Send(out, "*rB");
  Send(out, "E");
  out.Finish();
  p.pc.speaker.Beep();
  return menu;
}

Screen FaxPrint(Program& p) {
  CenterFaxForPrint(p);
  return PrintScreenDithered(p);
}

}  // namespace quavel
