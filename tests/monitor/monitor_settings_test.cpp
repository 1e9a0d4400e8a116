// The monitor reads the settings file at start: a bad line refuses the run
// naming the file and the line, and the file's variables reach the hooks
// (the environment's own winning).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quavel::test {
namespace {

class MonitorSettings : public ::testing::Test {
 protected:
  void Settings(const std::string& text) {
    std::filesystem::create_directories(dir / "cfg/quavel");
    std::ofstream(dir / "cfg/quavel/settings") << text;
  }
  std::string Path() const { return (dir / "cfg/quavel/settings").string(); }
  std::map<std::string, std::string> Environment() const { return {{"XDG_CONFIG_HOME", (dir / "cfg").string()}}; }
  TempDir dir;
};

TEST_F(MonitorSettings, ABadLineRefusesTheRun) {
  WriteWav("one.wav", RobotBw8Pictures(1, 3));
  const struct {
    std::string text, line;
  } cases[] = {
      {"QUAVEL_AUDIO_IN=\n", ":1: QUAVEL_AUDIO_IN: \"\" is not a sound card device name (quavel-pic audio lists them)"},
      {"# a comment\nQUAVEL_OUT=rx\n",
       ":2: QUAVEL_OUT: not a setting (a QUAVEL_* variable the programs read, or STATION)"},
  };
  for (const auto& c : cases) {
    Settings(c.text);
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--out", "rx", "one.wav"}, std::nullopt, Environment());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quavel-monitor: " + Path() + c.line + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "rx")) << "a refused run received";
  }
}

TEST_F(MonitorSettings, TheHooksSeeTheFilesVariablesUnderTheEnvironment) {
  WriteWav("one.wav", RobotBw8Pictures(1, 3));
  std::ofstream("hook.sh") << "#!/bin/sh\necho \"$QUAVEL_PTT_TAIL_MS $QUAVEL_PACE $STATION\" > seen\n";
  chmod("hook.sh", 0755);
  Settings("QUAVEL_PTT_TAIL_MS=120\nQUAVEL_PACE=realtime\nSTATION=W1AW\n");
  auto environment = Environment();
  environment["QUAVEL_PACE"] = "fast";
  environment["STATION"] = "";
  const MonitorRun run =
      RunMonitorBinary(dir.path(), {"--out", "rx", "--exec", "./hook.sh", "one.wav"}, std::nullopt, environment);
  ASSERT_EQ(run.status, 0) << run.err;
  // STATION is the operator program's label, not a variable handed on.
  EXPECT_EQ(Slurp(dir / "seen"), "120 fast \n");
}

}  // namespace
}  // namespace quavel::test
