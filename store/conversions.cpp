// The file conversions (main menu key "3"): a 640x480 screen dump of 307,200
// bytes into a fax picture pair, a fax picture pair into an SSTV picture file,
// and a 320-wide memory image ("64K binary") into an SSTV picture file.
//
// Safety: a 307K input shorter than 307,200 bytes (or missing) fails before
// anything is written; a longer one is converted from its first 307,200 bytes
// and kept. An input is never deleted when it is the same file as an output,
// and deletion is always the last step, after the outputs are in place.
#include "store/conversions.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "display/palettes.h"
#include "platform/commit_journal.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/picture_geometry.h"
#include "store/ask_line.h"
#include "store/formats/memory_image.h"

namespace quavel {

namespace {

constexpr std::size_t kDumpBytes = 307200;  // 480 lines of 640 one-byte dots
constexpr int kDumpLineBytes = 640;
constexpr std::uint8_t kDumpWhiteToBlack = 15;  // colour 15 becomes level 0
constexpr int kLineCounterRow = 8;
constexpr int kLineCounterColumn = 7;

constexpr int kSstvFirstColumn = 64;
constexpr std::size_t kScaleProbeBytes = 16385;  // offsets 0..16,384 decide the scaling

// True when `output` names an existing file that is the same file as the
// existing input at `inputPath` (case-blind lookup, links followed).
bool IsSameFile(const std::string& inputPath, const std::string& output) {
  const std::string found = files::FindExisting(output);
  if (found.empty() || inputPath.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(inputPath, found, ec) && !ec;
}

// The SSTV screen of both SSTV conversions: mode 13h, the 64 greys and the
// legend in rows 1, 3, 5, 7, 9.
void DrawConversionFrame(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga13h);
  d.ClearScreen();
  SetSstvGreyPalette(d);
  for (const char* line : {"<S>", "", "<T>", "", "<C>", "", "<R>", "", "<Q>"}) PrintLine(p, line);
}

// The dot value of byte v for a 64K input whose probe maximum is m, in single
// precision, halves rounded to the even neighbour; the dot keeps the low
// eight bits of the product.
std::uint8_t ScaledDot(int m, std::uint8_t v) {
  int value = 0;
  if (m >= 128) {
    value = static_cast<int>(std::nearbyint(static_cast<float>(v) / 4.0f));
  } else if (m >= 64) {
    value = static_cast<int>(std::nearbyint(static_cast<float>(v) / 2.0f));
  } else if (m >= 32) {
    value = v;
  } else if (m >= 17) {
    value = 2 * v;
  } else {
    value = v == 15 ? 0 : 4 * v;
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

// The two prompts that open the 307K and 64K conversions.
void PrintInputPrompt(Program& p) {
  PrintLine(p, "Input file to convert (include drive and extension if not default) or <Q>");
  PrintLine(p, "to quit....");
  EmptyLines(p, 1);
}

}  // namespace

Screen ConversionMenu(Program& p) {
  p.shell.family.clear();
  p.errorFallback = Screen::ConversionMenu;
  Display& d = p.pc.display;
  d.ClearScreen();
  d.SetMode(DisplayMode::Vga12h);
  d.SetMode(DisplayMode::Text80x25);
  d.ClearScreen();
  PrintCentred(p, "<FILE CONVERSION OPTIONS>");
  EmptyLines(p, 2);
  PrintCentred(p, "<1> 307K binary to 480 line fax");
  EmptyLines(p, 1);
  PrintCentred(p, "<2> 480 line fax to SSTV       ");
  EmptyLines(p, 1);
  PrintCentred(p, "<3> 64K binary to SSTV         ");
  EmptyLines(p, 1);
  PrintCentred(p, "<Q>uit file conversion         ");
  EmptyLines(p, 2);
  PrintCentred(p, "Key desired option...");
  for (;;) {
    switch (WaitMenuKey(p)) {
      case U'1': return Screen::Convert307kToFax;
      case U'2': return Screen::ConvertFaxToSstv;
      case U'3': return Screen::Convert64kToSstv;
      case U'Q': return Screen::MainMenu;
      default: break;  // ignored; the menu is not redrawn
    }
  }
}

namespace {

// The dump's 512 picture columns of each of its 480 lines into FaxPlane,
// two pixels a byte, with the line counter shown as each line ends.
void PackDumpIntoFaxPlane(Program& p, const std::vector<std::uint8_t>& dump) {
  Display& d = p.pc.display;
  BankBytes* bank = &p.pc.banks[kFaxBankLow];
  std::size_t offset = 0;
  int x = 0;
  long line = 0;
  for (std::size_t i = 0; i < kDumpBytes; i += 2) {
    std::uint8_t b1 = dump[i] & 0x0F, b2 = dump[i + 1] & 0x0F;
    if (x >= kFaxFirstColumn) {
      if (b1 == kDumpWhiteToBlack) b1 = 0;
      if (b2 == kDumpWhiteToBlack) b2 = 0;
      (*bank)[offset++] = static_cast<std::uint8_t>((b1 << 4) | b2);
      if (offset == bank->size()) {
        bank = &p.pc.banks[kFaxBankHigh];
        offset = 0;
      }
    }
    x += 2;
    if (x >= kDumpLineBytes) {
      x = 0;
      d.MoveCursor(kLineCounterRow, kLineCounterColumn);
      PrintLine(p, FormatNumber(line));
      ++line;
    }
  }
}

}  // namespace

Screen Convert307kToFax(Program& p) {
  Display& d = p.pc.display;
  d.ClearScreen();
  PrintCentred(p, "<QUAVEL FILE CONVERSION>");
  EmptyLines(p, 2);
  PrintInputPrompt(p);
  const std::string input = AskLine(p, "");
  d.ClearScreen();
  if (IsQuitAnswer(input)) return Screen::ConversionMenu;
  PrintLine(p, "Input QUAVEL file name (8 char. max, no extension)..");
  EmptyLines(p, 1);
  const std::string output = AskLine(p, "");

  d.ClearScreen();
  EmptyLines(p, 1);
  PrintCentred(p, "QUAVEL BINARY FILE CONVERSION");
  EmptyLines(p, 2);
  PrintCentred(p, "Converting file [" + input + "]");
  EmptyLines(p, 2);
  d.MoveCursor(kLineCounterRow, 1);
  PrintLine(p, "Line: ");

  // One byte more than a dump, to tell an exact dump from a longer file.
  const std::vector<std::uint8_t> dump = files::ReadFile(input, kDumpBytes + 1);
  if (dump.size() < kDumpBytes) throw FileError("Cannot read " + input + " (shorter than 307,200 bytes)");
  const bool exactDump = dump.size() == kDumpBytes;
  const std::string inputPath = files::FindExisting(input);

  PackDumpIntoFaxPlane(p, dump);

  bool inputIsOutput = false;
  std::array<files::StagedFile, 2> staged{
      [&] {
        p.shell.lastFileName = output + ".a";
        inputIsOutput = inputIsOutput || IsSameFile(inputPath, p.shell.lastFileName);
        return files::StagedFile(p.shell.lastFileName, MemoryImageBytes(p.pc.banks, kFaxBankLow));
      }(),
      [&] {
        p.shell.lastFileName = output + ".b";
        inputIsOutput = inputIsOutput || IsSameFile(inputPath, p.shell.lastFileName);
        return files::StagedFile(p.shell.lastFileName, MemoryImageBytes(p.pc.banks, kFaxBankHigh));
      }(),
  };
  files::CommitStaged(staged);
  if (exactDump && !inputIsOutput) files::DeleteFile(input);
  return Screen::ConversionMenu;
}

Screen ConvertFaxToSstv(Program& p) {
  Display& d = p.pc.display;
  d.ClearScreen();
  PrintCentred(p, "<480 LINE FAX TO SSTV FILE CONVERSION>");
  EmptyLines(p, 2);
  const std::string fax = AskLine(p, "Fax file to convert (drive/path if not default) or <Q> to quit");
  d.ClearScreen();
  if (IsQuitAnswer(fax)) return Screen::ConversionMenu;
  EmptyLines(p, 2);
  const std::string output = AskLine(p, "SSTV file name (8 char. max., no extension)");

  d.ClearScreen();
  p.shell.lastFileName = fax + ".a";
  LoadBankFile(p.pc.banks, p.shell.lastFileName, kFaxBankLow);
  p.shell.lastFileName = fax + ".b";
  LoadBankFile(p.pc.banks, p.shell.lastFileName, kFaxBankHigh);

  DrawConversionFrame(p);
  // The plane byte holding fax columns c, c+1 of line r.
  const auto planeByte = [&](int r, int c) {
    const std::size_t i = 256 * static_cast<std::size_t>(r) + static_cast<std::size_t>(c / 2);
    return i < 65536 ? p.pc.banks[kFaxBankLow][i] : p.pc.banks[kFaxBankHigh][i - 65536];
  };
  const auto nibbleSum = [](std::uint8_t b) { return (b >> 4) + (b & 0x0F); };
  for (int y = 0; y < kFrameRows; ++y) {
    for (int x = kSstvFirstColumn; x < kFrameWidth; ++x) {
      const int c = 2 * (x - kSstvFirstColumn);
      const int sum = nibbleSum(planeByte(2 * y, c)) + nibbleSum(planeByte(2 * y + 1, c));
      d.SetDot(x, y, static_cast<std::uint8_t>(sum));
    }
  }
  p.shell.lastFileName = output + ".stv";
  SaveBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  return Screen::ConversionMenu;
}

Screen Convert64kToSstv(Program& p) {
  Display& d = p.pc.display;
  d.ClearScreen();
  PrintCentred(p, "64K BINARY TO SSTV FILE CONVERSION");
  EmptyLines(p, 2);
  PrintInputPrompt(p);
  const std::string input = AskLine(p, "");
  d.ClearScreen();
  if (IsQuitAnswer(input)) return Screen::ConversionMenu;
  EmptyLines(p, 2);
  const std::string output = AskLine(p, "SSTV file name (8 char. max, no extension)");

  d.ClearScreen();
  PrintLine(p, "Checking file....");
  files::RepairFolderOf(input);  // a pair save cut short there is undone first
  LoadBankFile(p.pc.banks, input, kFaxBankLow);
  const std::string inputPath = files::FindExisting(input);
  const BankBytes& image = p.pc.banks[kFaxBankLow];
  int m = 0;
  for (std::size_t i = 0; i < kScaleProbeBytes; ++i) m = std::max<int>(m, image[i]);
  std::array<std::uint8_t, 256> scaled{};
  for (int v = 0; v < 256; ++v) scaled[static_cast<std::size_t>(v)] = ScaledDot(m, static_cast<std::uint8_t>(v));

  DrawConversionFrame(p);
  for (int y = 0; y < kFrameRows; ++y) {
    for (int x = kSstvFirstColumn; x < kFrameWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(kSstvFirstColumn + kFrameWidth * y + (x - kSstvFirstColumn));
      d.SetDot(x, y, scaled[image[at]]);
    }
  }
  p.shell.lastFileName = output + ".stv";
  const bool inputIsOutput = IsSameFile(inputPath, p.shell.lastFileName);
  SaveBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  if (!inputIsOutput) files::DeleteFile(input);
  return Screen::ConversionMenu;
}

}  // namespace quavel
