// The program's platform choices, read from the environment:
//
//   QUAVEL_DISPLAY  window | headless        default: window when DISPLAY or
//                                            WAYLAND_DISPLAY is set, else headless
//   QUAVEL_KEYS     path of a key script     required in headless mode
//   QUAVEL_PORT     03BC | 0378 | 0278 | none (hex case-blind)   default 0378
//   QUAVEL_RX       audio file | soundcard | loopback | silence  default soundcard
//   QUAVEL_TX       audio file | soundcard | none                default soundcard
//   QUAVEL_PACE     fast | realtime                              default fast
//
// The sound card is not built yet: asked for by name it is refused; left to
// its default, input falls back to silence and output to none, with one note.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ports.h"

namespace quavel {

enum class FrontEndKind : std::uint8_t { Window, Headless };
enum class ReceiveKind : std::uint8_t { File, Loopback, Silence };
enum class TransmitKind : std::uint8_t { File, None };
enum class PaceKind : std::uint8_t { Fast, Realtime };

struct Config {
  FrontEndKind frontEnd = FrontEndKind::Headless;
  std::optional<std::string> keysPath;
  std::optional<PortAddress> portBase = PortAddress{0x378};  // nullopt: no interface
  ReceiveKind receive = ReceiveKind::Silence;
  std::string receivePath;   // with ReceiveKind::File
  TransmitKind transmit = TransmitKind::None;
  std::string transmitPath;  // with TransmitKind::File
  PaceKind pace = PaceKind::Fast;
  std::optional<std::string> note;  // one line for standard error (fallbacks)
};

// One line for standard error, naming the variable and what it accepts.
struct EnvironmentError {
  std::string line;
};

// Looks a variable up: its value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads all variables. A set but empty value counts as given (and is
// refused where a keyword or path is needed); an empty DISPLAY or
// WAYLAND_DISPLAY counts as no display server.
std::variant<Config, EnvironmentError> ParseEnvironment(const EnvironmentLookup& lookup);

// The process environment as a lookup.
std::optional<std::string> ProcessEnvironment(std::string_view name);

}  // namespace quavel
