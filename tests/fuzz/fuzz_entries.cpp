// The fuzz entries: the program's own parsers on arbitrary bytes, each result
// checked against rules written from the file formats, not from the code.
#include "tests/fuzz/fuzz_entries.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/pic/pcl_render.h"
#include "app/pic/pic_commands.h"
#include "console/screens.h"
#include "platform/device/audio_backends.h"
#include "platform/file_error.h"
#include "app/common/environment.h"
#include "platform/frontend/key_script.h"
#include "platform/png_file.h"
#include "shell/screen_loop.h"
#include "store/formats/memory_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rig.h"

namespace quavel::fuzz {

namespace {

constexpr std::size_t kDumpBytes = 307200;

// A scratch directory for the whole process, emptied before each input.
const std::string& Scratch() {
  static const test::TempDir dir(test::TempDir::Enter::No, "fuzz");
  static const std::string path = dir.path().string();
  return path;
}

std::string Fresh(const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ec)) std::filesystem::remove_all(entry, ec);
  return Scratch() + "/" + name;
}

void Put(const std::string& path, Bytes bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::vector<std::uint8_t>> Get(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The header every memory image the program writes starts with.
bool HasWrittenHeader(const std::vector<std::uint8_t>& file, std::uint16_t bank) {
  return file.size() == kMemoryImageSize && file[0] == 0xFD && file[1] == (bank & 0xFF) && file[2] == (bank >> 8) &&
         file[3] == 0 && file[4] == 0 && file[5] == 0xFF && file[6] == 0xFF;
}

// Runs one conversion screen over the test rig with the answers typed, until
// the program waits for a key that is not there. True when it showed a file
// error.
bool RunConversion(test::Rig& rig, Screen screen, const std::u32string& answers) {
  rig.keyboard.Type(answers);
  try {
    RunScreens(rig.program, screen);
  } catch (const test::KeysExhausted&) {}
  for (const std::string& row : rig.Text()) {
    if (row.find("Cannot ") != std::string::npos || row.find("Invalid file name") != std::string::npos) return true;
  }
  return false;
}

std::u32string Wide(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// v / d rounded to the nearest whole number, an exact half to the even one.
int HalfEven(int v, int d) {
  const int q = v / d, r = v % d;
  if (2 * r > d || (2 * r == d && (q & 1))) return q + 1;
  return q;
}

// The 64K conversion's scaling of byte v by the probe maximum m, from its table.
std::uint8_t Scaled64k(int m, int v) {
  int dot = 0;
  if (m >= 128) dot = HalfEven(v, 4);
  else if (m >= 64) dot = HalfEven(v, 2);
  else if (m >= 32) dot = v;
  else if (m >= 17) dot = 2 * v;
  else dot = v == 15 ? 0 : 4 * v;
  return static_cast<std::uint8_t>(dot & 0xFF);
}

}  // namespace

Finding LoadBankFileEntry(Bytes data) {
  const std::string path = Fresh("in.stv");
  Put(path, data);
  auto banks = std::make_unique<Banks>();
  BankBytes& bank = (*banks)[kFrameBank];
  std::fill(bank.begin(), bank.end(), 0xA5);
  bool failed = false;
  try {
    LoadBankFile(*banks, path, kFrameBank);
  } catch (const FileError&) {
    failed = true;
  }
  // The rules of the format: a 7-byte header whose bytes 5..6 give the
  // number of data bytes; those go to the bank from offset 0, the rest of the
  // bank keeps its bytes; a file shorter than that is an error after copying
  // what it holds.
  const std::size_t size = data.size();
  const std::size_t length = size >= 7 ? (data[5] | (static_cast<std::size_t>(data[6]) << 8)) : 0;
  const std::size_t present = size >= 7 ? std::min(length, size - 7) : 0;
  if (failed != (size < 7 || present < length))
    return "error reported " + std::to_string(failed) + " for a file of " + std::to_string(size) +
           " bytes, length field " + std::to_string(length);
  for (std::size_t i = 0; i < bank.size(); ++i) {
    const std::uint8_t want = i < present ? data[7 + i] : 0xA5;
    if (bank[i] != want) return "bank byte " + std::to_string(i) + " is " + std::to_string(bank[i]);
  }
  return std::nullopt;
}

// Recipe: byte 0 picks the input's length (0: exactly 307,200 bytes; 1: longer
// by byte 1 + 1; 2: shorter by 7 (byte 1 + 1); 3: the remaining bytes as they
// are), bytes 2.. are repeated to fill it.
Finding Convert307kEntry(Bytes data) {
  const std::string input = Fresh("dump.bin");
  const std::string out = Scratch() + "/out";
  const int kind = data.empty() ? 0 : data[0] % 4;
  const std::size_t extra = data.size() > 1 ? data[1] + 1u : 1u;
  const Bytes pattern = data.size() > 2 ? data.subspan(2) : Bytes{};
  std::size_t length = kDumpBytes;
  if (kind == 1) length = kDumpBytes + extra;
  if (kind == 2) length = kDumpBytes - 7 * extra;
  if (kind == 3) length = pattern.size();
  std::vector<std::uint8_t> file(length, 0);
  if (!pattern.empty()) {
    for (std::size_t i = 0; i < length; ++i) file[i] = pattern[i % pattern.size()];
  }
  Put(input, file);

  auto rig = std::make_unique<test::Rig>();
  const bool failed = RunConversion(*rig, Screen::Convert307kToFax, Wide(input + "\r" + out + "\r"));
  const auto a = Get(out + ".a"), b = Get(out + ".b");
  const bool inputKept = std::filesystem::exists(input);
  if (length < kDumpBytes) {
    if (!failed) return "a short input converted without an error";
    if (a || b) return "a short input wrote an output";
    if (!inputKept) return "a short input was deleted";
    return std::nullopt;
  }
  if (failed) return "a full input gave a file error";
  if (!a || !b || !HasWrittenHeader(*a, kFaxBankLow) || !HasWrittenHeader(*b, kFaxBankHigh))
    return "outputs missing or malformed";
  if (inputKept != (length != kDumpBytes)) return "input kept: " + std::to_string(inputKept);
  // Line r, picture columns 2k, 2k+1 come from dump bytes 640 r + 128 + 2k and
  // the next, low four bits each, colour 15 as level 0.
  for (std::size_t r = 0; r < 480; ++r) {
    for (std::size_t k = 0; k < 256; ++k) {
      auto level = [&](std::size_t at) {
        const int v = file[at] & 0x0F;
        return v == 15 ? 0 : v;
      };
      const std::uint8_t want =
          static_cast<std::uint8_t>((level(640 * r + 128 + 2 * k) << 4) | level(640 * r + 129 + 2 * k));
      const std::size_t i = 256 * r + k;
      if (i == 65535) continue;  // the one plane byte neither file holds
      const std::uint8_t got = i < 65536 ? (*a)[7 + i] : (*b)[7 + i - 65536];
      if (got != want) return "plane byte " + std::to_string(i) + " is " + std::to_string(got);
    }
  }
  return std::nullopt;
}

Finding Convert64kEntry(Bytes data) {
  const std::string input = Fresh("image.bin");
  const std::string out = Scratch() + "/out";
  Put(input, data);
  auto rig = std::make_unique<test::Rig>();
  const bool failed = RunConversion(*rig, Screen::Convert64kToSstv, Wide(input + "\r" + out + "\r"));
  const auto stv = Get(out + ".stv");
  const bool inputKept = std::filesystem::exists(input);
  const std::size_t size = data.size();
  const std::size_t length = size >= 7 ? (data[5] | (static_cast<std::size_t>(data[6]) << 8)) : 0;
  if (size < 7 || size - 7 < length) {
    if (!failed) return "a short input converted without an error";
    if (stv) return "a short input wrote an output";
    if (!inputKept) return "a short input was deleted";
    return std::nullopt;
  }
  if (failed) return "a whole input gave a file error";
  if (!stv || !HasWrittenHeader(*stv, kFrameBank)) return "output missing or malformed";
  if (inputKept) return "the input was kept";
  // The image's bytes in a bank that was zero before.
  const auto image = [&](std::size_t i) -> int { return i < length ? data[7 + i] : 0; };
  int m = 0;
  for (std::size_t i = 0; i <= 16384; ++i) m = std::max(m, image(i));
  for (std::size_t y = 0; y < 200; ++y) {
    for (std::size_t x = 64; x < 320; ++x) {
      const std::uint8_t want = Scaled64k(m, image(64 + 320 * y + (x - 64)));
      const std::uint8_t got = (*stv)[7 + 320 * y + x];
      if (got != want) {
        return "dot (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) + ", not " +
               std::to_string(want);
      }
    }
  }
  return std::nullopt;
}

Finding KeyScriptEntry(Bytes data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto parsed = ParseKeyScript(text);
  if (const auto* error = std::get_if<ScriptError>(&parsed)) {
    if (error->line < 1 || error->column < 1) return "error position " + Describe(*error);
    if (error->message.empty()) return "an error without a message";
    const std::string line = Describe(*error);
    if (!line.starts_with("line ") || line.find('\n') != std::string::npos) return "error line: " + line;
    return std::nullopt;
  }
  for (const ScriptItem& item : std::get<std::vector<ScriptItem>>(parsed)) {
    switch (item.kind) {
      case ScriptItemKind::Wait:
        if (!std::isfinite(item.seconds) || item.seconds < 0 || item.seconds > kLongestWaitSeconds)
          return "a wait of " + std::to_string(item.seconds) + " s";
        break;
      case ScriptItemKind::Shot:
      case ScriptItemKind::Screen:
        if (item.name.empty()) return "a dump without a file name";
        break;
      case ScriptItemKind::Key:
        if (item.key.HasCharacter() && item.key.character > 0x10FFFF)
          return "a key with character " + std::to_string(static_cast<unsigned long>(item.key.character));
        break;
      case ScriptItemKind::Quit: break;
    }
  }
  return std::nullopt;
}

Finding EnvironmentEntry(Bytes data) {
  std::map<std::string, std::string, std::less<>> variables;
  const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  const auto parsed = ParseEnvironment([&](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
  if (const auto* error = std::get_if<Refusal>(&parsed)) {
    // One line that starts with the variable it refuses.
    if (!error->line.starts_with("QUAVEL_")) return "refusal names no variable: " + error->line;
    if (error->line.find('\n') != std::string::npos) return "refusal of more than one line: " + error->line;
    return std::nullopt;
  }
  const Config& config = std::get<Config>(parsed);
  if (config.receive == ReceiveKind::File && config.receivePath.empty()) return "a recording without a path";
  if (config.transmit == TransmitKind::File && config.transmitPath.empty()) return "an output file without a path";
  return std::nullopt;
}

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> TiledWav(Bytes payload, int rateHz, int channels, std::uint32_t frames) {
  const std::uint32_t dataBytes = frames * 2u * static_cast<std::uint32_t>(channels);
  std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
  PutLe(wav, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);
  PutLe(wav, static_cast<std::uint32_t>(channels), 2);
  PutLe(wav, static_cast<std::uint32_t>(rateHz), 4);
  PutLe(wav, static_cast<std::uint32_t>(rateHz * channels * 2), 4);
  PutLe(wav, static_cast<std::uint32_t>(channels * 2), 2);
  PutLe(wav, 16, 2);
  for (char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  PutLe(wav, dataBytes, 4);
  const std::size_t header = wav.size();
  wav.resize(header + dataBytes, 0);
  for (std::size_t i = 0; i < dataBytes && !payload.empty(); ++i) wav[header + i] = payload[i % payload.size()];
  return wav;
}

// The bytes as a recording file; or, after the tag "QLNG" (then a rate
// choice, a channel/length byte, and samples), a long WAV of those samples
// read with strides and jumps the bytes choose.
Finding AudioFrontEntry(Bytes data) {
  const bool tiled = data.size() >= 6 && data[0] == 'Q' && data[1] == 'L' && data[2] == 'N' && data[3] == 'G';
  std::vector<std::uint8_t> file(data.begin(), data.end());
  Bytes strides;
  if (tiled) {
    static constexpr int kRates[] = {8000, 11025, 22050, 44100, 48000};
    const int rate = kRates[data[4] % std::size(kRates)];
    const int channels = 1 + (data[5] & 1);
    const auto seconds = static_cast<std::uint32_t>(4 + (data[5] >> 1) % 12);
    strides = data.subspan(6);
    file = TiledWav(strides, rate, channels, seconds * static_cast<std::uint32_t>(rate));
  }
  // The bytes as a file the program opens by name, without touching the disk.
  const int fd = ::memfd_create("quavel-fuzz-recording", 0);
  if (fd < 0) return std::nullopt;
  std::size_t done = 0;
  while (done < file.size()) {
    const ssize_t n = ::write(fd, file.data() + done, file.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Finding finding;
  try {
    std::unique_ptr<ConverterSource> source = OpenRecording(path);
    // Strobes once per clock period, as the engine takes them, for a few
    // seconds of audio or until the recording has ended; a tiled recording
    // also jumps ahead now and then, as the front ends move time on.
    constexpr int kStrobes = 6000;
    std::int64_t period = 0;
    for (int k = 0; k < kStrobes; ++k) {
      const DeviceTime t = DeviceTime::Microseconds(512 * period);
      const std::uint8_t value = source->ValueAt(t);
      if (source->ValueAt(t) != value) finding = "two strobes at one instant read differently";
      if (source->Ended(t) || finding) break;
      std::int64_t step = 1;
      if (!strides.empty()) {
        const std::uint8_t b = strides[static_cast<std::size_t>(k) % strides.size()];
        if (b == 0xFF) step = 4000;  // about two seconds
        else if (b % 16 == 0) step = 1 + b * 4;
      }
      period += step;
    }
  } catch (const AudioError& error) {
    const std::string what = error.what();
    if (tiled) finding = "a well-formed WAV was refused: " + what;
    if (what.empty() || what.find('\n') != std::string::npos) finding = "refusal not one line: " + what;
  }
  ::close(fd);
  return finding;
}

Finding PngImportEntry(Bytes data) {
  const std::string path = Fresh("in.png");
  Put(path, data);
  std::string error;
  const std::optional<RgbImage> image = ReadPng(path, &error);
  if (!image) {
    if (error.empty()) return "a refused PNG without a reason";
  } else {
    if (image->width <= 0 || image->height <= 0) return "a picture of no size";
    if (image->rgb.size() != 3u * static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height))
      return "a pixel buffer of " + std::to_string(image->rgb.size()) + " bytes";
  }
  // The import itself, scaling included: a fax pair and an SSTV picture, or
  // nothing at all when the PNG is refused.
  const std::string out = Scratch() + "/out";
  for (const bool sstv : {false, true}) {
    bool refused = false;
    try {
      pic::ImportPicture(path, out, sstv);
    } catch (const FileError& failure) {
      refused = true;
      if (std::string(failure.what()).find('\n') != std::string::npos) return "a refusal of more than one line";
    }
    if (refused != !image) return image ? "a readable PNG was not imported" : "an unreadable PNG was imported";
    if (sstv) {
      const auto stv = Get(out + ".stv");
      if (!refused && (!stv || !HasWrittenHeader(*stv, kFrameBank))) return "no SSTV picture written";
      if (refused && stv) return "a refused import wrote its output";
      for (std::size_t i = 0; stv && i < kMemoryImageData; ++i) {
        if ((*stv)[7 + i] > 60) return "an SSTV level above 60";
      }
    } else {
      const auto a = Get(out + ".a"), b = Get(out + ".b");
      if (!refused && (!a || !b || !HasWrittenHeader(*a, kFaxBankLow) || !HasWrittenHeader(*b, kFaxBankHigh)))
        return "no fax pair written";
      if (refused && (a || b)) return "a refused import wrote its output";
    }
  }
  return std::nullopt;
}

Finding PclPageEntry(Bytes data) {
  try {
    const PrintedPage page = RenderPclPage(data);
    if (page.ink.size() != static_cast<std::size_t>(kPageWidthDots) * kPageHeightDots)
      return "a page of the wrong size";
    for (const std::uint8_t dot : page.ink) {
      if (dot > 1) return "a dot of value " + std::to_string(dot);
    }
  } catch (const PclError& error) {
    if (std::string(error.what()).empty()) return "a refusal without a message";
  }
  return std::nullopt;
}

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"load_bank_file", LoadBankFileEntry}, {"convert_307k", Convert307kEntry}, {"convert_64k", Convert64kEntry},
      {"key_script", KeyScriptEntry},        {"environment", EnvironmentEntry},  {"audio_front", AudioFrontEntry},
      {"png_import", PngImportEntry},        {"pcl_page", PclPageEntry},         {"engine_receive", EngineReceiveEntry},
      {"key_delivery", KeyDeliveryEntry},    {"fax_to_sstv", FaxToSstvEntry},    {"folder_scan", FolderScanEntry},
  };
  return entries;
}

}  // namespace quavel::fuzz
