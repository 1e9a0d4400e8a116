// Some tests need a tool beside the program: Xvfb and xdotool, PulseAudio,
// rigctld, chromium (scripts/install-deps.sh installs each). Without it such
// a test is skipped on a developer's machine, and fails under CI=true, where
// a missing tool is a broken setup rather than a reason to pass the test by.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace quavel::test {

enum class ToolVerdict : std::uint8_t { Run, Skip, Fail };

// What becomes of a test whose tool is `present` or not, with `ci` the value
// of the CI variable (null when unset).
ToolVerdict VerdictFor(bool present, const char* ci);

// The same with this process's environment.
ToolVerdict VerdictFor(bool present);

}  // namespace quavel::test

// In a test body or SetUp: goes on when `present`, else skips the test or,
// under CI=true, fails it; `why` says which tool is missing.
#define QUAVEL_NEED_TOOL(present, why)                                                          \
  do {                                                                                          \
    switch (::quavel::test::VerdictFor(present)) {                                              \
      case ::quavel::test::ToolVerdict::Run: break;                                             \
      case ::quavel::test::ToolVerdict::Skip: GTEST_SKIP() << (why);                            \
      case ::quavel::test::ToolVerdict::Fail:                                                   \
        GTEST_FAIL() << (why) << " (CI=true: scripts/install-deps.sh installs it)";             \
    }                                                                                           \
  } while (false)
