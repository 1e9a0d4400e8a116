// Parsing of the QUAVEL_* variables into a Config; see environment.h.
#include "platform/frontend/environment.h"

#include <cstdlib>
#include <utility>

#include "platform/device/interface_device.h"

namespace quavel {

namespace {

// Folds ASCII letters only, without consulting the locale; other bytes, such as those of UTF-8
// text, pass through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Callers pass the value as the user typed it, not the lowered copy, so the message quotes what
// was really set.
std::string Refusal(std::string_view variable, std::string_view value, std::string_view accepted) {
  return std::string(variable) + ": \"" + std::string(value) + "\" is not one of " + std::string(accepted);
}

// Judges by the two variables alone; no connection is tried here, so opening the window can still
// fail later.
bool DisplayServerReachable(const EnvironmentLookup& lookup) {
  for (std::string_view name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = lookup(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

// A whole decimal number with an optional sign, or nullopt.
std::optional<long> WholeNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Refuses an empty text, a bare sign and more than nine digits, leading zeros included. At most
  // 999999999 is left, which fits even a 32-bit long, so the loop below cannot overflow.
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // For "-120" value goes 1, 12, 120, and the sign is applied on return.
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

// Stops at the first refused variable, so one run reports one error. The display is settled first
// because the key script check at the end depends on the front end chosen.
std::variant<Config, EnvironmentError> ParseEnvironment(const EnvironmentLookup& lookup) {
  Config config;

  // QUAVEL_DISPLAY
  const auto display = lookup("QUAVEL_DISPLAY");
  if (!display) {
    config.frontEnd = DisplayServerReachable(lookup) ? FrontEndKind::Window : FrontEndKind::Headless;
  } else if (Lower(*display) == "window") {
    config.frontEnd = FrontEndKind::Window;
  } else if (Lower(*display) == "headless") {
    config.frontEnd = FrontEndKind::Headless;
  } else {
    // A set but empty value also lands here; only an unset variable gets the automatic choice.
    return EnvironmentError{Refusal("QUAVEL_DISPLAY", *display, "window, headless")};
  }

  // QUAVEL_PORT
  if (const auto port = lookup("QUAVEL_PORT")) {
    // The lowered copy serves the comparisons only; a device path is stored from *port, since
    // paths are case-sensitive.
    const std::string p = Lower(*port);
    if (p == "03bc") config.portBase = 0x3BC;
    else if (p == "0378") config.portBase = 0x378;
    else if (p == "0278") config.portBase = 0x278;
    else if (p == "none") config.portBase = std::nullopt;
    else if (port->starts_with("/")) {
      config.portBase = 0x378;  // the real port is reached where the probe finds it
      config.portDevice = *port;
    } else return EnvironmentError{Refusal("QUAVEL_PORT", *port, "03BC, 0378, 0278, none")};
  }

  // QUAVEL_RX
  if (const auto rx = lookup("QUAVEL_RX")) {
    // Without this check an empty value would fall through to the last branch and become a file
    // with an empty path.
    if (rx->empty())
      return EnvironmentError{Refusal("QUAVEL_RX", *rx, "an audio file path, soundcard, loopback, silence")};
    config.receiveDefaulted = false;
    // These keywords match exactly, unlike those of QUAVEL_DISPLAY: "Loopback" is taken as a file
    // name.
    if (*rx == "soundcard") config.receive = ReceiveKind::SoundCard;
    else if (*rx == "loopback") config.receive = ReceiveKind::Loopback;
    else if (*rx == "silence") config.receive = ReceiveKind::Silence;
    else {
      config.receive = ReceiveKind::File;
      config.receivePath = *rx;
    }
  }

  // QUAVEL_TX
  if (const auto tx = lookup("QUAVEL_TX")) {
    if (tx->empty())
      return EnvironmentError{Refusal("QUAVEL_TX", *tx, "an audio file path, soundcard, none")};
    config.transmitDefaulted = false;
    if (*tx == "soundcard") config.transmit = TransmitKind::SoundCard;
    else if (*tx == "none") config.transmit = TransmitKind::None;
    else {
      config.transmit = TransmitKind::File;
      config.transmitPath = *tx;
    }
  }

  // QUAVEL_AUDIO_IN, QUAVEL_AUDIO_OUT
  for (auto [name, target] : {std::pair{"QUAVEL_AUDIO_IN", &config.audioIn}, std::pair{"QUAVEL_AUDIO_OUT", &config.audioOut}}) {
    // `target` points into config, so one body fills both device names; an unset variable leaves
    // its field as it was.
    if (const auto device = lookup(name)) {
      if (device->empty())
        return EnvironmentError{std::string(name) +
                                ": \"\" is not a sound card device name (quavel-pic audio lists them)"};
      *target = *device;
    }
  }

  // QUAVEL_CLOCK_PPM
  if (const auto ppm = lookup("QUAVEL_CLOCK_PPM")) {
    const auto value = WholeNumber(*ppm);
    // Both limits are themselves accepted. Text that is no number and a number out of range share
    // one message.
    if (!value || *value < -kClockPpmLimit || *value > kClockPpmLimit)
      return EnvironmentError{"QUAVEL_CLOCK_PPM: \"" + *ppm + "\" is not a whole number from -" +
                              std::to_string(kClockPpmLimit) + " to " + std::to_string(kClockPpmLimit)};
    // The cast loses nothing: nine digits at most fit an int.
    config.clockPpm = static_cast<int>(*value);
  }

  // QUAVEL_PACE
  if (const auto pace = lookup("QUAVEL_PACE")) {
    const std::string p = Lower(*pace);
    if (p == "fast") config.pace = PaceKind::Fast;
    else if (p == "realtime") config.pace = PaceKind::Realtime;
    else return EnvironmentError{Refusal("QUAVEL_PACE", *pace, "fast, realtime")};
  }

  // QUAVEL_PRINTER
  if (const auto printer = lookup("QUAVEL_PRINTER"); printer && !printer->empty()) config.printer.path = *printer;

  // QUAVEL_KEYS
  if (const auto keys = lookup("QUAVEL_KEYS")) {
    if (keys->empty()) return EnvironmentError{"QUAVEL_KEYS: \"\" is not a path of a key script"};
    config.keysPath = *keys;
  } else if (config.frontEnd == FrontEndKind::Headless) {
    // Tests the front end chosen, not the variable, so it also covers headless mode picked for
    // want of a display server.
    return EnvironmentError{
        "QUAVEL_KEYS: a key script is required in headless mode (QUAVEL_DISPLAY=headless or no display server)"};
  }

  return config;
}

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  // A variable set to nothing yields an empty string, not nullopt; ParseEnvironment relies on that
  // difference.
  return std::string(value);
}

}  // namespace quavel
