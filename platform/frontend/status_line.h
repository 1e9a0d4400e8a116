// The window's title is the program's status line: the program's name, the
// station label, then what runs or what just happened, for example
//
//   QUAVEL - W1AW - waiting for Scottie 1
//   QUAVEL - W1AW - receiving Scottie 1 - 37 %
//   QUAVEL - W1AW - receiving Scottie 1 - 37 % - tuned +48 Hz
//   QUAVEL - W1AW - sending fax 37 %
//   QUAVEL - W1AW - recording ended at 2:19 - press q
//   QUAVEL - W1AW - received Scottie 1 - S saves it
//   QUAVEL - W1AW - saved pic.stv
//   QUAVEL - W1AW - no interface: the sound card cannot be used: ...
//
// It never draws on the screen itself. The engine mode is read from the
// parameter block the shell hands to the engine (byte 0); its mode row in the
// engine's mode table gives the words, a transmission's length and a
// reception's lines. A reception says "receiving" only once the picture's
// first line sync has been heard, with the share of its lines since then;
// while the converter takes a tuning offset out of the received audio, the
// reception also says how much ("tuned +48 Hz", to the nearest hertz).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_time.h"

namespace quavel {

// What the title is made of.
struct StatusFacts {
  std::string label;                          // the station label as shown (may be empty)
  std::optional<std::string> problem;         // why the sound card is not used, if it is not
  std::optional<std::uint8_t> engineMode;     // while an engine action runs
  DeviceTime actionElapsed{};                 // device time since the action began
  std::optional<DeviceTime> sinceFirstSync;   // a reception's: device time since the picture's first line sync
  double tunedHz = 0;                         // a reception's: the tuning offset taken out of the received audio
  bool inputEnded = false;                    // the received audio has ended
  std::optional<DeviceTime> recordingLength;  // of the recording, when one is received
  std::optional<std::string> lastEvent;       // "saved pic.stv", until the next action
  std::optional<std::uint8_t> receivedMode;   // the engine mode of a picture received and not yet saved
  std::optional<std::string> note;            // from below the program (the keying): shown first
};

std::string WindowTitle(const StatusFacts& facts);

}  // namespace quavel
