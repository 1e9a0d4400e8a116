// Colour pictures for the monitor's tests: colour transmissions made with the
// colour sender, pictures read back from PNG files, and their PSNR against
// the source as the mode carries it.
#pragma once

#include <filesystem>
#include <string>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"
#include "tests/monitor/monitor_fixtures.h"

namespace quavel::test {

// A colour PNG as a picture; an empty picture when it cannot be read.
colour::ColourPicture ReadColourPng(const std::filesystem::path& path);

// A picture of the mode's size: the left half `left`, the right half `right`.
colour::ColourPicture HalvesPicture(const colour::ColourMode& mode, colour::Rgb left, colour::Rgb right);

// The header, `picture` in `mode` and, with `call`, an FSK ID, at kRateHz,
// from a sender whose clock runs about `clockPpm` fast (+) or slow: exactly
// SentPpm(clockPpm).
Audio ColourTransmission(const colour::ColourMode& mode, const colour::ColourPicture& picture,
                         const std::string& call = "", colour::ColourRange range = colour::ColourRange::Full,
                         double clockPpm = 0);

double SentPpm(double clockPpm);

// What a perfect receiver makes of `source` sent in `mode`: RGB modes the
// source itself, the others with the colour differences replaced by what the
// signal holds (the pair's or two columns' mean, one difference a line).
colour::ColourPicture Carried(const colour::ColourPicture& source, const colour::ColourMode& mode);

struct Psnr {
  double all = 0;  // over R, G and B
  double y = 0;    // of the luminance
};
// Peak 255; 99 for identical pictures, 0 for pictures of other sizes.
Psnr PsnrOf(const colour::ColourPicture& picture, const colour::ColourPicture& reference);

}  // namespace quavel::test
