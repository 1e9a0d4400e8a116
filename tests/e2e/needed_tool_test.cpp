// A test whose tool is missing is skipped, except under CI=true, where it
// fails; a test whose tool is there runs whatever CI says.
#include "tests/support/needed_tool.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

struct VerdictCase {
  bool present;
  const char* ci;
  ToolVerdict verdict;
};

TEST(NeededTool, MissingSkipsButFailsUnderCi) {
  const VerdictCase cases[] = {
      {true, nullptr, ToolVerdict::Run},   {true, "true", ToolVerdict::Run},
      {false, nullptr, ToolVerdict::Skip}, {false, "", ToolVerdict::Skip},
      {false, "false", ToolVerdict::Skip}, {false, "true", ToolVerdict::Fail},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(std::string(c.present ? "present" : "missing") + ", CI=" + (c.ci ? c.ci : "(unset)"));
    EXPECT_EQ(VerdictFor(c.present, c.ci), c.verdict);
  }
}

}  // namespace
}  // namespace quavel::test
