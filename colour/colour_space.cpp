/*
 * Converts between RGB and luminance with two colour differences; both directions pass through the
 * full-range form, with the studio squeeze applied last in RgbToYcc and undone first in YccToRgb.
 */
#include "colour/colour_space.h"

#include <algorithm>
#include <cmath>

namespace quavel::colour {
namespace {

constexpr double kStudioY = 219.0 / 255, kStudioC = 224.0 / 255;

std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Ycc RgbToYcc(double r, double g, double b, ColourRange range) {
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  Ycc full{.y = y, .ry = 128 + kRyScale * (r - y), .by = 128 + kByScale * (b - y)};
  if (range == ColourRange::Full) return full;
  return Ycc{.y = 16 + kStudioY * full.y, .ry = 128 + kStudioC * (full.ry - 128), .by = 128 + kStudioC * (full.by - 128)};
}

Rgb YccToRgb(const Ycc& ycc, ColourRange range) {
  Ycc full = ycc;
  if (range == ColourRange::Studio)
    full = Ycc{.y = (ycc.y - 16) / kStudioY, .ry = 128 + (ycc.ry - 128) / kStudioC, .by = 128 + (ycc.by - 128) / kStudioC};
  const double r = full.y + (full.ry - 128) / kRyScale;
  const double b = full.y + (full.by - 128) / kByScale;
  // Green is solved from the luminance equation with r and b before clamping; clamped values would
  // shift it whenever red or blue overflows.
  const double g = (full.y - 0.299 * r - 0.114 * b) / 0.587;
  return Rgb{Clamp(r), Clamp(g), Clamp(b)};
}

}  // namespace quavel::colour
