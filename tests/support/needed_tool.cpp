// The verdict on a test whose tool is missing; see needed_tool.h.
#include "tests/support/needed_tool.h"

#include <cstdlib>
#include <string_view>

namespace quavel::test {

ToolVerdict VerdictFor(bool present, const char* ci) {
  if (present) return ToolVerdict::Run;
  return ci != nullptr && std::string_view(ci) == "true" ? ToolVerdict::Fail : ToolVerdict::Skip;
}

ToolVerdict VerdictFor(bool present) { return VerdictFor(present, std::getenv("CI")); }

}  // namespace quavel::test
