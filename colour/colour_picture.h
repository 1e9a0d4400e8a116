// A colour picture at its mode's own size: rows of R, G, B bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/colour_space.h"

namespace quavel::colour {

struct ColourPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, row after row

  static ColourPicture Black(int width, int height) {
    return ColourPicture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  }
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  void Set(int x, int y, Rgb c) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    rgb[i] = c.r;
    rgb[i + 1] = c.g;
    rgb[i + 2] = c.b;
  }
};

}  // namespace quavel::colour
