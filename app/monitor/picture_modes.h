// The pictures the monitor knows, as it reads them off the engine's mode rows
// (engine/mode_table.h): the SSTV modes by their header code and the 480-line
// fax, each with the receive choice that takes it (its engine mode), its
// colour row (colour/colour_modes.h) where it is a colour mode, and the line
// timing the clock fit measures against (the colour row's where the engine
// row has none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "colour/colour_modes.h"
#include "engine/mode_table.h"

namespace quavel::monitor {

struct PictureMode {
  const char* name;         // as logged: "Robot 36"
  const char* slug;         // in file names: "robot36"
  int visCode;              // header code; -1 for the fax
  ModeFamily family;
  std::uint8_t engineMode;  // the receive choice; 0: heard, not received
  double lineSeconds;       // nominal line period, sync to sync
  double syncSeconds;       // length of a line's sync pulse
  double pictureSeconds;    // nominal length of the whole picture
  const colour::ColourMode* colour = nullptr;  // received in colour too
};

// True for a mode the monitor receives: by the engine's routine or in colour.
constexpr bool Received(const PictureMode& mode) { return mode.engineMode != 0 || mode.colour != nullptr; }

// The mode of a header code, received or only named; nullopt for a code
// nobody uses.
std::optional<PictureMode> ModeOfVis(int visCode);
// The 480-line fax (engine mode 2, recorded autostart).
const PictureMode& FaxMode();
// "Robot 36", or "unknown mode" for a code without a row.
std::string VisName(int visCode);

}  // namespace quavel::monitor
