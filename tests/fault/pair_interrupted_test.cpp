// A fax pair commit interrupted at every one of its file-system calls, in a
// child process: SIGKILL there (nothing can stop it) must leave what the
// next start-up's repair turns into the old pair or the new one, with no
// hidden file left; SIGTERM, SIGINT and SIGHUP are held off until the pair
// is whole and new, and then end the process as usual.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/commit_journal.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "store/formats/memory_image.h"
#include "tests/fault/fault_rig.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using files::FaultPlan;

const Bytes kOldA = Pattern(3000, 1), kOldB = Pattern(2000, 2), kNewA = Pattern(2500, 3), kNewB = Pattern(1500, 4);

void SavePair() {
  std::array<files::StagedFile, 2> staged{files::StagedFile("p.a", kNewA), files::StagedFile("p.b", kNewB)};
  files::CommitStaged(staged);
}

// The calls one save makes over an old pair (or over none).
std::uint64_t CallsOfOneSave(bool oldPair) {
  TempDir dir;
  if (oldPair) {
    PutBytes("p.a", kOldA);
    PutBytes("p.b", kOldB);
  }
  files::ArmFileFaults(FaultPlan{});
  SavePair();
  files::DisarmFileFaults();
  return files::FileCallLog().size();
}

// Runs the save in a child that gets `signal` just before call `n`; the
// child's wait status.
int SaveInChild(std::uint64_t n, int signal) {
  const pid_t child = ::fork();
  if (child == 0) {
    files::ArmFileFaults(FaultPlan{n, 0, false, std::nullopt, signal});
    try {
      SavePair();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {}
  return status;
}

struct Interruption {
  int signal;
  bool oldPair;  // a pair stood at the name before the save
};

class InterruptedPairSave : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedPairSave, LeavesTheOldOrTheNewPairAndNothingHidden) {
  const auto [signal, oldPair] = GetParam();
  const std::uint64_t calls = CallsOfOneSave(oldPair);
  ASSERT_GT(calls, 8u);
  for (std::uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("signal " + std::to_string(signal) + " before call " + std::to_string(n) + " of " +
                 std::to_string(calls));
    TempDir dir;
    if (oldPair) {
      PutBytes("p.a", kOldA);
      PutBytes("p.b", kOldB);
    }
    const int status = SaveInChild(n, signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not ended by the signal";
    EXPECT_EQ(WTERMSIG(status), signal);
    if (signal == SIGKILL) {
      files::RepairDirectory(".");  // what the next program does at its start
    } else {
      // Held off: the save ran to its end before the signal took effect.
      EXPECT_EQ(GetBytes("p.a"), kNewA);
      EXPECT_EQ(GetBytes("p.b"), kNewB);
    }
    const std::set<std::string> names = AllNames();
    if (names.count("p.a") || names.count("p.b")) {
      const bool isNew = names.count("p.a") && GetBytes("p.a") == kNewA && GetBytes("p.b") == kNewB;
      const bool isOld = oldPair && GetBytes("p.a") == kOldA && GetBytes("p.b") == kOldB;
      EXPECT_TRUE(isNew || isOld) << "a mixed or partial pair";
    }
    EXPECT_EQ(names.size(), names.count("p.a") + names.count("p.b")) << "hidden files left: " << names.size();
    if (oldPair) {
      EXPECT_EQ(names.size(), 2u) << "the old pair is gone";
    }
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedPairSave,
                         ::testing::Values(Interruption{SIGKILL, true}, Interruption{SIGKILL, false},
                                           Interruption{SIGTERM, true}, Interruption{SIGINT, true},
                                           Interruption{SIGHUP, false}));

// Two programs saving one pair, the first stopped between its two renames
// while the second saves: the pairs take turns, so the result is one whole
// pair, never the first's .a beside the second's .b.
TEST(PairRace, ASaveStoppedBetweenItsRenamesIsNotMixedWithAnother) {
  TempDir dir;
  PutBytes("p.a", kOldA);
  PutBytes("p.b", kOldB);
  const Bytes otherA = Pattern(2200, 9), otherB = Pattern(1200, 10);
  const pid_t first = ::fork();
  if (first == 0) {
    files::ArmFileFaults(FaultPlan{2, 0, false, files::FileCall::Rename, SIGSTOP});
    SavePair();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the first save did not stop between its renames";
  const pid_t second = ::fork();
  if (second == 0) {
    try {
      std::array<files::StagedFile, 2> staged{files::StagedFile("p.a", otherA), files::StagedFile("p.b", otherB)};
      files::CommitStaged(staged);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::usleep(300'000);  // the second save has had time to do its renames, if it could
  ::kill(first, SIGCONT);
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second save failed";
  const Bytes a = GetBytes("p.a"), b = GetBytes("p.b");
  EXPECT_TRUE((a == kNewA && b == kNewB) || (a == otherA && b == otherB)) << "a mixed pair";
  EXPECT_EQ(AllNames(), (std::set<std::string>{"p.a", "p.b"}));
}

// A journal left by a program that is gone, written by hand: the repair
// takes the journal's word over what the directory looks like.
TEST(PairRepair, AJournalOfAGoneProgramPutsTheOldPairBack) {
  TempDir dir;
  // A process id above the system's limit: surely no program runs under it.
  const std::string gone = ".quavel-999999999-41-";  // its process id and start tag
  PutBytes("p.a", kNewA);           // renamed already
  PutBytes(gone + "b.tmp", kNewB);  // not yet
  PutBytes(gone + "a.old", kOldA);  // the backups
  PutBytes(gone + "b.old", kOldB);
  const std::string text =
      "quavel-commit 1\np.a\t" + gone + "a.tmp\t" + gone + "a.old\np.b\t" + gone + "b.tmp\t" + gone + "b.old\n";
  PutBytes(gone + "j.journal", Bytes(text.begin(), text.end()));
  PutBytes("p.b", kOldB);
  files::RepairDirectory(".");
  EXPECT_EQ(GetBytes("p.a"), kOldA);
  EXPECT_EQ(GetBytes("p.b"), kOldB);
  EXPECT_EQ(AllNames(), (std::set<std::string>{"p.a", "p.b"}));
}

// The operator loads a pair whose save was cut short in another folder: the
// load finds the old pair put back, not one file of each.
TEST(PairRepair, ALoadRepairsThePairsFolderFirst) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  PutBytes("here.a", Pattern(10, 1));  // the load's listing of this folder is not empty
  const auto image = [](std::uint16_t bank, std::uint8_t fill) {
    Bytes file(kMemoryImageSize, fill);
    file[0] = 0xFD;
    file[1] = static_cast<std::uint8_t>(bank & 0xFF);
    file[2] = static_cast<std::uint8_t>(bank >> 8);
    file[3] = file[4] = 0;
    file[5] = file[6] = 0xFF;
    return file;
  };
  const std::string gone = ".quavel-999999999-41-";  // its process id and start tag
  PutBytes("sub/p.a", image(kFaxBankLow, 0x77));   // the new .a, renamed already
  PutBytes("sub/p.b", image(kFaxBankHigh, 0x22));  // the old .b
  PutBytes("sub/" + gone + "a.old", image(kFaxBankLow, 0x11));
  PutBytes("sub/" + gone + "b.old", image(kFaxBankHigh, 0x22));
  PutBytes("sub/" + gone + "b.tmp", image(kFaxBankHigh, 0x88));
  const std::string text =
      "quavel-commit 1\np.a\t" + gone + "a.tmp\t" + gone + "a.old\np.b\t" + gone + "b.tmp\t" + gone + "b.old\n";
  PutBytes("sub/" + gone + "j.journal", Bytes(text.begin(), text.end()));
  FaultRig rig;
  rig.program.shell.family = "FAX";
  const Observed seen = RunSteps(rig, Screen::FaxLoad, {U"sub/p\r"});
  ASSERT_TRUE(seen.failureLines.empty()) << seen.failureLines.front();
  EXPECT_EQ(rig.banks[kFaxBankLow][100], 0x11) << "the load read the new .a of a pair cut short";
  EXPECT_EQ(rig.banks[kFaxBankHigh][100], 0x22);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("sub")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"p.a", "p.b"}));
}

TEST(PairRepair, HiddenFilesOfARunningProgramAreLeftAlone) {
  TempDir dir;
  const std::string mine = ".quavel-" + std::to_string(::getpid()) + "-abc.tmp";
  PutBytes(mine, kNewA);
  PutBytes(".quavel-999999999-abc.tmp", kNewB);
  PutBytes(".quavel-print-999999999-x", kNewB);
  PutBytes(".quavel-notapid.tmp", kNewB);  // not a name of ours: kept
  files::RepairDirectory(".");
  EXPECT_EQ(AllNames(), (std::set<std::string>{mine, ".quavel-notapid.tmp"}));
}

}  // namespace
}  // namespace quavel::test
