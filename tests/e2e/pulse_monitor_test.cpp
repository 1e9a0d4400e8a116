// The usual virtual cable from a receiver program: its output on a PulseAudio
// sink, heard through the sink's monitor source. A private sound server with
// one null sink ("RadioOut"): quavel-pic audio lists the monitor, and a
// picture played into the sink is received through "Monitor of RadioOut" as
// from the recording itself. Skipped when PulseAudio is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/needed_tool.h"
#include "tests/support/run_binary.h"
#include "tests/support/sound_server.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_writer.h"
#include "tests/support/virtual_display.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

std::string WavBytes(const std::vector<ToneSegment>& schedule) {
  std::string bytes = ToneWavBytes(schedule);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

TEST(PulseMonitor, AMonitorSourceIsListedAndReceivesWhatIsPlayedIntoItsSink) {
  QUAVEL_NEED_TOOL(fs::exists("/usr/bin/pulseaudio") && fs::exists("/usr/bin/paplay"), "PulseAudio missing");
  const SoundServer server;
  if (!server.Ready()) GTEST_SKIP() << "the sound server did not start";
  const std::string env = "env -i PULSE_SERVER=" + server.Server() + " SDL_AUDIODRIVER=pulseaudio ";

  const std::string listing = Shell(env + QUAVEL_PIC_BINARY + " audio");
  EXPECT_NE(listing.find("capture devices (QUAVEL_AUDIO_IN):\n  Monitor of RadioOut\n"), std::string::npos) << listing;

  auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) {
    return 30 + 28 * std::sin(dot / 20.0) * std::cos(line / 15.0);
  });
  schedule.push_back({LevelHz(0), 0.5});
  const std::string recording = WavBytes(schedule);
  const std::string keys = "2 1 S \"pic\" <Enter> Q Q";

  BinaryRun fromFile;
  fromFile.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "none"}};
  fromFile.files["rec.wav"] = recording;
  fromFile.keyScript = keys;
  const auto file = RunQuavelBinary(fromFile);
  ASSERT_EQ(file.status, 0) << file.stderrText;

  // The picture is played into the sink a second after the program starts
  // listening to its monitor; the 8-second reception ends by itself.
  const fs::path wav = fs::temp_directory_path() / ("quavel-pulse-play-" + std::to_string(getpid()) + ".wav");
  { std::ofstream(wav, std::ios::binary) << recording; }
  std::thread player([&] {
    sleep(1);
    Shell(env + "paplay --device=RadioOut '" + wav.string() + "'");
  });
  BinaryRun live;
  live.environment = {{"QUAVEL_DISPLAY", "headless"},
                      {"QUAVEL_RX", "soundcard"},
                      {"QUAVEL_TX", "none"},
                      {"QUAVEL_AUDIO_IN", "Monitor of RadioOut"},
                      {"PULSE_SERVER", server.Server()},
                      {"SDL_AUDIODRIVER", "pulseaudio"},
                      // In sanitized builds: the sound server's client library keeps a few
                      // allocations to the end; the program's own code is checked by the
                      // other runs.
                      {"ASAN_OPTIONS", "detect_leaks=0"}};
  live.keyScript = keys;
  const auto card = RunQuavelBinary(live);
  player.join();
  fs::remove(wav);
  ASSERT_EQ(card.status, 0) << card.stderrText;
  EXPECT_EQ(card.stderrText, "");

  const auto a = file.File("pic.stv"), b = card.File("pic.stv");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), b->size());
  // The same picture, up to the sample phase and the server's resampling.
  int close = 0, lit = 0;
  for (std::size_t i = 7; i < 7 + 64000; ++i) {
    const int x = static_cast<unsigned char>((*a)[i]), y = static_cast<unsigned char>((*b)[i]);
    close += std::abs(x - y) <= 3;
    lit += y > 20;
  }
  EXPECT_GT(close, 64000 * 9 / 10);
  EXPECT_GT(lit, 10'000) << "the picture is there";
}

}  // namespace
}  // namespace quavel::test
