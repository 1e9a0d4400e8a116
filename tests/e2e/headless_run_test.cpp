// The built program, run headless with key scripts: the main menu and the
// interface failure screen as the operator sees them, refusals at start,
// the end of the script, screen shots at native size, the script's waits.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/expected_screens.h"
#include "tests/support/run_binary.h"

namespace quavel::test {
namespace {

// A screen row as the dump writes it: `text` from `column` (from 1),
// trailing blanks dropped.
std::string At(int column, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

// Rows 1..18 of the main menu, from its table of lines and columns.
std::vector<std::string> MainMenuRows() {
  const std::string stars(33, '*');
  return {
      "",
      At(24, stars),
      At(24, "* QUAVEL CRT FACSIMILE PROGRAM *"),
      At(24, stars),
      "",
      "",
      At(32, "<PROGRAM OPTIONS>"),
      "",
      At(28, "<1> 480 line VGA fax     "),
      "",
      At(28, "<2> SSTV options         "),
      "",
      At(28, "<3> Image file conversion"),
      "",
      At(28, "<Q>uit QUAVEL program    "),
      "",
      "",
      At(30, "Key desired option..."),
  };
}

// A run request with an environment and a key script (none: nullopt).
BinaryRun Request(std::map<std::string, std::string> environment, std::optional<std::string> keys) {
  BinaryRun run;
  run.environment = std::move(environment);
  run.keyScript = std::move(keys);
  return run;
}

std::map<std::string, std::string> Headless(std::map<std::string, std::string> extra) {
  extra.emplace("QUAVEL_DISPLAY", "headless");
  return extra;
}

// Checks a text-mode dump: 25 rows, the given top rows, the clock (if any)
// at row 23 from column 8, every other row empty. Returns the clock text.
std::string CheckTextScreen(const std::optional<std::string>& dump, const std::vector<std::string>& top, bool clock) {
  if (!dump) {
    ADD_FAILURE() << "no dump written";
    return "";
  }
  const auto lines = Lines(*dump);
  EXPECT_EQ(lines.size(), 25u);
  std::string clockText;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    if (i < top.size()) {
      EXPECT_EQ(lines[i], top[i]);
    } else if (clock && i == 22) {
      EXPECT_TRUE(std::regex_match(lines[i], std::regex("       [0-2][0-9]:[0-5][0-9]"))) << lines[i];
      if (lines[i].size() >= 12) clockText = lines[i].substr(7, 5);
    } else {
      EXPECT_EQ(lines[i], "");
    }
  }
  return clockText;
}

TEST(HeadlessRun, MainMenuAsPrinted) {
  const auto run = RunQuavelBinary(Request(Headless({{"QUAVEL_PORT", "0278"}}), "{screen m.txt} Q"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  CheckTextScreen(run.File("m.txt"), MainMenuRows(), true);
  EXPECT_EQ(run.FilesWritten(), std::vector<std::string>{"m.txt"});
  // The sound card's fallback is told in one line.
  EXPECT_EQ(Lines(run.stderrText).size(), 1u) << run.stderrText;
}

TEST(HeadlessRun, NoInterfaceFailureScreenAndItsChoices) {
  const auto run = RunQuavelBinary(
      Request(Headless({{"QUAVEL_PORT", "none"}}), "{screen e1.txt} t {screen e2.txt} C {screen m.txt} Q"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  CheckTextScreen(run.File("e1.txt"), FailureScreenRows(), false);
  CheckTextScreen(run.File("e2.txt"), FailureScreenRows(), false);  // probed again: still none
  CheckTextScreen(run.File("m.txt"), MainMenuRows(), true);
}

TEST(HeadlessRun, QuitAtTheFailureScreenEndsTheProgram) {
  for (const char* keys : {"Q", "q", "x 7 <F1> Q"}) {
    SCOPED_TRACE(keys);
    const auto run =
        RunQuavelBinary(Request(Headless({{"QUAVEL_PORT", "none"}}), std::string(keys) + " {screen after.txt}"));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(run.File("after.txt").has_value()) << "the program went on after Q";
  }
}

// Refused at start: status 2, one line on standard error, nothing written
// (not even the transmitted audio file).
TEST(HeadlessRun, BadSettingsAreRefusedBeforeAnythingIsWritten) {
  const struct {
    std::map<std::string, std::string> environment;
    std::string keys;
    std::string line;  // the line, or a part of it when `exact` is false
    bool exact;
  } cases[] = {
      {{{"QUAVEL_PORT", "0999"}}, "Q", "QUAVEL_PORT: \"0999\" is not one of 03BC, 0378, 0278, none", true},
      {{{"QUAVEL_PACE", "slow"}}, "Q", "QUAVEL_PACE: \"slow\" is not one of fast, realtime", true},
      {{{"QUAVEL_RX", "missing.wav"}}, "Q", "missing.wav", false},
      {{{"QUAVEL_RX", "out.wav"}}, "Q", "QUAVEL_TX: ", false},  // the output would overwrite the input
      {{}, "1 <Foo> Q", "line 1, column 3", false},
      {{}, "\"open", "quote", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto environment = Headless(c.environment);
    environment.emplace("QUAVEL_TX", "out.wav");
    BinaryRun request = Request(environment, c.keys);
    if (c.environment.count("QUAVEL_RX") && c.environment.at("QUAVEL_RX") == "out.wav")
      request.files["out.wav"] = "RIFF recording kept";
    const auto run = RunQuavelBinary(request);
    EXPECT_EQ(run.status, 2);
    const auto lines = Lines(run.stderrText);
    ASSERT_EQ(lines.size(), 1u) << run.stderrText;
    if (c.exact) {
      EXPECT_EQ(lines[0], c.line);
    } else {
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(run.FilesWritten().empty());
    if (request.files.count("out.wav")) {
      EXPECT_EQ(run.File("out.wav"), request.files["out.wav"]);
    }
  }
}

TEST(HeadlessRun, HeadlessWithoutAKeyScriptIsRefused) {
  const auto run = RunQuavelBinary(Request({}, std::nullopt));  // no display server in the environment
  EXPECT_EQ(run.status, 2);
  ASSERT_EQ(Lines(run.stderrText).size(), 1u);
  EXPECT_TRUE(run.stderrText.starts_with("QUAVEL_KEYS: "));
}

TEST(HeadlessRun, TheEndOfTheScriptEndsWithStatusThree) {
  for (const char* keys : {"", "  \n", "{screen m.txt}"}) {
    SCOPED_TRACE(keys);
    const auto run = RunQuavelBinary(Request(Headless({{"QUAVEL_TX", "none"}, {"QUAVEL_RX", "silence"}}), keys));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.stderrText, "key script ended\n");
  }
}

// A PNG's size from its header (signature, then the IHDR chunk).
std::optional<std::pair<int, int>> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  auto word = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::pair{word(16), word(20)};
}

TEST(HeadlessRun, ShotOfTheMainMenuHasTheNativeTextModeSize) {
  const auto run = RunQuavelBinary(Request(Headless({}), "{shot m.png} Q"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const auto png = run.File("m.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(PngSize(*png), (std::pair{640, 400}));
}

TEST(HeadlessRun, AShotThatCannotBeWrittenEndsTheRun) {
  const auto run = RunQuavelBinary(Request(Headless({}), "{shot no/such/dir/m.png} Q"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.stderrText.find("no/such/dir/m.png"), std::string::npos) << run.stderrText;
}

// {wait} moves the time of day on: the main menu's clock shows it.
TEST(HeadlessRun, WaitMovesTheClockOn) {
  const auto run = RunQuavelBinary(Request(Headless({}), "{screen a.txt} {wait 7200} {screen b.txt} Q"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::string before = CheckTextScreen(run.File("a.txt"), MainMenuRows(), true);
  const std::string after = CheckTextScreen(run.File("b.txt"), MainMenuRows(), true);
  ASSERT_EQ(before.size(), 5u);
  ASSERT_EQ(after.size(), 5u);
  auto minutes = [](const std::string& hhmm) { return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3)); };
  const int moved = (minutes(after) - minutes(before) + 24 * 60) % (24 * 60);
  EXPECT_TRUE(moved == 120 || moved == 121) << before << " -> " << after;
}

// The command tail becomes the station label; a run with arguments starts.
TEST(HeadlessRun, ArgumentsAreAccepted) {
  BinaryRun request = Request(Headless({}), "{screen m.txt} Q");
  request.arguments = {"w1aw", "\xC3\xA9t\xC3\xA9"};
  const auto run = RunQuavelBinary(request);
  EXPECT_EQ(run.status, 0) << run.stderrText;
  CheckTextScreen(run.File("m.txt"), MainMenuRows(), true);
}

}  // namespace
}  // namespace quavel::test
