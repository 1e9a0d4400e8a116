// The commands of quavel-pic over the program's own bank and file code.
//
// Greys: a fax level g (0..15) is the PNG grey 17 g, and a PNG grey y comes
// back as level round(y / 17). An SSTV value v (0..63) is the grey of colour
// register v of the SSTV grey palette on screen, round(v * 255 / 63); values
// above 63 are shown as the screen's default register v shows them. A PNG
// grey comes back as the nearest of SSTV levels 0..60.
#include "app/pic/pic_commands.h"

#include <sys/stat.h>

#include <array>
#include <memory>

#include "app/pic/pcl_render.h"
#include "platform/banks.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "store/formats/grey_picture.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"

namespace quavel::pic {

namespace {

constexpr int kFaxWidth = 512, kFaxHeight = 480;
constexpr int kFaxLineBytes = 256;
constexpr std::uint8_t kFaxWhite = 15;

constexpr int kSstvWidth = 320;

constexpr std::uint8_t kPaper = 255, kInk = 0;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The plane byte of fax line `row`, columns 2k and 2k+1.
std::uint8_t& PlaneByte(Banks& banks, int row, int k) {
  const std::size_t i =
      static_cast<std::size_t>(kFaxLineBytes) * static_cast<std::size_t>(row) + static_cast<std::size_t>(k);
  return i < 65536 ? banks[kFaxBankLow][i] : banks[kFaxBankHigh][i - 65536];
}

// The base name of a fax pair named by "name", "name.a" or "name.b".
std::string FaxBase(const std::string& name) {
  if (EndsWith(name, ".a") || EndsWith(name, ".A")) return name.substr(0, name.size() - 2);
  if (EndsWith(name, ".b") || EndsWith(name, ".B")) return name.substr(0, name.size() - 2);
  return name;
}

bool IsSstvName(const std::string& name) { return EndsWith(name, ".stv") || EndsWith(name, ".STV"); }

// Refuses an output that is one of the inputs on the disk (under any name),
// before anything is written over it.
void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string out = files::FindExisting(output);
  struct stat outStat {};
  if (out.empty() || ::stat(out.c_str(), &outStat) != 0) return;
  for (const std::string& input : inputs) {
    const std::string in = files::FindExisting(input);
    struct stat inStat {};
    if (!in.empty() && ::stat(in.c_str(), &inStat) == 0 && inStat.st_dev == outStat.st_dev &&
        inStat.st_ino == outStat.st_ino) {
      throw FileError("Cannot write " + output + ": it is the input " + input);
    }
  }
}

}  // namespace

void ExportPicture(const std::string& input, const std::string& outputPng) {
  auto banks = std::make_unique<Banks>();
  if (IsSstvName(input)) {
    RefuseOutputOverInput(outputPng, {input});
    LoadBankFile(*banks, input, kFrameBank);
    WriteGreyPng(outputPng, SstvFramePicture(*banks));
    return;
  }
  const std::string base = FaxBase(input);
  RefuseOutputOverInput(outputPng, {base + ".a", base + ".b"});
  LoadBankFile(*banks, base + ".a", kFaxBankLow);
  LoadBankFile(*banks, base + ".b", kFaxBankHigh);
  WriteGreyPng(outputPng, FaxPlanePicture(*banks));
}

std::optional<ColumnRange> ParseColumns(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto number = [](const std::string& digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto first = number(text.substr(0, colon)), last = number(text.substr(colon + 1));
  if (!first || !last || *first > *last || *last >= kSstvWidth) return std::nullopt;
  return ColumnRange{*first, *last};
}

void ImportPicture(const std::string& inputPng, const std::string& output, bool sstv,
                   std::optional<ColumnRange> columns) {
  const GreyPicture source = ReadPictureAsGrey(inputPng);
  auto banks = std::make_unique<Banks>();
  if (sstv) {
    const std::string name = IsSstvName(output) ? output : output + ".stv";
    RefuseOutputOverInput(name, {inputPng});
    PlaceInSstvFrame(source, *banks, columns);
    files::WriteFileAtomic(name, MemoryImageBytes(*banks, kFrameBank));
    return;
  }
  const std::string base = FaxBase(output);
  RefuseOutputOverInput(base + ".a", {inputPng});
  RefuseOutputOverInput(base + ".b", {inputPng});
  const GreyPicture fitted = FitIntoBox(source, kFaxWidth, kFaxHeight, kFaxGreyStep * kFaxWhite);
  for (int r = 0; r < kFaxHeight; ++r) {
    for (int k = 0; k < kFaxLineBytes; ++k) {
      const int left = (fitted.At(2 * k, r) + kFaxGreyStep / 2) / kFaxGreyStep;
      const int right = (fitted.At(2 * k + 1, r) + kFaxGreyStep / 2) / kFaxGreyStep;
      PlaneByte(*banks, r, k) = static_cast<std::uint8_t>((left << 4) | right);
    }
  }
  std::array<files::StagedFile, 2> staged{
      files::StagedFile(base + ".a", MemoryImageBytes(*banks, kFaxBankLow)),
      files::StagedFile(base + ".b", MemoryImageBytes(*banks, kFaxBankHigh)),
  };
  files::CommitStaged(staged);
}

void RenderPage(const std::string& stream, const std::string& outputPng) {
  RefuseOutputOverInput(outputPng, {stream});
  // Read no further than a page can be long, so a huge file costs no memory.
  const std::vector<std::uint8_t> bytes = files::ReadFile(stream, kMaxPageStreamBytes + 1);
  if (bytes.size() > kMaxPageStreamBytes) {
    throw FileError("Cannot read " + stream + ": longer than " + std::to_string(kMaxPageStreamBytes >> 20) +
                    " MiB, not a printed page");
  }
  PrintedPage page;
  try {
    page = RenderPclPage(bytes);
  } catch (const PclError& error) {
    throw PclError(stream + ": " + error.what());
  }
  GreyPicture picture = BlankPicture(page.widthDots, page.heightDots, kPaper);
  for (std::size_t i = 0; i < page.ink.size(); ++i)
    if (page.ink[i]) picture.grey[i] = kInk;
  WriteGreyPng(outputPng, picture);
}

}  // namespace quavel::pic
