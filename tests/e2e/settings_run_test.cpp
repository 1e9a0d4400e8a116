// The settings file through the programs: quavel and quavel-pic take its
// variables under the environment's, refuse a bad line naming the file and
// the line, and quavel-pic settings lists where each value came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/temp_dir.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a new fixture object and so its own empty config folder; a settings file never
// carries over from one test to the next.
class SettingsRun : public ::testing::Test {
 protected:
  // Opening the stream truncates the file, so a later call replaces the earlier text. It is closed
  // when the statement ends, before any program is started.
  void Settings(const std::string& text) {
    fs::create_directories(config / "quavel");
    std::ofstream(config / "quavel/settings") << text;
  }
  // The programs must print this very path, so the expected messages are built from it.
  std::string Path() const { return (config / "quavel/settings").string(); }
  // A run whose only settings are the file's (and `environment`).
  BinaryResult Run(std::map<std::string, std::string> environment, const std::string& keys = "Q") const {
    // XDG_CONFIG_HOME is set after the caller's map is moved in and so overrides any value given
    // there. A test that needs another value has to build its own BinaryRun.
    BinaryRun run;
    run.environment = std::move(environment);
    run.environment["XDG_CONFIG_HOME"] = config.path().string();
    run.keyScript = keys;
    return RunQuavelBinary(run);
  }
  // Enter::No leaves the working folder alone; the programs find this one only through the
  // environment.
  TempDir config{TempDir::Enter::No, "config"};
};

// The name of the statistics file tells which source won, as it is the one file a run writes.
TEST_F(SettingsRun, TheProgramTakesTheFileUnderTheEnvironment) {
  Settings(
      "# headless, from the file alone\nQUAVEL_DISPLAY=headless\nQUAVEL_RX=silence\nQUAVEL_TX=none\n\n"
      "QUAVEL_STATS=file-stats.txt\n");
  // With no variables passed in, even the headless display has to come from the file.
  const auto fromFile = Run({});
  EXPECT_EQ(fromFile.status, 0) << fromFile.stderrText;
  EXPECT_EQ(fromFile.FilesWritten(), std::vector<std::string>{"file-stats.txt"});

  // Only one variable is overridden; the other three still have to come from the file for the run
  // to work.
  const auto overridden = Run({{"QUAVEL_STATS", "env-stats.txt"}});
  EXPECT_EQ(overridden.status, 0) << overridden.stderrText;
  EXPECT_EQ(overridden.FilesWritten(), std::vector<std::string>{"env-stats.txt"});

  // HOME's folder serves when XDG_CONFIG_HOME is empty.
  fs::create_directories(config / "home/.config");
  // Moves the same file to where only the HOME lookup finds it. rename does not create parent
  // folders, hence the line before.
  fs::rename(config / "quavel", config / "home/.config/quavel");
  BinaryRun viaHome;
  viaHome.environment = {{"XDG_CONFIG_HOME", ""}, {"HOME", (config / "home").string()}};
  viaHome.keyScript = "Q";
  const auto home = RunQuavelBinary(viaHome);
  EXPECT_EQ(home.status, 0) << home.stderrText;
  EXPECT_EQ(home.FilesWritten(), std::vector<std::string>{"file-stats.txt"});
}

TEST_F(SettingsRun, ABadFileRefusesTheStartAndWritesNothing) {
  // These values are all good, so only the file can cause the refusal, and QUAVEL_STATS would
  // leave a file behind if the program started after all.
  const std::map<std::string, std::string> headless{
      {"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}, {"QUAVEL_STATS", "stats.txt"}};
  const struct {
    std::string text, line;
  } cases[] = {
      {"STATION=W1AW\nQUAVEL_PACE=slow\n", ":2: QUAVEL_PACE: \"slow\" is not one of fast, realtime"},
      {"QUAVEL_RX_START 5\n", ":1: \"QUAVEL_RX_START 5\" is not NAME=value"},
      {"\nQUAVEL_SPEED=fast\n", ":2: QUAVEL_SPEED: not a setting (a QUAVEL_* variable the programs read, or STATION)"},
      // Checked even where the environment sets the variable: the file is wrong.
      {"QUAVEL_DISPLAY=full\n", ":1: QUAVEL_DISPLAY: \"full\" is not one of window, headless"},
  };
  for (const auto& c : cases) {
    Settings(c.text);
    const auto run = Run(headless);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText, Path() + c.line + "\n");
    EXPECT_TRUE(run.FilesWritten().empty()) << "a refused start wrote a file";
  }
  // The regular file has to go first, since a folder cannot be created under a name that a file
  // holds.
  fs::remove(config / "quavel/settings");
  fs::create_directories(config / "quavel/settings");
  const auto folder = Run(headless);
  EXPECT_EQ(folder.status, 2);
  // No line number here, as the fault is in the path and not in a line.
  EXPECT_EQ(folder.stderrText, Path() + ": cannot be read (a folder)\n");
}

TEST_F(SettingsRun, TheToolListsTheSettingsAndWhereEachCameFrom) {
  Settings("QUAVEL_PTT=rts:/dev/ttyUSB0\n# the station\nSTATION=W1AW\nQUAVEL_PACE=realtime\n");
  const auto run = RunPic({"settings"}, {{"XDG_CONFIG_HOME", config.path().string()},
                                         {"QUAVEL_PACE", "fast"},
                                         {"QUAVEL_STATS", "s.txt"},
                                         {"QUAVEL_PTT_TAIL_MS", "0"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("settings file: " + Path() + "\n")) << run.out;
  // Searching with a line break on both sides matches whole lines only, so extra text around a
  // value fails. The first line of the output is checked separately above.
  for (const std::string& line : std::vector<std::string>{
           "QUAVEL_PTT=rts:/dev/ttyUSB0  (" + Path() + ":1)",
           "STATION=W1AW  (" + Path() + ":3)",
           "QUAVEL_PACE=fast  (environment)",
           "QUAVEL_STATS=s.txt  (environment)",
           "QUAVEL_PTT_TAIL_MS=0  (environment)",
       }) {
    EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << run.out;
  }

  fs::remove(config / "quavel/settings");
  // A missing file is reported but is no error, and a setting found nowhere is listed with its
  // default.
  const auto none = RunPic({"settings"}, {{"XDG_CONFIG_HOME", config.path().string()}});
  EXPECT_TRUE(none.out.starts_with("settings file: " + Path() + " (not there)\n")) << none.out;
  EXPECT_NE(none.out.find("\nSTATION  (default: "), std::string::npos) << none.out;
}

TEST_F(SettingsRun, TheToolRefusesABadFileButStillHelps) {
  // 5 is a well-formed number but below the lowest allowed value, 10.
  Settings("QUAVEL_PTT_LIMIT_S=5\n");
  const std::map<std::string, std::string> environment{{"XDG_CONFIG_HOME", config.path().string()}};
  // The settings are checked before the command's own work: page gets a missing input, yet the
  // error is still the one about the settings file.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"settings"}, {"ptt", "off"}, {"page", "missing.bin", "out.png"}}) {
    const auto run = RunPic(command, environment);
    EXPECT_EQ(run.status, 2) << command.front();
    EXPECT_EQ(run.err,
              "quavel-pic: " + Path() + ":1: QUAVEL_PTT_LIMIT_S: \"5\" is not a whole number from 10 to 3600\n");
    EXPECT_TRUE(run.out.empty());
  }
  // The same bad file is in force here, so the usage stays within reach while the settings are
  // broken.
  const auto help = RunPic({"--help"}, environment);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("quavel-pic settings"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace quavel::test
