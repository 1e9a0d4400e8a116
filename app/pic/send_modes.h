// The modes quavel-pic send sends: every colour mode and the Robot
// black-and-white 8, 24 and 36 s, with the names of the engine's mode rows
// (joined by header code), in the rows' order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colour_modes.h"

namespace quavel::pic {

struct SendableMode {
  std::string_view name, shortName;
  const colour::ColourMode* mode = nullptr;
};

std::vector<SendableMode> SendableModes();

// The mode a word names: its short name or its name, in any case, blanks,
// '-', '/' and '_' left out ("martin1", "Martin 1", "PD-120", "robot-bw8").
std::optional<SendableMode> FindSendableMode(std::string_view word);

// The whole transmission of `mode` without identification: header, lead
// sync, lines, in seconds.
double SendSeconds(const colour::ColourMode& mode);

// The table --list prints: short name, name, VIS, size, time.
std::string SendableModeList();

}  // namespace quavel::pic
