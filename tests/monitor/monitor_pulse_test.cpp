// The monitor on a sound server's virtual cable: a private PulseAudio server
// whose null sink "RadioOut" is played into and heard through "Monitor of
// RadioOut". The server resamples what it carries, and the SNR read live is
// the one read from the file; while the run goes on the gallery reloads
// itself, and the page left at its end does not. A capture device that is
// not there is refused with the names of those that are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/needed_tool.h"
#include "tests/support/sound_server.h"
#include "tests/support/test_rig.h"
#include "tests/support/virtual_display.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReloads = "<meta http-equiv=\"refresh\"";

bool HavePulse() { return fs::exists("/usr/bin/pulseaudio") && fs::exists("/usr/bin/paplay"); }

class MonitorPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    QUAVEL_NEED_TOOL(HavePulse(), "PulseAudio missing");
    if (!server.Ready()) GTEST_SKIP() << "the sound server did not start";
  }

  // Starts quavel-monitor on the sound card `device` of the server, its log
  // and errors into files of the test's folder.
  pid_t StartMonitor(const std::string& device) {
    return StartMonitorProcess({{"PULSE_SERVER", server.Server()},
                                {"SDL_AUDIODRIVER", "pulseaudio"},
                                {"QUAVEL_AUDIO_IN", device},
                                // the server's client library keeps a few allocations to the end
                                {"ASAN_OPTIONS", "detect_leaks=0"}},
                               {"--json", "--out", "live", "soundcard"}, (dir / "live.txt").string(),
                               (dir / "live-err.txt").string());
  }

  static int Ended(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  SoundServer server;
  TempDir dir;
};

TEST_F(MonitorPulse, LiveSnrIsTheFilesAndTheGalleryReloadsOnlyWhileTheRunGoesOn) {
  Audio audio = Gap(1.0);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  Append(audio, Gap(1.5));
  AddNoise(audio, Gap(static_cast<double>(audio.size()) / kRateHz, 0.02, 3), 0.5f);
  WriteWav("noisy.wav", audio);
  const auto fileSaved = OnlySaved(dir.path(), "file", "noisy.wav");
  ASSERT_FALSE(fileSaved.empty());
  EXPECT_EQ(Slurp("file/index.html").find(kReloads), std::string::npos) << "a run over a file has ended";

  const pid_t child = StartMonitor("Monitor of RadioOut");
  ASSERT_GT(child, 0);
  std::thread player([&] {
    sleep(1);
    Shell("PULSE_SERVER=" + server.Server() + " paplay --device=RadioOut '" + (dir / "noisy.wav").string() + "'");
  });
  WaitFor([&] { return Slurp(dir / "live.txt").find("\"saved\"") != std::string::npos; }, 60);
  player.join();
  const std::string running = Slurp("live/index.html");
  kill(child, SIGINT);
  EXPECT_EQ(Ended(child), 0) << Slurp(dir / "live-err.txt");

  const auto liveSaved = JsonEvents(Slurp(dir / "live.txt"), "saved");
  ASSERT_EQ(liveSaved.size(), 1u) << Slurp(dir / "live.txt") << Slurp(dir / "live-err.txt");
  const double fileSnr = std::stod(fileSaved.at("snr_db")), liveSnr = std::stod(liveSaved[0].at("snr_db"));
  EXPECT_LT(fileSnr, 40) << "the noise is measured at all";
  EXPECT_NEAR(liveSnr, fileSnr, 2.0) << "from the file " << fileSnr << " dB, live " << liveSnr << " dB";
  EXPECT_NE(running.find(kReloads), std::string::npos) << running;
  const std::string left = Slurp("live/index.html");
  EXPECT_EQ(left.find(kReloads), std::string::npos) << left;
  EXPECT_NE(left.find("1 picture,"), std::string::npos) << left;
}

TEST_F(MonitorPulse, ACaptureDeviceThatIsNotThereIsRefusedWithTheOnesThatAre) {
  const pid_t child = StartMonitor("Monitor of RadioOu");
  ASSERT_GT(child, 0);
  EXPECT_EQ(Ended(child), 2);
  const std::string err = Slurp(dir / "live-err.txt");
  EXPECT_NE(err.find("quavel-monitor: QUAVEL_AUDIO_IN: \"Monitor of RadioOu\" is not a capture device; the capture "
                     "devices are "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\"Monitor of RadioOut\""), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "live")) << "nothing is received";
}

}  // namespace
}  // namespace quavel::test
