// The Robot black-and-white modes as other senders and receivers time them:
// a 7 ms sync, then one luminance scan to the next sync. These are sent by
// the picture tool only; the operator program's own black-and-white
// transmissions keep their interface-clock timing (engine/sstv_modes.h).
// The rows use the colour modes' form with a luminance scan alone, so the
// same synthesiser sends them; they are not colour modes and the colour
// receiver does not read them.
#pragma once

#include <array>

#include "colour/colour_modes.h"

namespace quavel::colour {

inline constexpr double kGreySyncMs = 7;

inline constexpr std::array kGreyModes{
    // Robot B/W 8: 120 lines of 66.9 ms (8.03 s), 160 dots.
    layout::Mode(2, 160, 120, 120, ColourForm::YChroma, 0, layout::Sync(kGreySyncMs),
                 layout::Scan(Channel::Y, 66.9 - kGreySyncMs, 160)),
    // Robot B/W 24: 240 lines of 100 ms, 320 dots.
    layout::Mode(10, 320, 240, 240, ColourForm::YChroma, 0, layout::Sync(kGreySyncMs),
                 layout::Scan(Channel::Y, 100 - kGreySyncMs, 320)),
    // Robot B/W 36: 240 lines of 150 ms, 320 dots.
    layout::Mode(14, 320, 240, 240, ColourForm::YChroma, 0, layout::Sync(kGreySyncMs),
                 layout::Scan(Channel::Y, 150 - kGreySyncMs, 320)),
};

// True for a row that carries luminance alone (a black-and-white mode).
constexpr bool IsGrey(const ColourMode& mode) {
  for (const LinePart& part : mode.Parts())
    if (part.kind == PartKind::Scan && part.channel != Channel::Y) return false;
  return true;
}

// The row of a header code among the colour and the black-and-white modes;
// nullptr for a code neither has.
constexpr const ColourMode* SendableModeOfVis(int visCode) {
  if (const ColourMode* mode = ColourModeOfVis(visCode)) return mode;
  for (const ColourMode& mode : kGreyModes)
    if (mode.visCode == visCode) return &mode;
  return nullptr;
}

}  // namespace quavel::colour
