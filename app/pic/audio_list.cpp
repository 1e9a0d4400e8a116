// quavel-pic audio: the SDL audio driver and the names of its capture and
// playback devices, as QUAVEL_AUDIO_IN and QUAVEL_AUDIO_OUT take them.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/soundcard.h"
#include "platform/terminal_text.h"

namespace quavel::pic {

// Prints the listing on standard output; 0, or 2 when SDL audio cannot start.
int ListAudioDevices() {
  try {
    const std::vector<std::string> capture = SoundCardDeviceNames(true);
    const std::vector<std::string> playback = SoundCardDeviceNames(false);
    std::printf("SDL audio driver: %s\n", SoundCardDriverName().c_str());
    const auto list = [](const char* title, const std::vector<std::string>& names) {
      std::printf("%s\n", title);
      if (names.empty()) std::printf("  (none found; the system's default device is tried)\n");
      for (const std::string& name : names) std::printf("  %s\n", name.c_str());
    };
    list("capture devices (QUAVEL_AUDIO_IN):", capture);
    list("playback devices (QUAVEL_AUDIO_OUT):", playback);
    return 0;
  } catch (const AudioError& error) {
    std::fprintf(stderr, "quavel-pic: %s\n", quavel::EscapeControls(error.what()).c_str());
    return 2;
  }
}

}  // namespace quavel::pic
