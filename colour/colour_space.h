// Luminance and colour differences to RGB and back, in the two forms senders
// use: full range (Y 0..255, differences centred on 128 and scaled so each
// fills 0..255: the corpus and most senders) and studio range (ITU-R BT.601:
// Y 16..235, differences 16..240).
#pragma once

#include <array>
#include <cstdint>

namespace quavel::colour {

enum class ColourRange : std::uint8_t { Full, Studio };

struct Ycc {
  double y = 0, ry = 128, by = 128;  // the values sent, 0..255
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// R-Y and B-Y are scaled by these so that each spans 0..255 in full range.
inline constexpr double kRyScale = 0.713, kByScale = 0.564;

Ycc RgbToYcc(double r, double g, double b, ColourRange range);
Rgb YccToRgb(const Ycc& ycc, ColourRange range);

}  // namespace quavel::colour
