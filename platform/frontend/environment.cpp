// Parsing of the QUAVEL_* variables into a Config; see environment.h.
#include "platform/frontend/environment.h"

#include <cstdlib>

namespace quavel {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Refusal(std::string_view variable, std::string_view value, std::string_view accepted) {
  return std::string(variable) + ": \"" + std::string(value) + "\" is not one of " + std::string(accepted);
}

bool DisplayServerReachable(const EnvironmentLookup& lookup) {
  for (std::string_view name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = lookup(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::string SoundCardLater(std::string_view variable, std::string_view others) {
  return std::string(variable) + ": the sound card is not available in this version; use " +
         std::string(others);
}

}  // namespace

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
    return EnvironmentError{Refusal("QUAVEL_DISPLAY", *display, "window, headless")};
  }

  // QUAVEL_PORT
  if (const auto port = lookup("QUAVEL_PORT")) {
    const std::string p = Lower(*port);
    if (p == "03bc") config.portBase = 0x3BC;
    else if (p == "0378") config.portBase = 0x378;
    else if (p == "0278") config.portBase = 0x278;
    else if (p == "none") config.portBase = std::nullopt;
    else return EnvironmentError{Refusal("QUAVEL_PORT", *port, "03BC, 0378, 0278, none")};
  }

  // QUAVEL_RX
  bool receiveDefaulted = false;
  if (const auto rx = lookup("QUAVEL_RX")) {
    if (rx->empty())
      return EnvironmentError{Refusal("QUAVEL_RX", *rx, "an audio file path, soundcard, loopback, silence")};
    if (*rx == "soundcard")
      return EnvironmentError{SoundCardLater("QUAVEL_RX", "an audio file path, loopback or silence")};
    if (*rx == "loopback") config.receive = ReceiveKind::Loopback;
    else if (*rx == "silence") config.receive = ReceiveKind::Silence;
    else {
      config.receive = ReceiveKind::File;
      config.receivePath = *rx;
    }
  } else {
    receiveDefaulted = true;
    config.receive = ReceiveKind::Silence;
  }

  // QUAVEL_TX
  bool transmitDefaulted = false;
  if (const auto tx = lookup("QUAVEL_TX")) {
    if (tx->empty())
      return EnvironmentError{Refusal("QUAVEL_TX", *tx, "an audio file path, soundcard, none")};
    if (*tx == "soundcard")
      return EnvironmentError{SoundCardLater("QUAVEL_TX", "an audio file path or none")};
    if (*tx == "none") config.transmit = TransmitKind::None;
    else {
      config.transmit = TransmitKind::File;
      config.transmitPath = *tx;
    }
  } else {
    transmitDefaulted = true;
    config.transmit = TransmitKind::None;
  }

  // QUAVEL_PACE
  if (const auto pace = lookup("QUAVEL_PACE")) {
    const std::string p = Lower(*pace);
    if (p == "fast") config.pace = PaceKind::Fast;
    else if (p == "realtime") config.pace = PaceKind::Realtime;
    else return EnvironmentError{Refusal("QUAVEL_PACE", *pace, "fast, realtime")};
  }

  // QUAVEL_KEYS
  if (const auto keys = lookup("QUAVEL_KEYS")) {
    if (keys->empty()) return EnvironmentError{"QUAVEL_KEYS: \"\" is not a path of a key script"};
    config.keysPath = *keys;
  } else if (config.frontEnd == FrontEndKind::Headless) {
    return EnvironmentError{
        "QUAVEL_KEYS: a key script is required in headless mode (QUAVEL_DISPLAY=headless or no display server)"};
  }

  if (receiveDefaulted && transmitDefaulted)
    config.note = "quavel: no sound card: received audio is silence, transmitted audio goes nowhere";
  else if (receiveDefaulted)
    config.note = "quavel: no sound card: received audio is silence";
  else if (transmitDefaulted)
    config.note = "quavel: no sound card: transmitted audio goes nowhere";

  return config;
}

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace quavel
