// The check of named sound card devices; see device_names.h.
#include "app/common/device_names.h"

#include <algorithm>

#include "platform/device/audio_backends.h"
#include "platform/device/soundcard.h"

namespace quavel {

// Compares the device names a configuration asks for with the lists SoundCardDeviceNames gives,
// and turns the first mismatch into a refusal. CheckNamedDevices takes the capture end, then the
// playback end, and hands each list to UnknownDeviceLine, which builds the text or returns
// nullopt. Matching is exact, case included.
std::optional<std::string> UnknownDeviceLine(const std::string& variable, const std::string& asked,
                                             const std::vector<std::string>& names, bool capture) {
  if (std::find(names.begin(), names.end(), asked) != names.end()) return std::nullopt;
  const std::string kind = capture ? "capture" : "playback";
  std::string line = variable + ": \"" + asked + "\" is not a " + kind + " device; ";
  if (names.empty()) return line + "there are no " + kind + " devices";
  line += "the " + kind + " devices are ";
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", \"" : "\"") + names[i] + "\"";
  return line;
}

StartResult<> CheckNamedDevices(const Config& config) {
  const struct {
    bool used;
    const char* variable;
    const std::string& asked;
    bool capture;
  } ends[] = {
      {config.receive == ReceiveKind::SoundCard, "QUAVEL_AUDIO_IN", config.audioIn, true},
      {config.transmit == TransmitKind::SoundCard, "QUAVEL_AUDIO_OUT", config.audioOut, false},
  };
  for (const auto& end : ends) {
    // An end that does not use the sound card, or whose name is empty (the system's default),
    // needs no list.
    if (!end.used || end.asked.empty()) continue;
    std::vector<std::string> names;
    try {
      names = SoundCardDeviceNames(end.capture);
    } catch (const AudioError&) {
      // Ends the whole check, the playback end included: without a list no name can be called
      // wrong.
      return Passed{};
    }
    if (auto line = UnknownDeviceLine(end.variable, end.asked, names, end.capture)) return Refusal{*line};
  }
  return Passed{};
}

}  // namespace quavel
