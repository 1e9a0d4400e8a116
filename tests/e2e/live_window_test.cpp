// The window front end for real, under a virtual X server (Xvfb) with live
// audio from SDL's disk driver: a Robot 8-second picture is received live
// (as a headless reception of the same samples receives it, up to the
// sample phase) and the screen is dumped from the window, keys typed into the window reach the program (a save
// under the typed name), and closing the window (SDL's quit event, which it
// also makes of SIGTERM) ends the program with status 0. Skipped when Xvfb
// or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/needed_tool.h"
#include "tests/support/run_binary.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/tone_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 11025;
std::vector<std::int16_t> RobotPicture() {
  auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) { return (dot / 4 + line) % 61; });
  schedule.push_back({LevelHz(0), 0.5});
  ToneWriterOptions options;
  options.sampleRate = kRateHz;
  std::vector<std::int16_t> pcm;
  for (float s : SynthesiseTones(schedule, options)) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0)));
  return pcm;
}

TEST(LiveWindowRun, ReceivesLiveTakesKeysAndClosesCleanly) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  const VirtualDisplay x;
  if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
  const auto pcm = RobotPicture();
  const std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);

  // The reference: the same picture received headless from the same samples.
  BinaryRun headless;
  headless.environment = {
      {"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "soundcard"},        {"QUAVEL_TX", "none"},
      {"SDL_AUDIODRIVER", "disk"},    {"SDL_DISKAUDIOFILEIN", "in.raw"}, {"SDL_DISKAUDIODELAY", "5"}};
  headless.files["in.raw"] = raw;
  headless.keyScript = "2 1 S \"ref\" <Enter> Q Q";
  const auto reference = RunQuavelBinary(headless);
  ASSERT_EQ(reference.status, 0) << reference.stderrText;
  const auto referencePicture = reference.File("ref.stv");
  ASSERT_TRUE(referencePicture.has_value());

  const TempDir folder(TempDir::Enter::No, "window");
  const fs::path& dir = folder.path();
  { std::ofstream(dir / "in.raw", std::ios::binary) << raw; }
  // The script receives and dumps the screen; then the keyboard takes over.
  { std::ofstream(dir / "keys.txt") << "2 1 {shot rx.png}"; }

  const std::string display = x.Name();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    freopen("stderr.txt", "w", stderr);
    const std::string binary = QUAVEL_BINARY;
    const std::string displayVar = "DISPLAY=" + display;
    const char* env[] = {displayVar.c_str(), "QUAVEL_DISPLAY=window", "QUAVEL_KEYS=keys.txt", "QUAVEL_RX=soundcard",
                         "QUAVEL_TX=none", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=in.raw", "SDL_DISKAUDIODELAY=5",
                         // In sanitized builds: the X and D-Bus libraries under SDL's video keep
                         // a few allocations to the end; the program's own code is checked for
                         // leaks by the headless runs.
                         "ASAN_OPTIONS=detect_leaks=0", nullptr};
    execle(binary.c_str(), binary.c_str(), "W1AW", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  int status = -1;
  // The shot is complete once its PNG end chunk is written.
  const bool shot = WaitFor([&] {
    if (!fs::exists(dir / "rx.png")) return false;
    const std::string png = Slurp(dir / "rx.png");
    return png.size() > 12 && png.compare(png.size() - 8, 4, "IEND") == 0;
  });
  EXPECT_TRUE(shot) << "no picture received";
  if (shot) {
    // Keys typed into the window: save the picture as win.stv.
    const std::string xdo = "DISPLAY=" + display + " xdotool ";
    const std::string id = Shell(xdo + "search --name QUAVEL | head -n 1");
    ASSERT_FALSE(id.empty());
    Shell(xdo + "windowfocus --sync " + id);
    Shell(xdo + "type --delay 50 Swin");
    Shell(xdo + "key Return");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir / "win.stv"); })) << "the typed keys did not reach the program";
  }
  // Close the window: SDL's quit event.
  kill(child, SIGTERM);
  int wstatus = 0;
  bool exited = WaitFor([&] { return waitpid(child, &wstatus, WNOHANG) == child; });
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &wstatus, 0);
  }
  EXPECT_TRUE(exited) << "closing the window did not end the program";
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  EXPECT_EQ(status, 0) << Slurp(dir / "stderr.txt");
  EXPECT_EQ(Slurp(dir / "stderr.txt"), "");
  if (fs::exists(dir / "win.stv")) {
    // The window received the picture: the same as the headless reception,
    // up to the sample phase (in the window, time between actions follows
    // the stream, so the clock meets the audio at another phase).
    const std::string got = Slurp(dir / "win.stv");
    ASSERT_EQ(got.size(), 7u + 65535u);
    ASSERT_EQ(referencePicture->size(), got.size());
    int close = 0, lit = 0;
    for (std::size_t i = 7; i < 7 + 64000; ++i) {
      const int a = static_cast<unsigned char>((*referencePicture)[i]), b = static_cast<unsigned char>(got[i]);
      close += std::abs(a - b) <= 3;
      lit += b > 20;
    }
    EXPECT_GT(close, 64000 * 9 / 10);
    EXPECT_GT(lit, 10'000) << "the picture is there";
  }
}

}  // namespace
}  // namespace quavel::test
