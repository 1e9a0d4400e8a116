// Parsing of the QUAVEL_* variables into a Config; see environment.h.
#include "app/common/environment.h"

#include <array>
#include <cstdlib>
#include <string>

#include "platform/device/interface_device.h"

namespace quavel {

namespace {

// Turns text values into fields of a Config, with a small parser for each variable. kVariables
// ties each name to its parser and, for two of them, to a function for the unset case;
// ParseEnvironment walks the table and fills one Config as it goes, so a later row can read what
// an earlier one stored. A parser returns a refusal line on failure and nullopt when the value was
// taken. CheckConfigValue and ParseTransmitEnvironment reuse the same rows for a single value and
// for the sending side.
std::string NotOneOf(std::string_view variable, std::string_view value, std::string_view accepted) {
  return std::string(variable) + ": \"" + std::string(value) + "\" is not one of " + std::string(accepted);
}

// A whole decimal number with an optional sign, or nullopt.
std::optional<long> WholeNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // i++ consumes the sign, so the digit loop starts after it: "-15" leaves i at 1, value goes 1,
  // 15, and -15 is returned.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text or a lone sign is no number. At most nine digits keep value within 999,999,999,
  // which fits even a 32-bit long, so the loop cannot overflow.
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// A decimal number of seconds, 0 or more (digits, at most one point), or nullopt.
std::optional<double> Seconds(std::string_view text) {
  int digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return std::nullopt;
  }
  // "1.5" counts 2 digits and 1 point and passes, as does ".5"; "." has no digit. The loop has
  // already turned away signs, exponents and words such as "inf", which strtod would take.
  if (digits == 0 || digits > 9 || points > 1) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

// A refusal line, or nothing when the value is taken.
using Refused = std::optional<std::string>;

Refused ParseDisplay(const std::string& value, Config& config) {
  const std::string v = LowerAscii(value);
  if (v == "window") config.frontEnd = FrontEndKind::Window;
  else if (v == "headless") config.frontEnd = FrontEndKind::Headless;
  else return NotOneOf("QUAVEL_DISPLAY", value, "window, headless");
  return std::nullopt;
}

Refused ParsePort(const std::string& value, Config& config) {
  // Lowered for the keywords alone: a device path is tested and stored from value, so it keeps its
  // case.
  const std::string p = LowerAscii(value);
  if (p == "03bc") config.portBase = 0x3BC;
  else if (p == "0378") config.portBase = 0x378;
  else if (p == "0278") config.portBase = 0x278;
  else if (p == "none") config.portBase = std::nullopt;
  else if (value.starts_with("/")) {
    config.portBase = 0x378;  // the real port is reached where the probe finds it
    config.portDevice = value;
  } else return NotOneOf("QUAVEL_PORT", value, "03BC, 0378, 0278, none");
  return std::nullopt;
}

Refused ParseReceive(const std::string& value, Config& config) {
  if (value.empty()) return NotOneOf("QUAVEL_RX", value, "an audio file path, soundcard, loopback, silence");
  // Cleared for "soundcard" too: receive then equals its default, and only this flag tells a sound
  // card asked for from one left standing.
  config.receiveDefaulted = false;
  if (value == "soundcard") config.receive = ReceiveKind::SoundCard;
  else if (value == "loopback") config.receive = ReceiveKind::Loopback;
  else if (value == "silence") config.receive = ReceiveKind::Silence;
  else {
    config.receive = ReceiveKind::File;
    config.receivePath = value;
  }
  return std::nullopt;
}

Refused ParseReceiveStart(const std::string& value, Config& config) {
  const auto seconds = Seconds(value);
  if (!seconds) return "QUAVEL_RX_START: \"" + value + "\" is not a number of seconds (0 or more)";
  config.receiveStartSeconds = *seconds;
  return std::nullopt;
}

Refused ParseTransmit(const std::string& value, Config& config) {
  if (value.empty()) return NotOneOf("QUAVEL_TX", value, "an audio file path, soundcard, none");
  config.transmitDefaulted = false;
  if (value == "soundcard") config.transmit = TransmitKind::SoundCard;
  else if (value == "none") config.transmit = TransmitKind::None;
  else {
    config.transmit = TransmitKind::File;
    config.transmitPath = value;
  }
  return std::nullopt;
}

Refused SoundCardDevice(std::string_view name, const std::string& value, std::string& target) {
  // An empty audioIn or audioOut stands for the system's default, so a set but empty value is
  // refused rather than stored. Whether the device exists is left to CheckNamedDevices.
  if (value.empty()) return std::string(name) + ": \"\" is not a sound card device name (quavel-pic audio lists them)";
  target = value;
  return std::nullopt;
}
Refused ParseAudioIn(const std::string& value, Config& config) {
  return SoundCardDevice("QUAVEL_AUDIO_IN", value, config.audioIn);
}
Refused ParseAudioOut(const std::string& value, Config& config) {
  return SoundCardDevice("QUAVEL_AUDIO_OUT", value, config.audioOut);
}

Refused ParseClockPpm(const std::string& value, Config& config) {
  const auto ppm = WholeNumber(value);
  // The test for no number comes first, since *ppm is valid only with a value. Both limits are
  // themselves accepted.
  if (!ppm || *ppm < -kClockPpmLimit || *ppm > kClockPpmLimit)
    return "QUAVEL_CLOCK_PPM: \"" + value + "\" is not a whole number from -" + std::to_string(kClockPpmLimit) +
           " to " + std::to_string(kClockPpmLimit);
  config.clockPpm = static_cast<int>(*ppm);
  return std::nullopt;
}

Refused ParsePace(const std::string& value, Config& config) {
  const std::string p = LowerAscii(value);
  if (p == "fast") config.pace = PaceKind::Fast;
  else if (p == "realtime") config.pace = PaceKind::Realtime;
  else return NotOneOf("QUAVEL_PACE", value, "fast, realtime");
  return std::nullopt;
}

// An empty path counts as not set.
Refused ParsePrinter(const std::string& value, Config& config) {
  if (!value.empty()) config.printer.path = value;
  return std::nullopt;
}
Refused ParseStatistics(const std::string& value, Config& config) {
  config.statisticsPath = value;
  return std::nullopt;
}

Refused ParseKeys(const std::string& value, Config& config) {
  if (value.empty()) return "QUAVEL_KEYS: \"\" is not a path of a key script";
  config.keysPath = value;
  return std::nullopt;
}

// What a variable that is not set leaves: nothing refused.
Refused ParseDisplayUnset(const EnvironmentLookup& lookup, Config& config) {
  config.frontEnd = DisplayServerReachable(lookup) ? FrontEndKind::Window : FrontEndKind::Headless;
  return std::nullopt;
}
Refused ParseKeysUnset(const EnvironmentLookup&, Config& config) {
  // Relies on frontEnd being settled already: Config starts as Headless, so without the earlier
  // row a missing script would be refused even for a window.
  if (config.frontEnd != FrontEndKind::Headless) return std::nullopt;
  return "QUAVEL_KEYS: a key script is required in headless mode (QUAVEL_DISPLAY=headless or no display server)";
}

// One variable: what its value does to the configuration and, for some, what
// its absence does. Read in this order; the first refusal ends the reading.
struct Variable {
  std::string_view name;
  Refused (*given)(const std::string& value, Config& config);
  // Null where absence just leaves the Config default.
  Refused (*unset)(const EnvironmentLookup& lookup, Config& config) = nullptr;
};

constexpr auto kVariables = std::to_array<Variable>({
    {"QUAVEL_DISPLAY", ParseDisplay, ParseDisplayUnset},
    {"QUAVEL_PORT", ParsePort},
    {"QUAVEL_RX", ParseReceive},
    {"QUAVEL_RX_START", ParseReceiveStart},
    {"QUAVEL_TX", ParseTransmit},
    {"QUAVEL_AUDIO_IN", ParseAudioIn},
    {"QUAVEL_AUDIO_OUT", ParseAudioOut},
    {"QUAVEL_CLOCK_PPM", ParseClockPpm},
    {"QUAVEL_PACE", ParsePace},
    {"QUAVEL_PRINTER", ParsePrinter},
    {"QUAVEL_STATS", ParseStatistics},
    {"QUAVEL_KEYS", ParseKeys, ParseKeysUnset},  // after QUAVEL_DISPLAY: needed in headless mode
});

}  // namespace

bool DisplayServerReachable(const EnvironmentLookup& lookup) {
  for (std::string_view name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = lookup(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

// Uses arithmetic on A to Z instead of tolower, so the locale has no say and the bytes of other
// characters pass unchanged: 'N' is 78 - 65 + 97 = 110, 'n'.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Runs the row's parser on a throwaway Config, so only the refusal comes out. The unset functions
// are not called, so QUAVEL_DISPLAY=headless passes here without a key script. A name outside the
// table gives nullopt, the same as an accepted value.
std::optional<std::string> CheckConfigValue(std::string_view name, const std::string& value) {
  for (const Variable& variable : kVariables) {
    if (variable.name != name) continue;
    Config scratch;
    return variable.given(value, scratch);
  }
  return std::nullopt;
}

StartResult<Config> ParseEnvironment(const EnvironmentLookup& lookup) {
  Config config;
  for (const Variable& variable : kVariables) {
    const auto value = lookup(variable.name);
    Refused refused;
    // A set but empty value still goes to given; unset runs only when the lookup has no value at
    // all.
    if (value) refused = variable.given(*value, config);
    else if (variable.unset != nullptr) refused = variable.unset(lookup, config);
    if (refused) return Refusal{*refused};
  }
  return config;
}

// Does not call the unset functions, so a missing key script is no refusal here and frontEnd keeps
// its default.
StartResult<Config> ParseTransmitEnvironment(const EnvironmentLookup& lookup) {
  Config config;
  config.receive = ReceiveKind::Silence;
  for (const Variable& variable : kVariables) {
    if (variable.name != "QUAVEL_TX" && variable.name != "QUAVEL_AUDIO_OUT") continue;
    if (const auto value = lookup(variable.name))
      if (Refused refused = variable.given(*value, config)) return Refusal{*refused};
  }
  return config;
}

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  // getenv needs a terminated name, hence the copy. The result is copied as well, because a later
  // setenv, as in ApplySettings, may change what the pointer refers to.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace quavel
