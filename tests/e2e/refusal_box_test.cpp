// A start refused where nobody reads standard error (a desktop menu started
// the program for the window) is also shown in a box titled QUAVEL; the
// program exits 2 once the box is closed. Run headless, from a terminal, or
// where no display server answers, it shows none and does not wait. And the
// settings file's STATION labels the window when the command line gives
// none. Under a virtual X server; skipped without Xvfb, xdotool or the X
// fonts the box is drawn in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/needed_tool.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

bool BoxFontsPresent() { return fs::exists("/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz"); }

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The program started in a fresh folder with `environment` (nothing else),
// standard error to a file there.
class Started {
 public:
  Started(const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> words{QUAVEL_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables{"ASAN_OPTIONS=detect_leaks=0"};  // the X libraries keep a few allocations
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0 || !freopen("stderr.txt", "w", stderr)) _exit(126);
      std::vector<char*> argv, envp;
      for (auto& w : words) argv.push_back(w.data());
      for (auto& v : variables) envp.push_back(v.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool Running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
  // The exit status once it has ended (within `guardSeconds`); -1 otherwise.
  int Wait(int guardSeconds = 120) {
    if (pid_ > 0 && !WaitFor([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; }, guardSeconds)) return -1;
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  std::string Stderr() const { return Slurp(dir_ / "stderr.txt"); }

 private:
  TempDir dir_{TempDir::Enter::No, "box"};
  pid_t pid_ = -1;
  int status_ = 0;
};

class RefusalBox : public ::testing::Test {
 protected:
  void SetUp() override {
    QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
    QUAVEL_NEED_TOOL(BoxFontsPresent(), "the X fonts (xfonts-base) missing");
    x_ = std::make_unique<VirtualDisplay>();
    if (!x_->Ready()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::string Xdo() const { return "DISPLAY=" + x_->Name() + " xdotool "; }
  // The windows whose whole name matches `pattern`, one id a line.
  std::string Windows(const std::string& pattern) const {
    return Trimmed(Shell(Xdo() + "search --name '" + pattern + "' 2>/dev/null"));
  }
  std::unique_ptr<VirtualDisplay> x_;
};

constexpr const char* kPortLine = "QUAVEL_PORT: \"0999\" is not one of 03BC, 0378, 0278, none";

TEST_F(RefusalBox, ARefusedWindowStartShowsTheLineInABox) {
  // The window would have been chosen (a display server, QUAVEL_DISPLAY not
  // set), and standard error is a file.
  Started program({{"DISPLAY", x_->Name()}, {"QUAVEL_PORT", "0999"}});
  std::string box;
  ASSERT_TRUE(WaitFor([&] { return !(box = Windows("^QUAVEL$")).empty(); }, 40)) << program.Stderr();
  EXPECT_EQ(program.Stderr(), std::string(kPortLine) + "\n");
  EXPECT_TRUE(program.Running()) << "the program did not wait for the box";
  Shell(Xdo() + "key --window " + box.substr(0, box.find('\n')) + " Return 2>/dev/null");
  EXPECT_EQ(program.Wait(), 2);
  EXPECT_TRUE(Windows("^QUAVEL$").empty());
}

TEST_F(RefusalBox, NoBoxWhereItCannotOrNeedNotShow) {
  const struct {
    std::string what;
    std::map<std::string, std::string> environment;
  } cases[] = {
      {"headless asked for", {{"DISPLAY", x_->Name()}, {"QUAVEL_DISPLAY", "Headless"}, {"QUAVEL_PORT", "0999"}}},
      {"no display server named", {{"QUAVEL_DISPLAY", "window"}, {"QUAVEL_PORT", "0999"}}},
      {"a display server that does not answer", {{"DISPLAY", ":9999"}, {"QUAVEL_PORT", "0999"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Started program(c.environment);
    EXPECT_EQ(program.Wait(30), 2) << "the refused start waited";
    EXPECT_EQ(program.Stderr(), std::string(kPortLine) + "\n");
    EXPECT_TRUE(Windows("^QUAVEL$").empty());
  }
}

// The file's STATION labels the window; words on the command line win.
TEST_F(RefusalBox, TheSettingsStationLabelsTheWindow) {
  const TempDir config(TempDir::Enter::No, "config");
  fs::create_directories(config / "quavel");
  std::ofstream(config / "quavel/settings") << "STATION=w1aw\nQUAVEL_RX=silence\nQUAVEL_TX=none\n";
  const std::map<std::string, std::string> environment{{"DISPLAY", x_->Name()},
                                                       {"XDG_CONFIG_HOME", config.path().string()}};
  const struct {
    std::vector<std::string> arguments;
    std::string title;
  } cases[] = {{{}, "QUAVEL - W1AW"}, {{"k2abc"}, "QUAVEL - K2ABC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Started program(environment, c.arguments);
    EXPECT_TRUE(WaitFor([&] { return !Windows("^" + c.title + "$").empty(); }, 40))
        << Shell(Xdo() + "search --name QUAVEL getwindowname %@ 2>/dev/null") << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

}  // namespace
}  // namespace quavel::test
