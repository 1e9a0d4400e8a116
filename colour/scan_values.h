// The values a scan of a colour line sends, 0..255, from a picture at the
// mode's size: a dot averages the columns and rows it stands for (the pair
// of rows of a Robot 12/36 or PD line for its colour differences, two
// columns for a half-width scan).
#pragma once

#include <vector>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"

namespace quavel::colour {

// The dots of `part` (a Scan) of radio line `line`. Black-and-white modes
// send full-range luminance whatever `range` says.
std::vector<double> ScanValues(const ColourPicture& picture, const ColourMode& mode, int line, const LinePart& part,
                               ColourRange range);

}  // namespace quavel::colour
