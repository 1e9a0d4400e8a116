// The all-or-nothing commit of a group of staged files, on a file system
// without hard links and in a shared sticky folder: the old files are then
// kept as copies while the group is renamed into place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using files::FaultPlan;
using files::FileCall;

struct NoHardLinks : ::testing::TestWithParam<int> {};

TEST_P(NoHardLinks, APairIsStillReplacedWholeAndLeavesNothingBehind) {
  TempDir dir;
  const Bytes oldA = Pattern(1000, 1), oldB = Pattern(1000, 2), newA = Pattern(900, 3), newB = Pattern(800, 4);
  PutBytes("p.a", oldA);
  PutBytes("p.b", oldB);
  // Every hard link is refused, as vfat and some network shares do.
  files::ArmFileFaults(FaultPlan{1, GetParam(), true, FileCall::Link});
  {
    std::array<files::StagedFile, 2> staged{files::StagedFile("p.a", newA), files::StagedFile("p.b", newB)};
    files::CommitStaged(staged);
  }
  files::DisarmFileFaults();
  EXPECT_GE(files::FileFaultsInjected(), 1u);
  EXPECT_EQ(GetBytes("p.a"), newA);
  EXPECT_EQ(GetBytes("p.b"), newB);
  EXPECT_EQ(AllNames(), (std::set<std::string>{"p.a", "p.b"}));
}

INSTANTIATE_TEST_SUITE_P(Refusals, NoHardLinks, ::testing::Values(EPERM, EOPNOTSUPP, EXDEV));

// Which files of the pair existed before the save.
struct OldPair {
  bool a, b;
};

struct SecondRenameFails : ::testing::TestWithParam<OldPair> {};

TEST_P(SecondRenameFails, TheOldPairIsPutBackAsItWas) {
  TempDir dir;
  const Bytes oldA = Pattern(1000, 5), oldB = Pattern(1000, 6);
  if (GetParam().a) PutBytes("p.a", oldA);
  if (GetParam().b) PutBytes("p.b", oldB);
  std::array<files::StagedFile, 2> staged{files::StagedFile("p.a", Pattern(900, 7)),
                                          files::StagedFile("p.b", Pattern(800, 8))};
  files::ArmFileFaults(FaultPlan{2, EIO, false, FileCall::Rename});
  EXPECT_THROW(files::CommitStaged(staged), FileError);
  files::DisarmFileFaults();
  ASSERT_EQ(files::FileFaultsInjected(), 1u);
  EXPECT_EQ(std::filesystem::exists("p.a"), GetParam().a);
  EXPECT_EQ(std::filesystem::exists("p.b"), GetParam().b);
  if (GetParam().a) {
    EXPECT_EQ(GetBytes("p.a"), oldA);
  }
  if (GetParam().b) {
    EXPECT_EQ(GetBytes("p.b"), oldB);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SecondRenameFails,
                         ::testing::Values(OldPair{true, true}, OldPair{true, false}, OldPair{false, true},
                                           OldPair{false, false}));

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// In a shared sticky folder (such as /tmp) a hard link to another user's
// file could be made but never removed again by us: the old pair is kept as
// copies instead, and nothing is left behind.
TEST(StickyFolder, AnotherUsersPairIsKeptByCopyNotByLink) {
  TempDir dir;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder and files to another user";
  constexpr uid_t kOther = 4242;
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chown("shared", kOther, kOther), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  PutBytes("shared/p.a", Pattern(1000, 11));
  PutBytes("shared/p.b", Pattern(1000, 12));
  ASSERT_EQ(::chown("shared/p.a", kOther, kOther), 0);
  ASSERT_EQ(::chown("shared/p.b", kOther, kOther), 0);
  const Bytes newA = Pattern(900, 13), newB = Pattern(800, 14);
  files::ArmFileFaults(FaultPlan{});
  {
    std::array<files::StagedFile, 2> staged{files::StagedFile("shared/p.a", newA),
                                            files::StagedFile("shared/p.b", newB)};
    files::CommitStaged(staged);
  }
  files::DisarmFileFaults();
  const auto& calls = files::FileCallLog();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::Link), 0) << "a backup link was made";
  EXPECT_EQ(GetBytes("shared/p.a"), newA);
  EXPECT_EQ(GetBytes("shared/p.b"), newB);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("shared"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"p.a", "p.b"}));
}

}  // namespace
}  // namespace quavel::test
