// Two monitors saving into one folder at the same moment keep every picture
// and list every one; what the monitor refuses or tells at its start: an
// --out that cannot be a folder, a FIFO input that waits for its writer, and
// control characters in what it quotes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class MonitorSharedFolder : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorSharedFolder, TwoMonitorsAtOnceKeepAndListEveryPicture) {
  constexpr int kPictures = 4;
  WriteWav("four.wav", RobotBw8Pictures(kPictures, 30));
  // Both read the same recording, so their pictures also share their times
  // and PNG names.
  const std::string monitor = std::string("XDG_CONFIG_HOME=") + kNoSettingsFolder + " " +
                              Quoted(QUAVEL_MONITOR_BINARY) + " --json --out rx four.wav";
  const std::string both = "(" + monitor + " > a.out 2> a.err & " + monitor + " > b.out 2> b.err & wait)";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(std::system(both.c_str()), 0);
    EXPECT_EQ(Slurp("a.err") + Slurp("b.err"), "");
    std::set<std::string> saved;
    for (const char* out : {"a.out", "b.out"}) {
      const auto events = JsonEvents(Slurp(out), "saved");
      EXPECT_EQ(events.size(), static_cast<std::size_t>(kPictures)) << out;
      for (auto e : events) {
        for (const std::string& path : {e["file"], e["png"]}) {
          EXPECT_TRUE(saved.insert(path).second) << path << " saved twice";
          EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
        }
      }
    }
    const std::size_t expected = static_cast<std::size_t>(2 * kPictures * round);
    int stv = 0;
    const std::string html = Slurp("rx/index.html");
    for (const auto& entry : std::filesystem::directory_iterator("rx")) {
      const std::string name = entry.path().filename();
      if (!name.ends_with(".stv")) continue;
      ++stv;
      EXPECT_NE(html.find(name), std::string::npos) << name << " saved but not in the gallery";
    }
    EXPECT_EQ(static_cast<std::size_t>(stv), expected);
    EXPECT_EQ(FileLines("rx/gallery.jsonl").size(), expected);
    EXPECT_NE(html.find(std::to_string(expected) + " pictures"), std::string::npos);
  }
}

class MonitorStart : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorStart, OutThatCannotBeAFolderIsRefusedBeforeAnyInput) {
  std::ofstream("plain") << "x";
  std::filesystem::create_symlink("nowhere", "dangling");
  std::filesystem::create_symlink("plain", "to-plain");
  const std::vector<std::pair<std::string, std::string>> refused{
      {"plain", "--out: plain is a file, not a folder"},
      {"dangling", "--out: dangling is a link that leads nowhere"},
      {"to-plain", "--out: to-plain leads to a file, not a folder"},
      {"plain/rx", "--out: plain/rx lies inside a file, not a folder"},
  };
  for (const auto& [out, line] : refused) {
    SCOPED_TRACE(out);
    // The input is missing too: the folder is told first, before any input
    // is opened or waited for.
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--out", out, "missing.wav"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quavel-monitor: " + line + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Slurp("plain"), "x");
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST_F(MonitorStart, FifoInputSaysItWaitsForAWriter) {
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("one.wav", audio);
  ASSERT_EQ(mkfifo("in.fifo", 0600), 0);
  // The writer comes only once the wait has been told.
  const std::string script = std::string("XDG_CONFIG_HOME=") + kNoSettingsFolder + " " + Quoted(QUAVEL_MONITOR_BINARY) +
                             " --json --out rx in.fifo > fifo.out 2> fifo.err & "
                             "for i in $(seq 200); do grep -q waiting fifo.err && break; sleep 0.05; done; "
                             "cp fifo.err told.txt; cat one.wav > in.fifo; wait $!";
  ASSERT_EQ(std::system(("sh -c " + Quoted(script)).c_str()), 0) << Slurp("fifo.err");
  EXPECT_EQ(Slurp("told.txt"), "quavel-monitor: waiting for a program to write to in.fifo\n");
  EXPECT_EQ(JsonEvents(Slurp("fifo.out"), "saved").size(), 1u) << Slurp("fifo.out");
}

TEST_F(MonitorStart, ControlCharactersAreShownEscaped) {
  // A refused value with a line end stays one line.
  const MonitorRun ppm = RunMonitorBinary(dir.path(), {"--clock-ppm", "1\n\x1b[2J", "a.wav"});
  EXPECT_EQ(ppm.status, 2);
  EXPECT_EQ(ppm.err, "quavel-monitor: --clock-ppm: \"1\\x0a\\x1b[2J\" is not a whole number -2000..2000\n");
  // An input's name on standard error.
  const MonitorRun input = RunMonitorBinary(dir.path(), {"--out", "rx", "bad\x1b]0;title\x07.wav"});
  EXPECT_EQ(input.status, 2);
  EXPECT_EQ(input.err.find('\x1b'), std::string::npos) << input.err;
  EXPECT_NE(input.err.find("bad\\x1b]0;title\\x07.wav"), std::string::npos) << input.err;
  EXPECT_EQ(std::count(input.err.begin(), input.err.end(), '\n'), 1) << input.err;
  // A hook's name in the text log on standard output, and on standard error.
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("one.wav", audio);
  const MonitorRun hook = RunMonitorBinary(dir.path(), {"--out", "rx", "--exec", "./no\x1b[31mhook", "one.wav"});
  EXPECT_EQ(hook.status, 0) << hook.err;
  for (const std::string& text : {hook.out, hook.err}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("cannot run ./no\\x1b[31mhook"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quavel::test
