// The monitor's command line beyond the accepted and refused basics: numbers
// read as decimal whatever CLI11 would make of them, the help made from the
// options, and the one form of every refusal.
#include "app/monitor/monitor_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavel::test {
namespace {

using monitor::MonitorOptions;
using monitor::ParseMonitorOptions;

TEST(MonitorCommandLine, ClockPpmIsADecimalWholeNumber) {
  // Each pair is a command line and the ppm it must give. Both "--clock-ppm N" and "--clock-ppm=N"
  // occur, the option stands before or after the input, and a leading minus must be read as part
  // of the value, not as a new option. 2000 and -2000 are the ends of the range.
  const std::vector<std::pair<std::vector<std::string>, int>> accepted{
      {{"--clock-ppm", "010", "a.wav"}, 10},  // not octal
      {{"--clock-ppm", "+5", "a.wav"}, 5},        {{"--clock-ppm=-7", "a.wav"}, -7},
      {{"a.wav", "--clock-ppm", "-2000"}, -2000}, {{"--clock-ppm", "2000", "a.wav"}, 2000},
  };
  for (const auto& [arguments, ppm] : accepted) {
    const auto parsed = ParseMonitorOptions(arguments);
    // The parser returns either options or a refusal text. The streamed message is evaluated only
    // when the assertion fails, and then the variant holds the string, so this std::get does not
    // throw.
    ASSERT_TRUE(std::holds_alternative<MonitorOptions>(parsed))
        << arguments[1] << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<MonitorOptions>(parsed).clockPpm, ppm) << arguments[1];
    EXPECT_EQ(std::get<MonitorOptions>(parsed).input, "a.wav");
  }
  // -2001 lies one beyond the range; the others fail as text: a hexadecimal prefix, a leading
  // space, an exponent, a decimal point and nothing at all. All share one message, which quotes
  // the argument exactly as given, so the empty one appears as "".
  for (const char* refused : {"0x10", " 5", "1e3", "5.0", "-2001", ""}) {
    const auto parsed = ParseMonitorOptions({"--clock-ppm", refused, "a.wav"});
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << refused;
    EXPECT_EQ(std::get<std::string>(parsed),
              std::string("--clock-ppm: \"") + refused + "\" is not a whole number -2000..2000");
  }
}

TEST(MonitorCommandLine, ColourRangeIsFullUnlessStudioIsAsked) {
  using colour::ColourRange;
  // The first case gives no --range and so checks the default; the other two check the spaced and
  // the "=" form.
  for (const auto& [arguments, range] : std::vector<std::pair<std::vector<std::string>, ColourRange>>{
           {{"a.wav"}, ColourRange::Full},
           {{"--range", "full", "a.wav"}, ColourRange::Full},
           {{"--range=studio", "a.wav"}, ColourRange::Studio}}) {
    const auto parsed = ParseMonitorOptions(arguments);
    ASSERT_TRUE(std::holds_alternative<MonitorOptions>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<MonitorOptions>(parsed).range, range) << arguments[0];
  }
}

TEST(MonitorCommandLine, RefusalsNameTheOptionAndWhatItTakes) {
  // An empty value and a missing one give the same line for --exec. A lone "-" counts as an input,
  // not an option, so it clashes with a.wav, and the values of --range are case-sensitive:
  // "Studio" is refused.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
      {{"--exec", "", "a.wav"}, "--exec needs a program"},
      {{"a.wav", "--exec"}, "--exec needs a program"},
      {{"a.wav", "--out"}, "--out needs a folder"},
      {{"-x", "a.wav"}, "unknown option -x (see --help)"},
      {{"a.wav", "-"}, "one input only (\"a.wav\" and \"-\")"},
      {{"--range", "Studio", "a.wav"}, "--range: \"Studio\" is not full or studio"},
      {{"a.wav", "--range"}, "--range needs full or studio"},
  };
  for (const auto& [arguments, line] : refused) {
    const auto parsed = ParseMonitorOptions(arguments);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << line;
    EXPECT_EQ(std::get<std::string>(parsed), line);
  }
}

TEST(MonitorCommandLine, HelpListsEveryOption) {
  // Help is a successful parse with its flag set, even though no input is named, which lets a
  // caller print the usage instead of a refusal.
  for (const char* flag : {"--help", "-h"}) {
    const auto parsed = ParseMonitorOptions({flag});
    ASSERT_TRUE(std::holds_alternative<MonitorOptions>(parsed)) << flag;
    EXPECT_TRUE(std::get<MonitorOptions>(parsed).help) << flag;
  }
  const std::string usage = monitor::MonitorUsage();
  EXPECT_EQ(usage.rfind("usage: quavel-monitor [OPTIONS] INPUT\n", 0), 0u) << usage;
  // Besides the options, the usage text must mention the soundcard input and the exit status.
  for (const char* option :
       {"--out DIR", "--clock-ppm N", "--range full|studio", "--exec PROGRAM", "--json", "--quiet", "--help", "soundcard", "Exit status"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace quavel::test
