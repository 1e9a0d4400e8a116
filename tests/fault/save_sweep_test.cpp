// Every save of the program under injected file-system faults. Each case is
// first run without faults (its reference: the files a good disk ends with,
// and the number of file-system calls it makes); then, for every call n and
// each of ENOSPC, EIO and EACCES, it is run again with call n failing. After
// every run each watched file must be byte for byte what it was or what the
// reference run wrote (never a mixture, never short), the files of a group
// (a fax pair) must all be old or all new, an input that the operation
// deletes must still be there unless every output is new, and the program
// must have gone on to the decided menu: on success the menu the operation
// ends in, on failure one line naming the file and then the failure menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/frames.h"
#include "platform/file_faults.h"
#include "store/formats/memory_image.h"
#include "tests/fault/fault_rig.h"
#include "tests/store/store_helpers.h"

namespace quavel::test {
namespace {

using files::FaultPlan;
using files::FileCall;
using FileState = std::optional<Bytes>;  // nullopt: no such file

FileState ReadState(const std::string& name) {
  if (!std::filesystem::exists(name)) return std::nullopt;
  return GetBytes(name);
}

// A 64K memory image holding a 320-wide picture in its first 64,000 bytes.
Bytes MemoryImage(std::uint16_t bank, std::uint32_t seed) {
  Bytes file(kMemoryImageSize, 0);
  file[0] = 0xFD;
  file[1] = static_cast<std::uint8_t>(bank & 0xFF);
  file[2] = static_cast<std::uint8_t>(bank >> 8);
  file[5] = file[6] = 0xFF;  // length 65,535
  const Bytes data = Pattern(kMemoryImageData, seed);
  std::copy(data.begin(), data.end(), file.begin() + kMemoryImageHeader);
  return file;
}

struct SaveCase {
  std::string name;
  // Files on the disk, banks and screen before the run (no faults armed yet).
  std::function<void(FaultRig&)> setUp;
  Screen first;
  std::vector<std::u32string> steps;
  // Files the operation writes; the files of one group change together.
  std::vector<std::vector<std::string>> groups;
  // Inputs the operation deletes once its outputs are written.
  std::vector<std::string> consumed;
  // Files that must never change (inputs that are only read).
  std::vector<std::string> unchanged;
  // A row of the screen the program is on after success, and after a failure
  // whose message names the given file (an empty name: any other failure).
  std::string successScreen;
  std::vector<std::pair<std::string, std::string>> failureScreens;
  // A file that may exist only while the operation is undecided, and then
  // holds the bytes the named output gets (the repair's "repair.stv").
  std::optional<std::pair<std::string, std::string>> transient;
  // A file whose failing write is only noted: the operation goes on without
  // it (the working copy), and it may keep its old bytes.
  std::string goesOnAfter;
};

void PutPair(const std::string& base, std::uint32_t seed) {
  PutBytes(base + ".a", MemoryImage(kFaxBankLow, seed));
  PutBytes(base + ".b", MemoryImage(kFaxBankHigh, seed + 1));
}

// The SSTV picture screen with a picture in the frame.
void ShowSstvPicture(FaultRig& rig, std::uint32_t seed) {
  DrawSstvDisplayFrame(rig.program);
  FillBank(rig.banks, kFrameBank, seed);
  rig.program.shell.family = "SSTV";
  rig.program.errorFallback = Screen::SstvMenu;
}

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

std::vector<SaveCase> SaveCases() {
  const std::string faxMenu = "<480 LINE FAX OPTIONS>";
  const std::string sstvMenu = "<SSTV OPTIONS>";
  const std::string conversionMenu = "<FILE CONVERSION OPTIONS>";
  std::vector<SaveCase> cases;

  const auto faxSave = [&](std::string name, bool oldA, bool oldB) {
    SaveCase c;
    c.name = std::move(name);
    c.setUp = [oldA, oldB](FaultRig& rig) {
      FillBank(rig.banks, kFaxBankLow, 11);
      FillBank(rig.banks, kFaxBankHigh, 12);
      rig.display.SetMode(DisplayMode::Vga12h);
      if (oldA) PutBytes("pic.a", MemoryImage(kFaxBankLow, 1));
      if (oldB) PutBytes("pic.b", MemoryImage(kFaxBankHigh, 2));
    };
    c.first = Screen::FaxSave;
    c.steps = {U"pic\r"};
    c.groups = {{"pic.a", "pic.b"}};
    c.successScreen = faxMenu;
    c.failureScreens = {{"", faxMenu}};
    return c;
  };
  cases.push_back(faxSave("FaxSaveOverOldPair", true, true));
  cases.push_back(faxSave("FaxSaveNewPair", false, false));
  cases.push_back(faxSave("FaxSaveOverHalfPair", true, false));

  {
    SaveCase c;
    c.name = "SstvSaveThroughWorkingCopy";
    c.setUp = [](FaultRig& rig) {
      ShowSstvPicture(rig, 21);
      PutBytes("temp.stv", MemoryImage(kFrameBank, 3));
      PutBytes("pix.stv", MemoryImage(kFrameBank, 4));
    };
    c.first = Screen::SstvCommandLoop;
    c.steps = {U"S", U"pix\r"};
    c.groups = {{"temp.stv"}, {"pix.stv"}};
    c.successScreen = sstvMenu;
    // A working copy that cannot be written is noted, and the save goes on
    // to its prompt with the picture held in memory.
    c.goesOnAfter = "Cannot write temp.stv";
    c.failureScreens = {{"", sstvMenu}};
    cases.push_back(c);
  }
  {
    // A working copy that cannot be written keeps the operator in the
    // command loop with the picture; success goes to the SSTV menu.
    SaveCase c;
    c.name = "WorkingCopyOnLeavingThePicture";
    c.setUp = [](FaultRig& rig) {
      ShowSstvPicture(rig, 22);
      PutBytes("temp.stv", MemoryImage(kFrameBank, 5));
    };
    c.first = Screen::SstvCommandLoop;
    c.steps = {U"Q"};
    c.groups = {{"temp.stv"}};
    c.successScreen = sstvMenu;
    c.failureScreens = {{"", "<S>"}};  // the picture screen's legend
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "WorkingCopyOfTheLevelAdjustment";
    c.setUp = [](FaultRig& rig) {
      ShowSstvPicture(rig, 23);
      PutBytes("temp.stv", MemoryImage(kFrameBank, 6));
    };
    c.first = Screen::SstvCommandLoop;
    c.steps = {U"C", U"BW"};
    c.groups = {{"temp.stv"}};
    c.successScreen = "<S>";                  // back on the picture screen
    c.goesOnAfter = "Cannot write temp.stv";  // the adjustment goes on with the picture in memory
    c.failureScreens = {{"", sstvMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "RepairReplacingItsFile";
    c.setUp = [](FaultRig& rig) {
      ShowSstvPicture(rig, 24);
      PutBytes("pic.stv", MemoryImage(kFrameBank, 7));
      rig.program.shell.lastFileName = "pic.stv";
    };
    c.first = Screen::RepairPicture;
    c.steps = {U"AQ", U"Y"};
    c.groups = {{"pic.stv"}};
    c.transient = {{"repair.stv", "pic.stv"}};
    c.successScreen = "with repair (Y/N)?";  // the picture screen under the question's text
    c.failureScreens = {{"", sstvMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "Convert307kToFaxPair";
    c.setUp = [](FaultRig&) {
      PutBytes("dump.bin", Pattern(307200, 31));
      PutPair("out", 8);
    };
    c.first = Screen::ConversionMenu;
    c.steps = {U"1", U"dump.bin\r", U"out\r"};
    c.groups = {{"out.a", "out.b"}};
    c.consumed = {"dump.bin"};
    c.successScreen = conversionMenu;
    c.failureScreens = {{"", conversionMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "ConvertFaxToSstv";
    c.setUp = [](FaultRig&) {
      PutPair("fx", 32);
      PutBytes("out.stv", MemoryImage(kFrameBank, 9));
    };
    c.first = Screen::ConversionMenu;
    c.steps = {U"2", U"fx\r", U"out\r"};
    c.groups = {{"out.stv"}};
    c.unchanged = {"fx.a", "fx.b"};
    c.successScreen = conversionMenu;
    c.failureScreens = {{"", conversionMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "Convert64kToSstv";
    c.setUp = [](FaultRig&) {
      PutBytes("img.bin", MemoryImage(0xA000, 33));
      PutBytes("out.stv", MemoryImage(kFrameBank, 10));
    };
    c.first = Screen::ConversionMenu;
    c.steps = {U"3", U"img.bin\r", U"out\r"};
    c.groups = {{"out.stv"}};
    c.consumed = {"img.bin"};
    c.successScreen = conversionMenu;
    c.failureScreens = {{"", conversionMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "FaxPrintStream";
    c.setUp = [](FaultRig& rig) {
      rig.display.SetMode(DisplayMode::Vga12h);
      for (int y = 0; y < 480; y += 3) rig.display.DrawLine(128, y, 639, 479 - y, static_cast<std::uint8_t>(y % 16));
      rig.program.shell.family = "FAX";
      rig.program.errorFallback = Screen::FaxMenu;
      PutBytes("lpt1.bin", Pattern(5000, 34));
    };
    c.first = Screen::FaxPrint;
    c.groups = {{"lpt1.bin"}};
    c.successScreen = faxMenu;
    c.failureScreens = {{"", faxMenu}};
    cases.push_back(c);
  }
  {
    SaveCase c;
    c.name = "FourPicturePageStream";
    c.setUp = [](FaultRig& rig) {
      rig.program.shell.family = "SSTV";
      rig.program.errorFallback = Screen::SstvMenu;
      PutBytes("one.stv", MemoryImage(kFrameBank, 35));
      PutBytes("lpt1.bin", Pattern(777, 36));
    };
    c.first = Screen::BatchPrintPage;
    c.steps = {U"one\r\r\rone\r"};
    c.groups = {{"lpt1.bin"}};
    c.unchanged = {"one.stv"};
    c.successScreen = sstvMenu;
    c.failureScreens = {{"", sstvMenu}};
    cases.push_back(c);
  }
  {
    // Loads write nothing: a failing read goes to the recovery point.
    SaveCase c;
    c.name = "FaxLoadReadFaults";
    c.setUp = [](FaultRig& rig) {
      PutPair("pic", 37);
      rig.program.shell.family = "FAX";
      rig.program.errorFallback = Screen::FaxMenu;
    };
    c.first = Screen::FaxLoad;
    c.steps = {U"pic\r", U"Q"};
    c.unchanged = {"pic.a", "pic.b"};
    c.successScreen = faxMenu;
    c.failureScreens = {{"", faxMenu}};
    cases.push_back(c);
  }
  return cases;
}

// The names of every file in the current directory.
std::set<std::string> Names() { return AllNames(); }

struct RunResult {
  Observed seen;
  std::map<std::string, FileState> files;
  std::set<std::string> names;
  std::vector<FileCall> calls;
  std::uint64_t injected = 0;
};

std::vector<std::string> Watched(const SaveCase& c) {
  std::vector<std::string> names = c.consumed;
  names.insert(names.end(), c.unchanged.begin(), c.unchanged.end());
  for (const auto& group : c.groups) names.insert(names.end(), group.begin(), group.end());
  if (c.transient) names.push_back(c.transient->first);
  return names;
}

// Runs one case in a fresh directory under `plan`; `before` gets the files
// as they were set up.
RunResult RunCase(const SaveCase& c, const FaultPlan& plan, std::map<std::string, FileState>* before = nullptr) {
  TempDir dir;
  FaultRig rig;
  c.setUp(rig);
  if (before) {
    for (const std::string& name : Watched(c)) (*before)[name] = ReadState(name);
  }
  files::ArmFileFaults(plan);
  RunResult result;
  result.seen = RunSteps(rig, c.first, c.steps, c.goesOnAfter);
  files::DisarmFileFaults();
  result.calls = files::FileCallLog();
  result.injected = files::FileFaultsInjected();
  for (const std::string& name : Watched(c)) result.files[name] = ReadState(name);
  result.names = Names();
  return result;
}

std::string Describe(const FileState& state) {
  return state ? std::to_string(state->size()) + " bytes" : std::string("no file");
}

class SaveSweep : public ::testing::TestWithParam<SaveCase> {};

// Checks one faulty run against the case's old files and its reference run.
// The screen a failure with message `line` must continue at.
std::string FailureScreen(const SaveCase& c, const std::string& line) {
  for (const auto& [file, screen] : c.failureScreens) {
    if (file.empty() || line.find(file) != std::string::npos) return screen;
  }
  return "(none decided)";
}

void CheckRun(const SaveCase& c, const std::map<std::string, FileState>& old, const RunResult& reference,
              const RunResult& run, std::optional<FileCall> failedCall, const std::string& label) {
  SCOPED_TRACE(label);
  const bool failed = !run.seen.failureLines.empty();
  // The program went on where it should, without leaving the screen loop.
  ASSERT_FALSE(run.seen.finalScreen.empty()) << "the run never came back to a key wait";
  const std::string expected = failed ? FailureScreen(c, run.seen.failureLines.front()) : c.successScreen;
  EXPECT_TRUE(ScreenHas(run.seen.finalScreen, expected))
      << (failed ? run.seen.failureLines.front() : std::string("no failure shown")) << "; expected " << expected;
  if (failed) {
    EXPECT_EQ(run.seen.failureLines.size(), 1u);
    bool namesAFile = false;
    for (const std::string& name : Watched(c))
      namesAFile = namesAFile || run.seen.failureLines.front().find(name) != std::string::npos;
    namesAFile = namesAFile || run.seen.failureLines.front().find(".stv") != std::string::npos;
    // A folder that cannot be listed is named as the folder.
    namesAFile = namesAFile || run.seen.failureLines.front() == "Cannot read the current directory";
    EXPECT_TRUE(namesAFile) << run.seen.failureLines.front();
  }

  for (const std::string& line : run.seen.notedLines) {
    EXPECT_NE(line.find(c.goesOnAfter), std::string::npos) << line;
  }
  const auto noted = [&](const std::string& name) {
    for (const std::string& line : run.seen.notedLines)
      if (line.find(name) != std::string::npos) return true;
    return false;
  };
  bool allOutputsNew = true;
  for (const auto& group : c.groups) {
    bool anyOld = false, anyNew = false;
    for (const std::string& name : group) {
      const FileState& now = run.files.at(name);
      const bool isOld = now == old.at(name);
      const bool isNew = now == reference.files.at(name);
      EXPECT_TRUE(isOld || isNew) << name << " is neither the old file nor the new one: " << Describe(now);
      // A file whose old and new bytes are equal counts as both.
      if (isOld && !isNew) anyOld = true;
      if (isNew && !isOld) anyNew = true;
      if (!isNew) allOutputsNew = false;
    }
    EXPECT_FALSE(anyOld && anyNew) << "a mixture of old and new files in " << group.front() << "'s group";
    if (!failed && !noted(group.front())) {
      EXPECT_FALSE(anyOld) << group.front() << " kept its old bytes although no failure was shown";
    }
  }
  for (const std::string& name : c.unchanged) EXPECT_EQ(run.files.at(name), old.at(name)) << name;
  for (const std::string& name : c.consumed) {
    const FileState& now = run.files.at(name);
    EXPECT_TRUE(now == old.at(name) || (!now && allOutputsNew))
        << name << " is gone (or changed) although its outputs were not all written";
    if (!failed) {
      EXPECT_EQ(now, reference.files.at(name)) << name;
    }
  }
  if (c.transient) {
    const auto& [name, output] = *c.transient;
    const FileState& now = run.files.at(name);
    EXPECT_TRUE(!now || now == reference.files.at(output)) << name << ": " << Describe(now);
    // The repaired picture is not lost: it is in the output or still beside it,
    // unless the first write of it was the failing step.
    const bool outputNew = run.files.at(output) == reference.files.at(output);
    const bool ownWriteFailed = failed && run.seen.failureLines.front().find(name) != std::string::npos && !now;
    if (failed && !ownWriteFailed) {
      EXPECT_TRUE(outputNew || now) << "the repaired picture was lost";
    }
  }
  // Nothing else is left in the directory, hidden temporary files included,
  // unless the failing call was the removal of one.
  const bool removalFailed = run.injected > 0 && failedCall == FileCall::Unlink;
  for (const std::string& name : run.names) {
    if (reference.names.count(name) || (old.count(name) && old.at(name))) continue;
    const std::vector<std::string> watched = Watched(c);
    if (std::find(watched.begin(), watched.end(), name) != watched.end()) continue;  // checked above
    EXPECT_TRUE(removalFailed && name.starts_with(".quavel-")) << "left behind: " << name;
  }
}

TEST_P(SaveSweep, EveryFailingCallLeavesOldOrNewFilesAndTheRightMenu) {
  const SaveCase& c = GetParam();
  std::map<std::string, FileState> old;
  const RunResult reference = RunCase(c, FaultPlan{}, &old);
  ASSERT_TRUE(reference.seen.failureLines.empty()) << reference.seen.failureLines.front();
  ASSERT_TRUE(ScreenHas(reference.seen.finalScreen, c.successScreen))
      << ::testing::PrintToString(reference.seen.finalScreen);
  const std::size_t calls = reference.calls.size();
  ASSERT_GT(calls, 0u);

  std::size_t tried = 0, failures = 0;
  for (const int error : {ENOSPC, EIO, EACCES}) {
    for (std::uint64_t n = 1; n <= calls; ++n) {
      const RunResult run = RunCase(c, FaultPlan{n, error, false, std::nullopt});
      ++tried;
      if (!run.seen.failureLines.empty()) ++failures;
      CheckRun(c, old, reference, run, reference.calls[n - 1],
               "call " + std::to_string(n) + " of " + std::to_string(calls) + ", errno " + std::to_string(error));
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::cout << "[ faults   ] " << c.name << ": " << calls << " file-system calls, " << tried << " injected faults, "
            << failures << " shown as file errors\n";
}

class FullDisk : public SaveSweep {};

TEST_P(FullDisk, KeepsEveryOldFile) {
  const SaveCase& c = GetParam();
  std::map<std::string, FileState> old;
  const RunResult reference = RunCase(c, FaultPlan{}, &old);
  // Every write from the first on fails, as on a disk with no space left.
  const RunResult run = RunCase(c, FaultPlan{1, ENOSPC, true, FileCall::Write});
  std::vector<std::string> lines = run.seen.notedLines;
  lines.insert(lines.end(), run.seen.failureLines.begin(), run.seen.failureLines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(run.seen.failureLines.size(), 1u);
  for (const std::string& line : lines) EXPECT_NE(line.find("disk full"), std::string::npos) << line;
  CheckRun(c, old, reference, run, std::nullopt, "disk full");
  for (const auto& group : c.groups) {
    // The first write of the operation failed, so its first output is old.
    EXPECT_EQ(run.files.at(group.front()), old.at(group.front())) << group.front();
  }
}

// The cases that write a file.
std::vector<SaveCase> WritingCases() {
  std::vector<SaveCase> cases = SaveCases();
  std::erase_if(cases, [](const SaveCase& c) { return c.groups.empty(); });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySave, SaveSweep, ::testing::ValuesIn(SaveCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(EveryWrite, FullDisk, ::testing::ValuesIn(WritingCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quavel::test
