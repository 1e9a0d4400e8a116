// Grey pictures of the picture tool and the monitor: read from any PNG,
// scaled to fit a box keeping their aspect, written as 8-bit grey PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quavel {

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;  // row-major, 0 black .. 255 white

  std::uint8_t& At(int x, int y) { return grey[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]; }
  std::uint8_t At(int x, int y) const {
    return grey[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  }
};

// The grey of an 8-bit colour: 0.299 R + 0.587 G + 0.114 B rounded.
constexpr std::uint8_t Luminance(int r, int g, int b) {
  return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// A picture of `width` x `height` dots, all `grey`.
GreyPicture BlankPicture(int width, int height, std::uint8_t grey);

// Any PNG (colour or grey, alpha composited on black) as Luminance. Throws
// FileError when unreadable.
GreyPicture ReadPictureAsGrey(const std::string& path);

// The bytes of an 8-bit grey PNG of `picture`; throws FileError naming
// `path` when it cannot be encoded.
std::vector<std::uint8_t> GreyPngBytes(const std::string& path, const GreyPicture& picture);

// Writes an 8-bit grey PNG beside `path` and renames it into place. Throws
// FileError.
void WriteGreyPng(const std::string& path, const GreyPicture& picture);

// `picture` scaled by one factor to the largest size that fits in
// `boxWidth` x `boxHeight`, centred in a box of `background`.
GreyPicture FitIntoBox(const GreyPicture& picture, int boxWidth, int boxHeight, std::uint8_t background);

}  // namespace quavel
