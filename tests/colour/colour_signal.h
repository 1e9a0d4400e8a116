// Test signals of every colour mode, made from its row of parts: the VIS
// header, the Scottie lead sync, then each line's tones and scans (values
// v at 1500 + 800 v / 255 Hz, phase-continuous), as the corpus's encoder
// lays them out, so modes without a recording can be received too.
#pragma once

#include <vector>

#include "bench/colour/audio.h"
#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"

namespace quavel::colour {

struct SignalForm {
  int rateHz = 11025;
  ColourRange range = ColourRange::Full;
  double extraLineMs = 0;  // every line this much longer (a sender's slant), its parts in proportion
  double offsetHz = 0;     // every tone this much higher (the receiver's tuning error)
};

// Where the picture's first line starts in the signal: after the header.
inline constexpr double kSignalPictureS = 0.910;

bench::Audio ColourSignal(const ColourMode& mode, const ColourPicture& picture, const SignalForm& form = {});

// A smooth picture any mode carries well: eight colour bars across, each
// darkening slowly down the picture.
ColourPicture ColourBars(int width, int height);

}  // namespace quavel::colour
