// QUAVEL_PORT naming a parallel-port device node: a node that cannot be
// opened, or is not a parallel port and cannot be claimed, is refused at
// start with one line naming it, status 2, nothing written.
#include <gtest/gtest.h>

#include "tests/support/run_binary.h"

namespace quavel::test {
namespace {

TEST(LivePort, ANodeThatCannotBeOpenedOrClaimedIsRefused) {
  const struct {
    const char* node;
    const char* reason;
  } cases[] = {
      {"/nonexistent/parport0", "cannot open /nonexistent/parport0"},
      {"/dev/null", "cannot claim /dev/null"},  // opens, but is no parallel port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    BinaryRun run;
    run.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_PORT", c.node}, {"QUAVEL_TX", "tx.wav"}};
    run.keyScript = "{screen s.txt} Q";
    const auto result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    const auto lines = Lines(result.stderrText);
    ASSERT_EQ(lines.size(), 1u) << result.stderrText;
    EXPECT_TRUE(lines[0].starts_with(std::string("QUAVEL_PORT: ") + c.reason)) << lines[0];
    EXPECT_TRUE(result.FilesWritten().empty());
  }
}

}  // namespace
}  // namespace quavel::test
