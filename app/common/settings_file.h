// The settings file: $XDG_CONFIG_HOME/quavel/settings, or
// ~/.config/quavel/settings when XDG_CONFIG_HOME is unset or empty. Lines of
// NAME=value, NAME a QUAVEL_* variable the programs read or STATION (the
// station label quavel takes when its command line gives none); blank lines
// and lines starting with '#' are passed over.
//
// The file's variables enter the process environment at start where the
// environment does not set them, so every reader (the keyer, the companion
// tool's commands, a monitor's hooks) sees the same values and the
// environment wins. A bad line is refused as a bad variable is, with the
// file and its line number in front. A missing file is no settings; one that
// cannot be read is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/environment.h"

namespace quavel {

struct SettingLine {
  std::string name, value;
  int line = 0;  // counted from 1
};

struct Settings {
  std::optional<std::string> path;  // nullopt: neither XDG_CONFIG_HOME nor HOME says where
  bool present = false;             // the file exists
  std::vector<SettingLine> lines;
};

// Where the file is, from XDG_CONFIG_HOME (absolute) or HOME.
std::optional<std::string> SettingsPath(const EnvironmentLookup& lookup);

// The lines of a settings file's text, each checked; a refusal reads
// "PLACE:N: ..." with `place` the file's name.
StartResult<std::vector<SettingLine>> ParseSettings(std::string_view text, std::string_view place);

// Reads the file at `path` (a missing one gives no lines).
StartResult<Settings> ReadSettingsFile(const std::string& path);

// The settings the process environment points at, read and checked.
StartResult<Settings> ReadProcessSettings();

// Sets each variable of the file the process environment does not set
// (STATION is left out: it is only the file's). Call before any thread starts.
void ApplySettings(const Settings& settings);

// The value of STATION in the file, if it gives one (the last line wins).
std::optional<std::string> StationOf(const Settings& settings);

// The settings in force, one line each: every variable the file may hold,
// its value and where it came from (environment, the file and its line, or
// the default), after a line naming the file.
std::string DescribeSettings(const Settings& settings, const EnvironmentLookup& environment);

}  // namespace quavel
