// Reading and checking the settings file; see settings_file.h.
#include "app/common/settings_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/common/ptt_environment.h"

namespace quavel {

namespace {

// Reads NAME=value lines from a settings file and checks them by the same parsers that read the
// environment. ReadSettingsFile loads the text, ParseSettings cuts it into lines, and ParseLine
// judges one with the Check function of its kKnown row. ApplySettings then puts the settings into
// the process environment, where the ordinary parsers find them; STATION stays out of it and is
// fetched by StationOf. DescribeSettings lists the known names with where each value comes from.
constexpr std::string_view kStation = "STATION";

using Check = std::optional<std::string> (*)(std::string_view name, const std::string& value);

std::optional<std::string> CheckConfig(std::string_view name, const std::string& value) {
  return CheckConfigValue(name, value);
}

// A keying variable checked alone: the others left at their defaults.
std::optional<std::string> CheckPtt(std::string_view name, const std::string& value) {
  // The lookup answers for one name only. The other variables come out unset, and Bounded returns
  // their defaults unchecked, so a refusal can only concern value.
  const auto parsed = ParsePttEnvironment([&](std::string_view asked) -> std::optional<std::string> {
    if (asked == name) return value;
    return std::nullopt;
  });
  if (const auto* refused = std::get_if<Refusal>(&parsed)) return refused->line;
  return std::nullopt;
}

std::optional<std::string> CheckNothing(std::string_view, const std::string&) { return std::nullopt; }

// Every name the file may hold, in the order the listing shows them, with
// what stands when nothing sets it.
struct Known {
  std::string_view name;
  // Text for the listing only; changing it changes no default.
  std::string_view fallback;
  Check check;
};

constexpr auto kKnown = std::to_array<Known>({
    {"QUAVEL_DISPLAY", "window when a display server is reachable, else headless", CheckConfig},
    {"QUAVEL_KEYS", "none (required in headless mode)", CheckConfig},
    {"QUAVEL_PORT", "0378", CheckConfig},
    {"QUAVEL_RX", "soundcard", CheckConfig},
    {"QUAVEL_RX_START", "0", CheckConfig},
    {"QUAVEL_TX", "soundcard", CheckConfig},
    {"QUAVEL_PACE", "fast", CheckConfig},
    {"QUAVEL_AUDIO_IN", "the system's default capture device", CheckConfig},
    {"QUAVEL_AUDIO_OUT", "the system's default playback device", CheckConfig},
    {"QUAVEL_CLOCK_PPM", "0", CheckConfig},
    {"QUAVEL_PRINTER", "lpt1.bin", CheckConfig},
    {"QUAVEL_STATS", "none", CheckConfig},
    {"QUAVEL_PTT", "none", CheckPtt},
    {"QUAVEL_PTT_TAIL_MS", "50", CheckPtt},
    {"QUAVEL_PTT_LIMIT_S", "300", CheckPtt},
    {kStation, "none (the command line's words, else QUAVEL)", CheckNothing},
});

const Known* FindKnown(std::string_view name) {
  const auto* found = std::find_if(kKnown.begin(), kKnown.end(), [name](const Known& k) { return k.name == name; });
  return found == kKnown.end() ? nullptr : found;
}

// '\r' is dropped at the back, so a file with CRLF line ends reads the same as one with LF.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// One line's setting, nullopt for a blank or comment line, or the refusal.
StartResult<std::optional<SettingLine>> ParseLine(std::string_view text, int number) {
  const std::string_view line = Trimmed(text);
  if (line.empty() || line.front() == '#') return std::optional<SettingLine>{};
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    std::string refusal = "\"";  // built by appending: GCC 12 warns of the "..." + string form
    refusal.append(line).append("\" is not NAME=value");
    return Refusal{refusal};
  }
  const std::string name(Trimmed(line.substr(0, equals)));
  const Known* known = FindKnown(name);
  if (known == nullptr) return Refusal{name + ": not a setting (a QUAVEL_* variable the programs read, or STATION)"};
  // The cut is at the first '=', so a value may hold more of them: "QUAVEL_KEYS=a=b" gives "a=b".
  // Trailing blanks have already gone with the line.
  SettingLine setting{name, std::string(line.substr(equals + 1)), number};
  if (auto refused = known->check(name, setting.value)) return Refusal{*refused};
  return std::optional<SettingLine>{std::move(setting)};
}

}  // namespace

// A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules ask, and HOME is
// tried instead. An empty HOME counts as none, since it would give a path at the root.
std::optional<std::string> SettingsPath(const EnvironmentLookup& lookup) {
  const auto config = lookup("XDG_CONFIG_HOME");
  if (config && config->starts_with("/")) return *config + "/quavel/settings";
  const auto home = lookup("HOME");
  if (home && !home->empty()) return *home + "/.config/quavel/settings";
  return std::nullopt;
}

StartResult<std::vector<SettingLine>> ParseSettings(std::string_view text, std::string_view place) {
  std::vector<SettingLine> lines;
  int number = 0;
  while (!text.empty()) {
    // find gives npos for a last line without '\n'; min turns that into the rest of the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    // Blank and comment lines count too, so a refusal carries the number an editor shows.
    ++number;
    auto parsed = ParseLine(text.substr(0, end), number);
    if (const auto* refused = std::get_if<Refusal>(&parsed))
      return Refusal{std::string(place) + ":" + std::to_string(number) + ": " + refused->line};
    if (auto& setting = std::get<std::optional<SettingLine>>(parsed)) lines.push_back(std::move(*setting));
    // Removes the '\n' along with the line. On an unterminated last line end + 1 is one past the
    // text, and remove_prefix must not go beyond the size.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

StartResult<Settings> ReadSettingsFile(const std::string& path) {
  Settings settings;
  settings.path = path;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A missing file is no refusal: the result keeps its path but is never marked present, which
  // DescribeSettings shows as "(not there)".
  if (status.type() == std::filesystem::file_type::not_found) return settings;
  // Tested before the open, since on Linux a folder can be opened for reading and fails only at
  // the read itself.
  if (std::filesystem::is_directory(status)) return Refusal{path + ": cannot be read (a folder)"};
  std::ifstream file(path, std::ios::binary);
  if (!file) return Refusal{path + ": cannot be read (" + std::strerror(errno) + ")"};
  std::ostringstream text;
  // An empty file sets failbit on text, not on file, so it counts as present with no lines.
  text << file.rdbuf();
  if (file.bad()) return Refusal{path + ": cannot be read"};
  settings.present = true;
  auto lines = ParseSettings(text.str(), path);
  if (const auto* refused = std::get_if<Refusal>(&lines)) return *refused;
  settings.lines = std::get<std::vector<SettingLine>>(std::move(lines));
  return settings;
}

StartResult<Settings> ReadProcessSettings() {
  const auto path = SettingsPath(ProcessEnvironment);
  if (!path) return Settings{};
  return ReadSettingsFile(*path);
}

// Has to run before the variables are parsed, or the file has no effect. The 0 given to setenv
// leaves a variable that is already set as it is, even an empty one, so the environment wins over
// the file.
void ApplySettings(const Settings& settings) {
  for (const SettingLine& setting : settings.lines) {
    if (setting.name != kStation) ::setenv(setting.name.c_str(), setting.value.c_str(), 0);
  }
}

std::optional<std::string> StationOf(const Settings& settings) {
  std::optional<std::string> station;
  for (const SettingLine& setting : settings.lines)
    if (setting.name == kStation) station = setting.value;
  return station;
}

// The lookup should show the environment as it was before ApplySettings; afterwards the file's
// values would be listed as coming from the environment.
std::string DescribeSettings(const Settings& settings, const EnvironmentLookup& environment) {
  std::string text = "settings file: ";
  if (!settings.path) text += "none (neither XDG_CONFIG_HOME nor HOME is set)\n";
  else text += *settings.path + (settings.present ? "\n" : " (not there)\n");
  for (const Known& known : kKnown) {
    const std::string name(known.name);
    // STATION is not looked up, so a variable of that name in the environment does not show.
    const auto fromEnvironment = known.name == kStation ? std::nullopt : environment(known.name);
    const auto inFile = std::find_if(settings.lines.rbegin(), settings.lines.rend(),
                                     [&](const SettingLine& line) { return line.name == known.name; });
    if (fromEnvironment) text += name + "=" + *fromEnvironment + "  (environment)\n";
    else if (inFile != settings.lines.rend())
      text += name + "=" + inFile->value + "  (" + *settings.path + ":" + std::to_string(inFile->line) + ")\n";
    else text += name + "  (default: " + std::string(known.fallback) + ")\n";
  }
  return text;
}

}  // namespace quavel
