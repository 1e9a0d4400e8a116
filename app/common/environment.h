// The program's platform choices, read from the environment:
//
//   QUAVEL_DISPLAY    window | headless      default: window when DISPLAY or
//                                            WAYLAND_DISPLAY is set, else headless
//   QUAVEL_KEYS       path of a key script   required in headless mode
//   QUAVEL_PORT       03BC | 0378 | 0278 | none (hex case-blind), or the path
//                     of a parallel-port device (/dev/parport0): the real
//                     interface on that port, at 0378h      default 0378
//   QUAVEL_RX         audio file | soundcard | loopback | silence  default soundcard
//   QUAVEL_TX         audio file | soundcard | none                default soundcard
//   QUAVEL_PACE       fast | realtime                              default fast
//   QUAVEL_RX_START   seconds (decimal, >= 0) into the recording at which it
//                     starts playing; recordings only      default 0
//   QUAVEL_AUDIO_IN   SDL capture device name    default: the system's default
//   QUAVEL_AUDIO_OUT  SDL playback device name   default: the system's default
//   QUAVEL_CLOCK_PPM  whole number -2000..2000: the interface clock runs that
//                     many parts per million fast (+) or slow (-)   default 0
//   QUAVEL_PRINTER    path of the printer's file or device    default lpt1.bin
//                     (an empty value counts as not set)
//   QUAVEL_STATS      path of the run's statistics file      default: none
//
// A sound card left to its default that cannot be opened falls back (input
// silence, output none) with one note; one asked for by name that cannot be
// opened leaves no interface answering. The run decides that (run.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ports.h"
#include "platform/printer.h"
#include "platform/start_result.h"

namespace quavel {

enum class FrontEndKind : std::uint8_t { Window, Headless };
enum class ReceiveKind : std::uint8_t { File, Loopback, Silence, SoundCard };
enum class TransmitKind : std::uint8_t { File, None, SoundCard };
enum class PaceKind : std::uint8_t { Fast, Realtime };

struct Config {
  FrontEndKind frontEnd = FrontEndKind::Headless;
  std::optional<std::string> keysPath;
  std::optional<PortAddress> portBase = PortAddress{0x378};  // nullopt: no interface
  std::optional<std::string> portDevice;                     // a parallel-port device path: the real interface
  ReceiveKind receive = ReceiveKind::SoundCard;
  std::string receivePath;         // with ReceiveKind::File
  double receiveStartSeconds = 0;  // QUAVEL_RX_START
  TransmitKind transmit = TransmitKind::SoundCard;
  std::string transmitPath;       // with TransmitKind::File
  bool receiveDefaulted = true;   // QUAVEL_RX unset: the sound card may fall back to silence
  bool transmitDefaulted = true;  // QUAVEL_TX unset: the sound card may fall back to none
  std::string audioIn;            // SDL capture device; empty: the default
  std::string audioOut;           // SDL playback device; empty: the default
  int clockPpm = 0;
  PaceKind pace = PaceKind::Fast;
  PrinterPort printer;
  std::string statisticsPath;  // empty: no statistics file
};

// Looks a variable up: its value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads all variables, from one table in the order above; the first value
// refused ends the reading, its line naming the variable and what it
// accepts. A set but empty value counts as given (and is refused where a
// keyword or path is needed); an empty DISPLAY or WAYLAND_DISPLAY counts as
// no display server.
StartResult<Config> ParseEnvironment(const EnvironmentLookup& lookup);

// Reads only QUAVEL_TX and QUAVEL_AUDIO_OUT, the rest left at its defaults
// with nothing received: for a program that only sends.
StartResult<Config> ParseTransmitEnvironment(const EnvironmentLookup& lookup);

// True when DISPLAY or WAYLAND_DISPLAY names a display server (not empty).
bool DisplayServerReachable(const EnvironmentLookup& lookup);

// The refusal line for `value` of the variable `name` taken alone (as
// ParseEnvironment would refuse it), or nullopt when the value is taken.
// `name` is one of the variables above.
std::optional<std::string> CheckConfigValue(std::string_view name, const std::string& value);

// `text` with its ASCII capitals made small: the variables' keywords are
// matched in any case.
std::string LowerAscii(std::string_view text);

// The process environment as a lookup.
std::optional<std::string> ProcessEnvironment(std::string_view name);

}  // namespace quavel
