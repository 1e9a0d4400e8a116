// The command after each picture: run directly with the saved files' paths,
// its failure logged, and never waited for beyond a short grace at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// Runs the monitor with small shell scripts as its hook and checks what they received and what the
// log says of them. Each run uses the same recording of two pictures, so each hook should start
// twice. The scripts leave their traces as files in the test's folder, while failures and hooks
// still running are read from the JSON log.
void WriteScript(const std::string& name, const std::string& body) {
  std::ofstream(name) << "#!/bin/sh\n" << body << "\n";
  chmod(name.c_str(), 0755);
}

class MonitorHook : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio audio = Gap(0.5);
    Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
    Append(audio, Gap(0.5, 0.05, 12));
    Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
    WriteWav("two.wav", audio);
  }
  // The hook path is resolved from the monitor's working folder, which is why the tests can pass
  // ./hook.sh.
  MonitorRun Run(const std::string& hook) {
    return RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "--exec", hook, "two.wav"});
  }
  TempDir dir;
};

TEST_F(MonitorHook, GetsThePathsOfEachPicture) {
  // A name with a blank and a semicolon reaches the hook as one argument.
  WriteScript("hook.sh", "for a in \"$@\"; do echo \"$a\"; done >> 'args;list.txt'; echo >> 'args;list.txt'");
  const MonitorRun run = Run("./hook.sh");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto saved = JsonEvents(run.out, "saved");
  ASSERT_EQ(saved.size(), 2u);
  // The script writes each argument on its own line and then an empty one, so each picture gives
  // the PNG path, the picture file's path and a blank line. Both paths must be absolute.
  std::string expected;
  for (auto e : saved)
    expected +=
        std::filesystem::absolute(e["png"]).string() + "\n" + std::filesystem::absolute(e["file"]).string() + "\n\n";
  EXPECT_EQ(Slurp("args;list.txt"), expected);
  EXPECT_TRUE(JsonEvents(run.out, "hook").empty()) << run.out;
}

TEST_F(MonitorHook, FailingMissingAndSlowHooksAreLoggedNotWaitedFor) {
  WriteScript("fails.sh", "exit 3");
  const MonitorRun failing = Run("./fails.sh");
  // A failing hook is only logged; the pictures were saved, so the run still ends with 0.
  ASSERT_EQ(failing.status, 0) << failing.err;
  const auto failed = JsonEvents(failing.out, "hook");
  ASSERT_EQ(failed.size(), 2u) << failing.out;
  EXPECT_EQ(failed[0].at("error"), "exit status 3");

  const MonitorRun missing = Run("./no-such-hook");
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_EQ(JsonEvents(missing.out, "saved").size(), 2u);
  const auto notRun = JsonEvents(missing.out, "hook");
  ASSERT_EQ(notRun.size(), 2u);
  // A hook that cannot be started is reported once for each picture, and both pictures are saved
  // all the same.
  EXPECT_NE(notRun[0].at("error").find("cannot run ./no-such-hook"), std::string::npos);

  // Eight seconds is meant to outlast the grace at the end, so the file `late` would exist only if
  // the monitor had waited.
  WriteScript("slow.sh", "sleep 8; touch late");
  const MonitorRun slow = Run("./slow.sh");
  EXPECT_EQ(slow.status, 0);
  EXPECT_EQ(JsonEvents(slow.out, "saved").size(), 2u);
  EXPECT_FALSE(std::filesystem::exists("late")) << "the run waited for its hook";
  const auto end = JsonEvents(slow.out, "end");
  ASSERT_EQ(end.size(), 1u);
  // Both hooks are still asleep at the end, so the first must not hold up the start of the second.
  EXPECT_EQ(end[0].at("hooks_running"), "2");
}

}  // namespace
}  // namespace quavel::test
