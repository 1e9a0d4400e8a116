// The window's title is the program's status line, checked step by step in
// a real window under a virtual X server (Xvfb), keys typed with xdotool:
// what is received, that the recording has ended, a transmission's progress,
// a save, a picture coming in and waiting to be saved, and a sound card that
// leaves no interface; and the window's size
// on displays of two sizes. Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/needed_tool.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// `seconds` of digital silence as a WAV file.
void WriteSilence(const fs::path& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 11025;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  const std::vector<short> pcm(static_cast<std::size_t>(seconds * 11025), 0);
  sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  sf_close(file);
}

// The built program in a window of its own, in a fresh directory.
class WindowRun {
 public:
  WindowRun(const VirtualDisplay& x, std::vector<std::string> environment, const std::string& keys)
      : display_(x.Name()) {
    if (!keys.empty()) {
      std::ofstream(dir_ / "keys.txt") << keys;
      environment.push_back("QUAVEL_KEYS=keys.txt");
    }
    environment.push_back("DISPLAY=" + display_);
    environment.push_back("QUAVEL_DISPLAY=window");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X libraries keep a few allocations
    environment_ = std::move(environment);
  }
  ~WindowRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const fs::path& Dir() const { return dir_.path(); }

  void Start() {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (!freopen("stderr.txt", "w", stderr)) _exit(126);
      std::vector<const char*> env;
      for (const auto& e : environment_) env.push_back(e.c_str());
      env.push_back(nullptr);
      const std::string binary = QUAVEL_BINARY;
      execle(binary.c_str(), binary.c_str(), "w1aw", static_cast<char*>(nullptr), env.data());
      _exit(127);
    }
  }

  // The window's title, "" while there is no window.
  std::string Title() {
    if (window_.empty()) {
      window_ = Shell(Xdo() + "search --name QUAVEL | head -n 1");
      while (!window_.empty() && window_.back() == '\n') window_.pop_back();
      if (window_.empty()) return "";
    }
    std::string title = Shell(Xdo() + "getwindowname " + window_);
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }
  // Waits for a title matching `pattern`; the last title seen when none did.
  std::string WaitForTitle(const std::string& pattern) {
    const std::regex wanted(pattern);
    std::string last;
    WaitFor(
        [&] {
          last = Title();
          return std::regex_match(last, wanted);
        },
        40);
    return last;
  }
  void Type(const std::string& keys) {
    Shell(Xdo() + "windowfocus --sync " + window_);
    Shell(Xdo() + "type --delay 80 '" + keys + "'");
  }
  void Key(const std::string& name) { Shell(Xdo() + "key " + name); }
  // Closes the window (SDL's quit event, made of SIGTERM); the exit status.
  int Close() {
    kill(pid_, SIGTERM);
    int wstatus = 0;
    const bool exited = WaitFor([&] { return waitpid(pid_, &wstatus, WNOHANG) == pid_; });
    if (!exited) return -1;
    pid_ = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  std::string Stderr() const { return Slurp(dir_ / "stderr.txt"); }

 private:
  std::string Xdo() const { return "DISPLAY=" + display_ + " xdotool "; }
  std::string display_;
  TempDir dir_{TempDir::Enter::No, "title"};
  std::vector<std::string> environment_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST(WindowTitle, FollowsEachStepOfAReceptionATransmissionAndASave) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  const VirtualDisplay x;
  if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
  WindowRun run(x, {"QUAVEL_RX=rec.wav", "QUAVEL_TX=none", "QUAVEL_PACE=realtime"}, "2 1");
  WriteSilence(run.Dir() / "rec.wav", 3);
  run.Start();

  // The script chose the 8-second reception; the 3-second recording plays
  // in real time (no line sync in it: the picture is waited for), then it
  // has ended and the operator is asked for a q.
  const std::string dash = "-";
  EXPECT_EQ(run.WaitForTitle("QUAVEL " + dash + " W1AW " + dash + " waiting for Robot 8 s black-and-white"),
            "QUAVEL " + dash + " W1AW " + dash + " waiting for Robot 8 s black-and-white");
  EXPECT_EQ(run.WaitForTitle(".*recording ended.*"),
            "QUAVEL " + dash + " W1AW " + dash + " recording ended at 0:03 " + dash + " press q");
  run.Type("q");
  EXPECT_EQ(run.WaitForTitle("QUAVEL " + dash + " W1AW"), "QUAVEL " + dash + " W1AW");
  // Send the picture: the title counts the percent up.
  run.Type("T1");
  const std::string sending = run.WaitForTitle(".*sending Robot 8 s black-and-white ([1-9][0-9]?) %");
  std::smatch percent;
  ASSERT_TRUE(std::regex_search(sending, percent, std::regex("([0-9]+) %"))) << sending;
  const int first = std::stoi(percent[1]);
  const std::string later = run.WaitForTitle(".*sending Robot 8 s black-and-white ([5-9][0-9]) %");
  std::smatch laterPercent;
  ASSERT_TRUE(std::regex_search(later, laterPercent, std::regex("([0-9]+) %"))) << later;
  EXPECT_GT(std::stoi(laterPercent[1]), first);
  // The transmission ends, the title with it; then save the picture.
  EXPECT_EQ(run.WaitForTitle("QUAVEL " + dash + " W1AW"), "QUAVEL " + dash + " W1AW");
  run.Type("Swin");
  run.Key("Return");
  EXPECT_EQ(run.WaitForTitle(".*saved.*"), "QUAVEL " + dash + " W1AW " + dash + " saved win.stv");
  EXPECT_TRUE(fs::exists(run.Dir() / "win.stv"));
  EXPECT_EQ(run.Close(), 0);
  EXPECT_EQ(run.Stderr(), "");
}

// The first percent in a title, -1 where it has none.
int PercentIn(const std::string& title) {
  std::smatch percent;
  if (!std::regex_search(title, percent, std::regex(" ([0-9]+) %$"))) return -1;
  return std::stoi(percent[1]);
}

// A picture on the air: the title counts its lines once they come, says it
// came in when the reception ends, and keeps saying so until it is saved or
// its screen is left for the menu.
TEST(WindowTitle, SaysAPictureCameInUntilItIsSavedOrLeft) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  const std::string recording = std::string(QUAVEL_CORPUS_DIR) + "/r8bw_rose.wav";
  const struct {
    const char* keys;  // typed on the picture screen
    bool enter;        // and then Enter
    const char* title;
    const char* file;  // the file the keys save, "" for none
  } cases[] = {
      {"Srx", true, "QUAVEL - W1AW - saved rx.stv", "rx.stv"},
      {"Q", false, "QUAVEL - W1AW", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const VirtualDisplay x;
    if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
    WindowRun run(x, {"QUAVEL_RX=" + recording, "QUAVEL_TX=none", "QUAVEL_PACE=realtime"}, "2 1");
    run.Start();
    const std::string early = run.WaitForTitle("QUAVEL - W1AW - receiving Robot 8 s black-and-white - [0-9]+ %");
    const std::string later = run.WaitForTitle("QUAVEL - W1AW - receiving Robot 8 s black-and-white - [5-9][0-9] %");
    EXPECT_GE(PercentIn(early), 0) << early;
    EXPECT_GT(PercentIn(later), PercentIn(early)) << later;
    const std::string received = "QUAVEL - W1AW - received Robot 8 s black-and-white - S saves it";
    EXPECT_EQ(run.WaitForTitle(received), received);
    run.Type(c.keys);
    if (c.enter) run.Key("Return");
    EXPECT_EQ(run.WaitForTitle(c.title), c.title);
    if (*c.file) {
      EXPECT_TRUE(fs::exists(run.Dir() / c.file));
    }
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.Stderr(), "");
  }
}

TEST(WindowTitle, SaysWhyNoInterfaceAnswers) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  const VirtualDisplay x;
  if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
  WindowRun run(x, {"QUAVEL_RX=soundcard", "QUAVEL_TX=none", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=missing.raw"},
                "");
  run.Start();
  const std::string title = run.WaitForTitle(".*no interface.*");
  EXPECT_EQ(title.rfind("QUAVEL - W1AW - no interface: the sound card cannot be used: ", 0), 0u) << title;
  EXPECT_NE(title.find("does not open"), std::string::npos) << title;
  EXPECT_EQ(run.Close(), 0);
  // Standard error has the same reason, once.
  const std::string err = run.Stderr();
  EXPECT_NE(err.find("does not open"), std::string::npos) << err;
}

// The window opens at twice the VGA screen where the display has room for
// it, and at the VGA screen's own size on a common laptop's 768 rows.
TEST(WindowSize, FitsTheDisplay) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  const struct {
    const char* screen;
    const char* geometry;
  } cases[] = {{"1400x1100x24", "1280x960"}, {"1366x768x24", "640x480"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const VirtualDisplay x(c.screen);
    if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
    WindowRun run(x, {"QUAVEL_RX=silence", "QUAVEL_TX=none"}, "");
    run.Start();
    ASSERT_NE(run.WaitForTitle("QUAVEL.*"), "");
    const std::string geometry = Shell("DISPLAY=" + x.Name() + " xdotool search --name QUAVEL getwindowgeometry");
    EXPECT_NE(geometry.find(std::string("Geometry: ") + c.geometry), std::string::npos) << geometry;
    EXPECT_EQ(run.Close(), 0);
  }
}

}  // namespace
}  // namespace quavel::test
