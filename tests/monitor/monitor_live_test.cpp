// Live input: the sound card's capture (SDL's disk driver standing in for a
// card, fed a raw recording faster than real time) gives the monitor the
// same picture as the same samples in a file; a stop signal ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

class MonitorLive : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorLive, SoundCardGivesWhatTheFileGives) {
  Audio audio = Gap(1.0);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  Append(audio, Gap(2.0));
  WriteWav("rec.wav", audio);
  // The same 16-bit samples as the card's raw input.
  const Audio samples = ReadWav("rec.wav");
  {
    std::ofstream raw("in.raw", std::ios::binary);
    for (float s : samples) {
      const auto v = static_cast<std::int16_t>(std::lround(s * 32768.0f));
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  const MonitorRun fromFile = RunMonitorBinary(dir.path(), {"--json", "--out", "file", "rec.wav"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;

  const std::string log = (dir.path() / "live.txt").string(), err = (dir.path() / "live-err.txt").string();
  const std::string binary = QUAVEL_MONITOR_BINARY;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("XDG_CONFIG_HOME", kNoSettingsFolder, 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", "in.raw", 1);
    setenv("SDL_DISKAUDIOFILE", "out.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);  // ms per 23 ms block: faster than real time
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(errFd, 2);
    alarm(120);
    execl(binary.c_str(), binary.c_str(), "--json", "--out", "live", "soundcard", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 6000 && Slurp(log).find("\"saved\"") == std::string::npos; ++i) usleep(10'000);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(err);

  std::map<std::string, std::string> a, b;
  for (auto& e : JsonLog(fromFile.out))
    if (e["event"] == "saved") a = e;
  for (auto& e : JsonLog(Slurp(log)))
    if (e["event"] == "saved") b = e;
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty()) << Slurp(log) << Slurp(err);
  EXPECT_EQ(a["cut_sample"], b["cut_sample"]);
  EXPECT_EQ(b["partial"], "false");
  EXPECT_TRUE(Slurp(a["file"]) == Slurp(b["file"])) << "the live picture differs from the file's";
  EXPECT_NE(Slurp(log).find("\"event\":\"stopped\""), std::string::npos);
}

}  // namespace
}  // namespace quavel::test
