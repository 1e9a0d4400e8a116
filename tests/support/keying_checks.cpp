/*
 * Checks from the rig's side, through rigctld, that a signal takes a sending program off the air.
 */
#include "tests/support/keying_checks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace quavel::test {

void ExpectSignalEndsKeyedRun(Background& program, const RigctldServer& rig, int sig) {
  ASSERT_TRUE(rig.WaitFor(true, 10'000)) << "never keyed";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  program.Signal(sig);
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig.WaitFor(false, 1000)) << "still keyed a second after the signal";
  const int status = program.Wait();
  // Death by the signal itself is demanded: a program that catches it and exits normally fails
  // here.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
}

}  // namespace quavel::test
