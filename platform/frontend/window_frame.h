// How the window shows the VGA screen, without SDL: the window's size for a
// display, the 4:3 picture inside a window of any size, which rows of the
// screen changed between two frames, and the scaling of rows into the
// window's pixels (nearest dot, so the text stays crisp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/display.h"

namespace quavel {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The VGA screen's 640x480 dots, the 4:3 of its monitor.
inline constexpr int kVgaWidth = 640;
inline constexpr int kVgaHeight = 480;
// The largest scale the window opens at (1280x960).
inline constexpr int kLargestWindowScale = 2;
// Room left below the usable area's height for the window's own frame.
inline constexpr int kWindowFrameAllowance = 48;

// The window's size for a display whose usable area (panels left out) is
// `usableWidth` x `usableHeight`: the largest whole multiple of 640x480 up
// to kLargestWindowScale that fits; where not even 640x480 fits, the largest
// 4:3 size that does. Unknown areas (0 or less) give the largest scale.
PixelRect WindowSizeFor(int usableWidth, int usableHeight);

// The 4:3 picture centred in a window of `width` x `height` (black bars
// beside or above it).
PixelRect PictureRect(int width, int height);

// Rows [first, last] in which `after` differs from `before`; every row when
// their sizes differ; nullopt when they are the same.
struct RowSpan {
  int first = 0, last = 0;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
std::optional<RowSpan> ChangedRows(const RgbImage& before, const RgbImage& after);

// The window rows inside `picture` that show screen rows [rows.first,
// rows.last] of a screen `screenHeight` rows high.
RowSpan WindowRowsOf(RowSpan rows, int screenHeight, const PixelRect& picture);

// Writes window rows `windowRows` of the picture: each window pixel takes the
// screen dot it covers. `pixels` is the window's 32-bit pixels, `pitch`
// bytes a row; `map` turns red, green, blue into a window pixel.
using PixelMap = std::function<std::uint32_t(std::uint8_t, std::uint8_t, std::uint8_t)>;
void ScaleRows(const RgbImage& screen, const PixelRect& picture, RowSpan windowRows, std::uint32_t* pixels, int pitch,
               const PixelMap& map);

}  // namespace quavel
