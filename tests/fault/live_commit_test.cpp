// A repair while another process saves a pair in the same folder touches
// none of its files: not its staged files before it takes the folder's lock,
// and nothing at all while it holds the lock between its two renames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>

#include "platform/commit_journal.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using files::FaultPlan;
using files::FileCall;

std::map<std::string, Bytes> Contents() {
  std::map<std::string, Bytes> contents;
  for (const std::string& name : AllNames()) contents[name] = GetBytes(name);
  return contents;
}

struct Stop {
  const char* where;
  FaultPlan plan;  // armed once the pair is staged
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.where; }

class LiveCommit : public ::testing::TestWithParam<Stop> {};

TEST_P(LiveCommit, IsNotTouchedByARepair) {
  TempDir dir;
  const Bytes oldA = Pattern(900, 1), oldB = Pattern(800, 2), newA = Pattern(700, 3), newB = Pattern(600, 4);
  PutBytes("p.a", oldA);
  PutBytes("p.b", oldB);
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      std::array<files::StagedFile, 2> staged{files::StagedFile("p.a", newA), files::StagedFile("p.b", newB)};
      files::ArmFileFaults(GetParam().plan);
      files::CommitStaged(staged);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the save did not stop " << GetParam().where;
  const auto during = Contents();
  EXPECT_GT(during.size(), 2u) << "no staged file to keep";
  files::RepairDirectory(".");
  EXPECT_EQ(Contents(), during);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
  EXPECT_EQ(GetBytes("p.a"), newA);
  EXPECT_EQ(GetBytes("p.b"), newB);
  EXPECT_EQ(AllNames(), (std::set<std::string>{"p.a", "p.b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, LiveCommit,
    ::testing::Values(Stop{"before it takes the lock", FaultPlan{1, 0, false, FileCall::Open, SIGSTOP}},
                      Stop{"between its renames", FaultPlan{2, 0, false, FileCall::Rename, SIGSTOP}}));

}  // namespace
}  // namespace quavel::test
