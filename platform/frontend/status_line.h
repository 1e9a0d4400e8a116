// The window's title is the program's status line: the program's name, the
// station label, then what runs or what just happened, for example
//
//   QUAVEL - W1AW - receiving Scottie 1
//   QUAVEL - W1AW - sending fax 37 %
//   QUAVEL - W1AW - recording ended at 2:19 - press q
//   QUAVEL - W1AW - saved pic.stv
//   QUAVEL - W1AW - no interface: the sound card cannot be used: ...
//
// It never draws on the screen itself. The engine mode is read from the
// parameter block the shell hands to the engine (byte 0); its mode row in the
// engine's mode table gives the words and a transmission's length.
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
  bool inputEnded = false;                    // the received audio has ended
  std::optional<DeviceTime> recordingLength;  // of the recording, when one is received
  std::optional<std::string> lastEvent;       // "saved pic.stv", until the next action
  std::optional<std::string> note;            // from below the program (the keying): shown first
};

std::string WindowTitle(const StatusFacts& facts);

}  // namespace quavel
