// Fuzz entries that reach past the parsers: the receive engine on arbitrary
// audio, the delivery of a key script to the program, the fax-to-SSTV
// conversion and the folder scans. Each checks what came out against rules
// of the behaviour, not against the code.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>

#include "app/common/headless_station.h"
#include "console/program.h"
#include "console/screens.h"
#include "engine/fax_windows.h"
#include "platform/device/audio_backends.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/frontend/key_script.h"
#include "platform/frontend/script_keyboard.h"
#include "platform/program_end.h"
#include "shell/screen_loop.h"
#include "store/formats/memory_image.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rig.h"

namespace quavel::fuzz {

namespace {

namespace fs = std::filesystem;

// A folder of its own for these entries, emptied before each input.
const std::string& Work() {
  static const test::TempDir dir(test::TempDir::Enter::No, "fuzz-more");
  static const std::string path = dir.path().string();
  return path;
}

void Empty() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Work(), ec)) fs::remove_all(entry, ec);
}

void PutFile(const std::string& path, Bytes bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::vector<std::uint8_t>> GetFile(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

// The bytes as a file the program opens by name, kept in memory.
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : fd_(::memfd_create("quavel-fuzz", 0)) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool Ok() const { return fd_ >= 0; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Every reception the menus offer: the fax choices, then the SSTV ones.
constexpr std::uint8_t kReceiveModes[] = {1, 2, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18};

}  // namespace

Finding EngineReceiveEntry(Bytes data) {
  if (data.size() < 3) return std::nullopt;
  const std::uint8_t mode = kReceiveModes[data[0] % std::size(kReceiveModes)];
  const double boundSeconds = 0.2 + 0.05 * (data[1] % 32);  // up to 1.75 s of device time
  static constexpr int kRates[] = {8000, 11025, 22050, 44100, 48000};
  const int rate = kRates[data[2] % std::size(kRates)];
  const Bytes payload = data.subspan(3);
  // Recordings a little shorter and longer than the bound, so both the end
  // of the audio and the "q" end actions.
  const auto frames = static_cast<std::uint32_t>(rate * (boundSeconds + ((data[2] >> 4) % 3 - 1) * 0.1));
  const MemoryFile file(TiledWav(payload, rate, 1 + (data[2] >> 7), frames));
  if (!file.Ok()) return std::nullopt;

  const std::set<std::string> before = NamesIn(".");
  QuitRule quit;
  quit.after = DeviceTime::Seconds(boundSeconds);  // the engine's action then has to end
  HeadlessStation station(OpenRecording(file.Path()), MakeNoOutput(), quit);
  if (mode < 10) PrepareFaxScreen(station);
  else PrepareSstvScreen(station);
  station.Run(mode);
  const InterfaceDevice& device = station.device;
  // A reception ends within a few lines of its "q" (the slowest line is
  // well under a second), however the audio looks; the one stretch that
  // reads no key is the fax start's fixed wait (7.0 s).
  const DeviceTime limit =
      DeviceTime::Seconds(boundSeconds + 3.0) + DeviceTime(kFaxStartWaitPeriods * kClockPeriod.Nanoseconds());
  if (device.Now() > limit) {
    return "mode " + std::to_string(mode) + " ran to " + std::to_string(device.Now().Nanoseconds() / 1000000) +
           " ms, its q came at " + std::to_string(static_cast<int>(boundSeconds * 1000)) + " ms";
  }
  if (NamesIn(".") != before) return "the engine wrote into the working folder";
  return std::nullopt;
}

namespace {

// A world that only counts what the script asks of it.
struct CountingWorld : ScriptWorld {
  bool ended = false;
  int shots = 0, dumps = 0, waits = 0;
  bool InputEnded() override { return ended; }
  void Wait(double) override { ++waits; }
  void Shot(const std::string&) override { ++shots; }
  void ScreenDump(const std::string&) override { ++dumps; }
};

}  // namespace

// Bytes: a key script up to the first NUL byte, then the operator's side,
// one byte a step: polls, takes, engine actions beginning and ending, and
// the recording running out.
Finding KeyDeliveryEntry(Bytes data) {
  const auto cut = std::find(data.begin(), data.end(), std::uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(data.data()), static_cast<std::size_t>(cut - data.begin()));
  const auto parsed = ParseKeyScript(text);
  if (std::holds_alternative<ScriptError>(parsed)) return std::nullopt;
  const std::vector<ScriptItem>& items = std::get<std::vector<ScriptItem>>(parsed);
  std::vector<Key> scriptKeys;
  int shots = 0, dumps = 0, waits = 0, quits = 0;
  for (const ScriptItem& item : items) {
    if (item.kind == ScriptItemKind::Key) scriptKeys.push_back(item.key);
    shots += item.kind == ScriptItemKind::Shot;
    dumps += item.kind == ScriptItemKind::Screen;
    waits += item.kind == ScriptItemKind::Wait;
    quits += item.kind == ScriptItemKind::Quit;
  }
  const Bytes steps = cut == data.end() ? Bytes{} : data.subspan(static_cast<std::size_t>(cut - data.begin()) + 1);
  for (const bool headless : {true, false}) {
    CountingWorld world;
    ScriptKeyboard keyboard(items, world, ScriptRules{headless, headless});
    std::size_t nextKey = 0;
    int qInside = 0;
    try {
      for (std::size_t s = 0; s < steps.size() * 16 + 64; ++s) {
        const std::uint8_t op = steps.empty() ? 0 : steps[s % steps.size()];
        switch (op % 8) {
          case 0:
          case 1:
          case 2:
          case 3:  // the program polls, and takes what is offered
            if (keyboard.KeyWaiting()) {
              const Key key = keyboard.TakeKey();
              if (keyboard.InEngineAction()) {
                if (key != Key{U'q', ExtendedKey::None}) return "an engine action got a key other than q";
                ++qInside;
              } else if (nextKey < scriptKeys.size() && key == scriptKeys[nextKey]) {
                ++nextKey;
              } else {
                return "a key out of the script's order";
              }
            }
            break;
          case 4:
            if (!keyboard.InEngineAction()) keyboard.EngineActionBegins(static_cast<EngineActionKind>((op >> 3) % 3));
            break;
          case 5:
            if (keyboard.InEngineAction()) keyboard.EngineActionEnds();
            break;
          case 6: world.ended = true; break;
          default: (void)keyboard.TakeKey(); break;  // a take without a poll never invents a key
        }
      }
    } catch (const ProgramEnd& end) {
      if (!headless) return "the window's script ended the program";
      if (end.status != 3) return "the script's end gave status " + std::to_string(end.status);
      if (nextKey != scriptKeys.size()) return "the program ended with script keys left";
    }
    if (world.shots > shots || world.dumps > dumps || world.waits > waits) return "a directive ran twice";
    if (!headless && qInside > quits && !world.ended) return "a q no script asked for";
  }
  return std::nullopt;
}

// Bytes: byte 0 picks the pair's lengths (whole, short, missing file), the
// rest fills the files.
Finding FaxToSstvEntry(Bytes data) {
  Empty();
  const std::string base = Work() + "/fx", out = Work() + "/out";
  const int kind = data.empty() ? 0 : data[0] % 4;
  const Bytes fill = data.size() > 1 ? data.subspan(1) : Bytes{};
  const auto make = [&](std::size_t length, std::size_t offset) {
    std::vector<std::uint8_t> file(length, 0);
    for (std::size_t i = 0; i < length && !fill.empty(); ++i) file[i] = fill[(i + offset) % fill.size()];
    return file;
  };
  const std::size_t whole = kMemoryImageSize;
  const auto a = make(kind == 1 ? whole / 2 : whole, 0), b = make(kind == 2 ? 100 : whole, 7);
  PutFile(base + ".a", a);
  if (kind != 3) PutFile(base + ".b", b);
  auto rig = std::make_unique<test::Rig>();
  rig->keyboard.Type(std::u32string(U"2"));
  const std::string answers = base + "\r" + out + "\r";
  rig->keyboard.Type(std::u32string(answers.begin(), answers.end()));
  try {
    RunScreens(rig->program, Screen::ConversionMenu);
  } catch (const test::KeysExhausted&) {}
  bool failed = false;
  for (const std::string& row : rig->Text()) failed = failed || row.find("Cannot ") != std::string::npos;
  // The inputs are read, never changed.
  if (GetFile(base + ".a") != a) return "the .a input changed";
  if (kind != 3 && GetFile(base + ".b") != b) return "the .b input changed";
  const auto stv = GetFile(out + ".stv");
  if (failed) return stv ? std::optional<std::string>("a failed conversion wrote its output") : std::nullopt;
  if (!stv || stv->size() != kMemoryImageSize || (*stv)[0] != 0xFD) return "no whole SSTV picture written";
  return std::nullopt;
}

// Bytes: names separated by '/', the first a listing pattern; the others
// become files (a trailing '\' a folder) in an empty folder.
Finding FolderScanEntry(Bytes data) {
  Empty();
  std::vector<std::string> parts{""};
  for (const std::uint8_t byte : data) {
    if (byte == '/') parts.emplace_back();
    else if (byte != 0 && parts.size() < 40 && parts.back().size() < 60) parts.back() += static_cast<char>(byte);
  }
  const std::string pattern = parts.front();
  std::set<std::string> made;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name = parts[i];
    const bool folder = !name.empty() && name.back() == '\\';
    if (folder) name.pop_back();
    if (name.empty() || name == "." || name == ".." || made.count(name)) continue;
    const std::string path = Work() + "/" + name;
    if (folder) {
      std::error_code ec;
      if (!fs::create_directory(path, ec)) continue;
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) continue;
      ::close(fd);
    }
    made.insert(name);
  }
  const fs::path previous = fs::current_path();
  fs::current_path(Work());
  Finding finding;
  try {
    const std::vector<files::DirectoryEntry> listed = files::ListDirectory(pattern);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < listed.size() && !finding; ++i) {
      const std::string& name = listed[i].name;
      if (!made.count(name)) finding = "listed a name never made: " + name;
      else if (name.front() == '.') finding = "listed a hidden name";
      else if (!files::MatchesPattern(pattern, name)) finding = "listed a name the pattern does not match";
      else if (listed[i].isDirectory != fs::is_directory(name)) finding = "a folder's kind is wrong";
      seen.insert(name);
    }
    for (const std::string& name : made) {
      if (!finding && name.front() != '.' && files::MatchesPattern(pattern, name) && !seen.count(name))
        finding = "left out " + name;
    }
    // The case-blind lookup of each name upper-cased: the name itself when
    // it exists so, else the one name equal to it but for case, else none.
    for (const std::string& name : made) {
      if (finding) break;
      std::string upper = name;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      std::string found;
      try {
        found = files::FindExisting(upper);
      } catch (const FileError&) {
        continue;  // a refused name ("?", "*", an empty stem)
      }
      int equal = 0;
      for (const std::string& other : made) {
        std::string folded = other;
        for (char& c : folded) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        equal += folded == upper;
      }
      const bool exact = made.count(upper) > 0;
      if (exact && found != upper) finding = "the exact name " + upper + " was not found";
      else if (!exact && equal == 1 && (found.empty() || !made.count(found)))
        finding = "the one case variant was not found";
      else if (!exact && equal != 1 && !found.empty()) finding = "an ambiguous name was resolved";
    }
  } catch (const FileError& error) {
    finding = std::string("the listing failed: ") + error.what();
  }
  fs::current_path(previous);
  return finding;
}

}  // namespace quavel::fuzz
