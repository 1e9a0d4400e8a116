// The settings file: where it is, which lines it takes and refuses (with
// the file and the line named), and the listing of where each setting
// comes from.
#include "app/common/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/common/ptt_environment.h"
#include "tests/support/temp_dir.h"

namespace quavel {
namespace {

using Vars = std::map<std::string, std::string>;

// The map is captured by value because the lookup is returned and used after this call. Callers
// pass temporaries, as in LookupOf({{"HOME", "/h"}}), and a reference to one would dangle.
EnvironmentLookup LookupOf(const Vars& vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Parses under the file name "s", which is why expected refusals begin with "s:" and a line
// number. On a refusal the failure is recorded and an empty list returned.
std::vector<SettingLine> Accepted(std::string_view text) {
  auto parsed = ParseSettings(text, "s");
  if (const auto* refused = std::get_if<Refusal>(&parsed)) {
    ADD_FAILURE() << "refused: " << refused->line;
    return {};
  }
  return std::get<std::vector<SettingLine>>(parsed);
}

std::string Refused(std::string_view text) {
  auto parsed = ParseSettings(text, "s");
  if (const auto* refused = std::get_if<Refusal>(&parsed)) return refused->line;
  ADD_FAILURE() << "accepted: " << text;
  return {};
}

// Makes the parent folder first, since opening a stream does not create folders.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends exactly as the test spells them. Opening replaces earlier content,
  // and the temporary stream closes at the end of the statement, so the text is on disk before it
  // is read back.
  std::ofstream(path, std::ios::binary) << text;
}

// A non-empty absolute XDG_CONFIG_HOME comes first, then .config under HOME. An empty variable
// counts as unset, so with HOME empty and nothing else there is no path at all.
TEST(SettingsFile, IsUnderTheConfigFolderOrHome) {
  const struct {
    Vars vars;
    std::optional<std::string> path;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c/quavel/settings"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/quavel/settings"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/h/.config/quavel/settings"},  // only an absolute one counts
      {{{"HOME", "/h"}}, "/h/.config/quavel/settings"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsPath(LookupOf(c.vars)), c.path) << testing::PrintToString(c.vars);
}

TEST(SettingsFile, TakesSettingsAndPassesOverBlanksAndComments) {
  const auto lines = Accepted(
      "# my station\n\nSTATION=W1AW portable\r\n  QUAVEL_PACE=realtime  \n#QUAVEL_RX=x\n"
      "QUAVEL_PTT=rts:/dev/ttyUSB0\nQUAVEL_PRINTER=\nQUAVEL_CLOCK_PPM=-12");
  // Fatal because the loop runs to lines.size() while indexing expected, which has five entries; a
  // sixth line would read past its end.
  ASSERT_EQ(lines.size(), 5u);
  const struct {
    std::string name, value;
    int line;
  } expected[] = {{"STATION", "W1AW portable", 3},
                  {"QUAVEL_PACE", "realtime", 4},
                  {"QUAVEL_PTT", "rts:/dev/ttyUSB0", 6},
                  {"QUAVEL_PRINTER", "", 7},
                  {"QUAVEL_CLOCK_PPM", "-12", 8}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].name, expected[i].name);
    EXPECT_EQ(lines[i].value, expected[i].value);
    EXPECT_EQ(lines[i].line, expected[i].line);
  }
}

// A value is checked as the file is parsed and refused in the words used for the environment, with
// the file and line in front. Names must match in letter case, so quavel_pace is unknown, and HOME
// is not accepted although it is a common environment variable.
TEST(SettingsFile, RefusesABadLineNamingTheFileAndTheLine) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"QUAVEL_PACE=fast\nrealtime\n", "s:2: \"realtime\" is not NAME=value"},
      {"\n\nQUAVEL_COLOUR=red\n",
       "s:3: QUAVEL_COLOUR: not a setting (a QUAVEL_* variable the programs read, or STATION)"},
      {"HOME=/tmp\n", "s:1: HOME: not a setting (a QUAVEL_* variable the programs read, or STATION)"},
      {"quavel_pace=fast\n", "s:1: quavel_pace: not a setting (a QUAVEL_* variable the programs read, or STATION)"},
      {"# fine\nQUAVEL_PACE=slow\n", "s:2: QUAVEL_PACE: \"slow\" is not one of fast, realtime"},
      {"QUAVEL_CLOCK_PPM=2001", "s:1: QUAVEL_CLOCK_PPM: \"2001\" is not a whole number from -2000 to 2000"},
      {"QUAVEL_KEYS=", "s:1: QUAVEL_KEYS: \"\" is not a path of a key script"},
      {"QUAVEL_PTT_LIMIT_S=5", "s:1: QUAVEL_PTT_LIMIT_S: \"5\" is not a whole number from 10 to 3600"},
      {"QUAVEL_PTT=vox", "s:1: QUAVEL_PTT: \"vox\" is not one of " + std::string(kPttForms)},
  };
  for (const auto& c : cases) EXPECT_EQ(Refused(c.text), c.line);
}

// Every variable the README's table tells of may stand in the file (none
// is refused as unknown), so the file can hold whatever the environment can.
TEST(SettingsFile, TakesEveryVariableOfTheReadmesTable) {
  std::ifstream readme(std::string(QUAVEL_SOURCE_DIR) + "/README.md");
  int variables = 0;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("| `QUAVEL_")) continue;
    // The row's opening mark takes three characters, so the name starts at index 3 and ends before
    // the next backtick. For QUAVEL_RX that backtick is at index 12, giving a length of 9.
    const std::string name = line.substr(3, line.find('`', 3) - 3);
    ++variables;
    // The value x is not valid for every variable, so a refusal is expected for some. Only the
    // "not a setting" refusal shows that the name itself is unknown.
    auto parsed = ParseSettings(name + "=x", "s");
    if (const auto* refused = std::get_if<Refusal>(&parsed)) {
      EXPECT_EQ(refused->line.find("not a setting"), std::string::npos) << refused->line;
    }
  }
  // Without this, a README that cannot be opened or a table laid out differently would match no
  // rows, and the test would pass having checked nothing.
  EXPECT_GE(variables, 15);
}

// A settings file in a folder of its own.
class SettingsOnDisk : public ::testing::Test {
 protected:
  // Reads whatever is at the path now and writes nothing, which the missing-file and folder cases
  // depend on.
  StartResult<Settings> Read() const { return ReadSettingsFile(path.string()); }
  StartResult<Settings> Read(const std::string& text) const {
    Write(path, text);
    return Read();
  }
  // Must stay declared before path, which is built from it: members are initialised in declaration
  // order. GoogleTest makes a new fixture object for each test, so both are set up again every
  // time.
  const test::TempDir dir{test::TempDir::Enter::No, "settings"};
  const std::filesystem::path path = dir / "quavel/settings";
};

TEST_F(SettingsOnDisk, AMissingFileIsNoSettingsAndAFolderIsRefused) {
  auto missing = Read();
  ASSERT_TRUE(std::holds_alternative<Settings>(missing));
  EXPECT_FALSE(std::get<Settings>(missing).present);
  EXPECT_TRUE(std::get<Settings>(missing).lines.empty());

  // Puts a folder where the file would be, so this has to follow the missing-file checks. No file
  // is a normal state; something there that cannot be read as a file is a refusal.
  std::filesystem::create_directories(path);
  auto folder = Read();
  ASSERT_TRUE(std::holds_alternative<Refusal>(folder));
  EXPECT_EQ(std::get<Refusal>(folder).line, path.string() + ": cannot be read (a folder)");
}

TEST_F(SettingsOnDisk, ARefusedFileLineNamesThePath) {
  // The first line is valid, so the 2 in the refusal shows that the faulty line is named and not
  // merely the first.
  auto read = Read("QUAVEL_TX=none\nQUAVEL_PORT=0999\n");
  ASSERT_TRUE(std::holds_alternative<Refusal>(read));
  EXPECT_EQ(std::get<Refusal>(read).line,
            path.string() + ":2: QUAVEL_PORT: \"0999\" is not one of 03BC, 0378, 0278, none");
}

// The listing: the environment over the file (whose last line for a name
// wins), the default for the rest; STATION is the file's alone.
TEST_F(SettingsOnDisk, TheListingSaysWhereEachSettingComesFrom) {
  auto read = Read("QUAVEL_PACE=realtime\nQUAVEL_PORT=none\nQUAVEL_PORT=0278\nSTATION=W1AW\n");
  ASSERT_TRUE(std::holds_alternative<Settings>(read));
  const Settings settings = std::get<Settings>(read);
  EXPECT_EQ(StationOf(settings), "W1AW");
  const std::string listing =
      DescribeSettings(settings, LookupOf({{"QUAVEL_PACE", "fast"}, {"QUAVEL_STATS", ""}, {"STATION", "K2X"}}));
  std::istringstream lines(listing);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "settings file: " + path.string());
  for (const std::string& expected : std::vector<std::string>{
           "QUAVEL_PACE=fast  (environment)",
           "QUAVEL_STATS=  (environment)",
           "QUAVEL_PORT=0278  (" + path.string() + ":3)",
           "STATION=W1AW  (" + path.string() + ":4)",
           "QUAVEL_RX  (default: soundcard)",
           "QUAVEL_PTT_TAIL_MS  (default: 50)",
       }) {
    // The newlines on both sides make the text match a whole line rather than part of a longer
    // one. The order of the lines is not checked. The heading has no newline before it, so it is
    // compared separately above.
    EXPECT_NE(listing.find("\n" + expected + "\n"), std::string::npos) << expected << " in\n" << listing;
  }
  // Settings made without reading a file have no path to name, and the heading then gives the
  // reason. Only the text up to the first newline is compared.
  const std::string nowhere = DescribeSettings(Settings{}, LookupOf({}));
  EXPECT_EQ(nowhere.substr(0, nowhere.find('\n')), "settings file: none (neither XDG_CONFIG_HOME nor HOME is set)");
}

}  // namespace
}  // namespace quavel
