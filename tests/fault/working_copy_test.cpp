// The SSTV working copy "temp.stv" refused three ways (write-protected, in a
// read-only folder, on a full disk): each command that writes it says so over
// the picture and then goes on without it, so the picture can still be saved
// elsewhere, sent, adjusted and recalled, and "Q" keeps the operator with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "display/frames.h"
#include "platform/file_faults.h"
#include "store/formats/memory_image.h"
#include "tests/fault/fault_rig.h"
#include "tests/store/store_helpers.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;
using files::FaultPlan;
using files::FileCall;

struct Refusal {
  const char* name;
  std::function<void()> apply;  // called before the run
  bool diskFull;                // refused by an injected ENOSPC instead
};

std::vector<Refusal> Refusals() {
  return {
      {"WriteProtected",
       [] {
         PutBytes("temp.stv", Pattern(100, 1));
         fs::permissions("temp.stv", fs::perms::owner_read | fs::perms::group_read);
       },
       false},
      {"ReadOnlyFolder", [] { fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec); }, false},
      {"DiskFull", [] {}, true},
  };
}

class RefusedWorkingCopy : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    fs::create_directory("sub");  // writable, inside the temporary folder
    DrawSstvDisplayFrame(rig.program);
    FillBank(rig.banks, kFrameBank, 77);
    rig.program.shell.family = "SSTV";
    rig.program.errorFallback = Screen::SstvMenu;
    picture = rig.banks[kFrameBank];
    GetParam().apply();
    // Only the working copy's first write fails: the other folder's disk has room.
    files::ArmFileFaults(GetParam().diskFull ? FaultPlan{1, ENOSPC, false, FileCall::Write} : FaultPlan{});
  }
  void TearDown() override {
    files::DisarmFileFaults();
    fs::permissions(".", fs::perms::owner_all);
  }
  Observed Run(Screen first, const std::vector<std::u32string>& steps) {
    return RunSteps(rig, first, steps, "Cannot write temp.stv");
  }

  TempDir dir;  // first, so the folder outlives the rig's files
  FaultRig rig;
  BankBytes picture{};
};

TEST_P(RefusedWorkingCopy, SaveGoesOnToThePromptAndSavesElsewhere) {
  const Observed seen = Run(Screen::SstvCommandLoop, {U"S", U"sub/pic\r"});
  ASSERT_EQ(seen.notedLines.size(), 1u);
  EXPECT_TRUE(seen.failureLines.empty()) << seen.failureLines.front();
  EXPECT_TRUE(ScreenHas(seen.finalScreen, "<SSTV OPTIONS>"));
  const Bytes saved = GetBytes("sub/pic.stv");
  ASSERT_EQ(saved.size(), kMemoryImageSize);
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + kMemoryImageData, saved.begin() + kMemoryImageHeader))
      << "the saved picture is not the one that was on the screen";
  // The picture held in memory is what "Recall" shows afterwards.
  rig.banks[kFrameBank].fill(0);
  const Observed recalled = RunSteps(rig, Screen::SstvRecall, {});
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + kMemoryImageData, rig.banks[kFrameBank].begin()));
  EXPECT_TRUE(ScreenHas(recalled.finalScreen, "<S>"));
}

TEST_P(RefusedWorkingCopy, QuitStaysWithThePictureAndPointsToSave) {
  const Observed seen = Run(Screen::SstvCommandLoop, {U"Q"});
  ASSERT_EQ(seen.notedLines.size(), 1u);
  EXPECT_TRUE(ScreenHas(seen.finalScreen, "<S>")) << "left the picture screen";
  EXPECT_EQ(rig.banks[kFrameBank], picture) << "the message did not give the dots back";
  EXPECT_EQ(rig.display.Mode(), DisplayMode::Vga13h);
}

TEST_P(RefusedWorkingCopy, TransmitOptionsComeBackToTheSamePicture) {
  rig.program.shell.portBase = 0x378;  // an interface, so the options are shown
  // "Q" at the transmit options returns to the picture it would have sent.
  const Observed seen = Run(Screen::SstvCommandLoop, {U"T", U"Q"});
  ASSERT_EQ(seen.notedLines.size(), 1u);
  EXPECT_TRUE(ScreenHas(seen.finalScreen, "<S>"));
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + kMemoryImageData, rig.banks[kFrameBank].begin()));
}

TEST_P(RefusedWorkingCopy, LevelAdjustmentGoesOnWithThePictureInMemory) {
  const Observed seen = Run(Screen::SstvCommandLoop, {U"C", U"BW"});
  ASSERT_EQ(seen.notedLines.size(), 1u);
  EXPECT_TRUE(seen.failureLines.empty()) << seen.failureLines.front();
  EXPECT_TRUE(ScreenHas(seen.finalScreen, "<S>"));
  // The same adjustment with a good working copy, for reference.
  TempDir other;
  FaultRig good;
  DrawSstvDisplayFrame(good.program);
  good.banks[kFrameBank] = picture;
  RunSteps(good, Screen::SstvCommandLoop, {U"C", U"BW"});
  ASSERT_NE(good.banks[kFrameBank], picture) << "the reference adjustment changed nothing";
  EXPECT_TRUE(std::equal(good.banks[kFrameBank].begin(), good.banks[kFrameBank].begin() + kMemoryImageData,
                         rig.banks[kFrameBank].begin()));
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedWorkingCopy, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel::test
