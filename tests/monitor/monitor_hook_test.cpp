// The command after each picture: run directly with the saved files' paths,
// its failure logged, and never waited for beyond a short grace at the end;
// only a few at once, the rest queued and none lost; its output kept off the
// monitor's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/monitor/hooks.h"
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

TEST(MonitorHooks, OnlyAFewRunAtOnceAndEveryQueuedOneRuns) {
  TempDir dir;
  constexpr int kPictures = 7;
  WriteWav("seven.wav", RobotBw8Pictures(kPictures, 40));
  // Each run notes its start and its end; appends of one short line do not
  // mix.
  WriteScript("hook.sh", "echo \"+ $1\" >> events; sleep 1; echo \"- $1\" >> events");
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "--exec", "./hook.sh", "seven.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto saved = JsonEvents(run.out, "saved");
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kPictures));
  std::map<std::string, int> started, ended;
  int runningNow = 0, mostAtOnce = 0;
  std::istringstream events(Slurp("events"));
  for (std::string line; std::getline(events, line);) {
    ASSERT_GT(line.size(), 2u) << line;
    const std::string png = line.substr(2);
    if (line[0] == '+') {
      ++started[png];
      mostAtOnce = std::max(mostAtOnce, ++runningNow);
    } else {
      ++ended[png];
      --runningNow;
    }
  }
  EXPECT_LE(mostAtOnce, static_cast<int>(monitor::kMaxHooksRunning));
  EXPECT_GE(mostAtOnce, 2) << "hooks run side by side";
  for (auto e : saved) {
    const std::string png = std::filesystem::absolute(e["png"]).string();
    EXPECT_EQ(started[png], 1) << png;
    EXPECT_EQ(ended[png], 1) << png << " did not end before the monitor";
  }
  const auto end = JsonEvents(run.out, "end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].at("hooks_queued"), "0");
  EXPECT_EQ(end[0].at("hooks_running"), "0");
}

// Under a process limit a hook that cannot start now starts later: run as
// an unprivileged user allowed 3 processes (the monitor and two hooks).
TEST(MonitorHooks, AHookThatCannotStartYetStartsLater) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv") || !std::filesystem::exists("/usr/bin/prlimit"))
    GTEST_SKIP() << "needs root, setpriv and prlimit to run the monitor as nobody under a process limit";
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  WriteWav("five.wav", RobotBw8Pictures(5, 50));
  // echo is built in: the hook is one process from start to end.
  WriteScript("hook.sh", "echo \"$1\" >> ran; exec sleep 0.3");
  const std::string command = std::string("XDG_CONFIG_HOME=") + kNoSettingsFolder +
                              " /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/prlimit "
                              "--nproc=3 '" +
                              std::string(QUAVEL_MONITOR_BINARY) +
                              "' --json --out rx --exec ./hook.sh five.wav > out.txt 2> err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp("err.txt");
  const std::string out = Slurp("out.txt");
  ASSERT_EQ(JsonEvents(out, "saved").size(), 5u) << out << Slurp("err.txt");
  EXPECT_EQ(JsonEvents(out, "hook").size(), 0u) << out;
  const std::string ran = Slurp("ran");
  EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 5) << ran;
}

// A hook that goes on after the monitor holds no reader of its log: the
// pipe ends with the monitor, and what the hook writes goes to hooks.log.
TEST_F(MonitorHook, OutputGoesToTheFoldersHookLogNotTheMonitors) {
  WriteScript("hold.sh", "echo \"out of $1\"; echo \"error of $1\" >&2; sleep 8; touch late");
  const std::string command = std::string("XDG_CONFIG_HOME=") + kNoSettingsFolder + " '" + QUAVEL_MONITOR_BINARY +
                              "' --json --out rx --exec ./hold.sh two.wav 2> err.txt | cat > piped.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists("late")) << "the pipe stayed open until the hooks ended";
  const std::string piped = Slurp("piped.txt") + Slurp("err.txt");
  const auto saved = JsonEvents(piped, "saved");
  ASSERT_EQ(saved.size(), 2u) << piped;
  EXPECT_EQ(piped.find("out of"), std::string::npos) << piped;
  EXPECT_EQ(piped.find("error of"), std::string::npos) << piped;
  // The hooks have written by now or soon (they start at once).
  std::string log;
  for (int i = 0; i < 300 && std::count(log.begin(), log.end(), '\n') < 4; ++i) {
    usleep(10'000);
    log = Slurp("rx/hooks.log");
  }
  for (auto e : saved) {
    const std::string png = std::filesystem::absolute(e["png"]).string();
    EXPECT_NE(log.find("out of " + png + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error of " + png + "\n"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace quavel::test
