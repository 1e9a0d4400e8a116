// Scoring a received colour picture: the source picture as a mode carries
// it (Y/C modes: the colour differences replaced by what the signal holds),
// and PSNR per R, G, B channel and over all three.
#pragma once

#include <array>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "platform/display.h"

namespace quavel::bench {

// `source` at the mode's size. Robot 12/36: R-Y of each even row and B-Y of
// each odd row, shared by the pair; Robot 24/72: both differences every row;
// these at half width (the mean of each two columns). PD: the pair of rows'
// mean differences at full width.
colour::ColourPicture CarriedPicture(const RgbImage& source, const colour::ColourMode& mode);

struct Psnr {
  std::array<double, 3> rgb{};
  double all = 0;
};

// Over rows [firstRow, lastRow) of both pictures (peak 255).
Psnr PsnrOf(const colour::ColourPicture& got, const colour::ColourPicture& want, int firstRow = 0, int lastRow = -1);

}  // namespace quavel::bench
