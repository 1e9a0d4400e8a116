// The monitor's command line:
//
//   quavel-monitor [--out DIR] [--clock-ppm N] [--range full|studio] [--exec PROGRAM] [--json | --quiet] INPUT
//
// INPUT is an audio file, "-" for a WAV (or other libsndfile) stream on
// standard input, or "soundcard".
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/monitor/event_log.h"
#include "colour/colour_space.h"

namespace quavel::monitor {

inline constexpr int kExitOk = 0;
inline constexpr int kExitSaveFailed = 1;  // a picture could not be saved, or the input failed midway
inline constexpr int kExitUsage = 2;       // bad options, or an input that cannot be opened

struct MonitorOptions {
  std::string input;
  std::string outDir = "received";
  std::optional<int> clockPpm;  // fixed interface clock; no fit
  std::optional<std::string> exec;
  colour::ColourRange range = colour::ColourRange::Full;  // of the Y/R-Y/B-Y colour modes
  LogStyle log = LogStyle::Text;
  bool help = false;
};

// The options, or one line saying what is wrong: the option and what it
// accepts ("--clock-ppm: \"12x\" is not a whole number -2000..2000").
std::variant<MonitorOptions, std::string> ParseMonitorOptions(const std::vector<std::string>& arguments);

// One line when the --out folder cannot be one: a regular file (or other
// non-folder) at its name, a link that leads nowhere, or a file on its way.
// A folder that is missing is fine (it is made at the first picture).
std::optional<std::string> OutFolderRefusal(const std::string& folder);

// The text of --help, made from the options' own descriptions.
std::string MonitorUsage();

}  // namespace quavel::monitor
