// The window's picture geometry and scaling; see window_frame.h.
#include "platform/frontend/window_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quavel {

// Works in whole 640x480 steps once the frame allowance is taken off the height. 1366x768 leaves
// 720 rows, so the scale is min(2, 2, 1) = 1 and the window 640x480. The x and y of the result
// stay 0; only its size carries meaning.
PixelRect WindowSizeFor(int usableWidth, int usableHeight) {
  if (usableWidth <= 0 || usableHeight <= 0)
    return {0, 0, kVgaWidth * kLargestWindowScale, kVgaHeight * kLargestWindowScale};
  const int height = usableHeight - kWindowFrameAllowance;
  const int scale = std::min({kLargestWindowScale, usableWidth / kVgaWidth, height / kVgaHeight});
  if (scale >= 1) return {0, 0, kVgaWidth * scale, kVgaHeight * scale};
  // Smaller than the VGA screen itself: the largest 4:3 that fits.
  const int byHeight = std::max(height, 3) / 3;
  const int third = std::min(usableWidth / 4, byHeight);
  return {0, 0, 4 * std::max(third, 1), 3 * std::max(third, 1)};
}

PixelRect PictureRect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // The widest 4:3 rectangle inside the window.
  int w = width, h = width * 3 / 4;
  // A window of 1000x600 would need 750 rows at full width, so height decides instead: 800x600
  // with x = 100.
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

std::optional<RowSpan> ChangedRows(const RgbImage& before, const RgbImage& after) {
  if (before.width != after.width || before.height != after.height || before.rgb.size() != after.rgb.size())
    return RowSpan{0, after.height - 1};
  const std::size_t rowBytes = static_cast<std::size_t>(after.width) * 3;
  auto differs = [&](int row) {
    const std::size_t at = static_cast<std::size_t>(row) * rowBytes;
    return std::memcmp(before.rgb.data() + at, after.rgb.data() + at, rowBytes) != 0;
  };
  // Scanning inward from both ends gives one span, which also takes in unchanged rows between:
  // changes in rows 10 and 400 give {10, 400}.
  int first = 0;
  while (first < after.height && !differs(first)) ++first;
  if (first == after.height) return std::nullopt;
  int last = after.height - 1;
  while (last > first && !differs(last)) --last;
  return RowSpan{first, last};
}

// The screen row (or column) that window row (or column) `at` of a picture
// `size` long shows, of a screen `screenSize` long.
static int SourceOf(int at, int size, int screenSize) {
  // Multiplying first in 64 bits keeps precision without overflow; for `at` below `size` the
  // result stays below `screenSize`.
  return static_cast<int>(static_cast<std::int64_t>(at) * screenSize / size);
}

RowSpan WindowRowsOf(RowSpan rows, int screenHeight, const PixelRect& picture) {
  // The first window row showing rows.first, and the last showing rows.last.
  auto firstShowing = [&](int screenRow) {
    // Rounding up makes this the inverse of SourceOf, which rounds down, so ChangedRows' span maps
    // to the rows ScaleRows will fill from it. At 960 rows for 480, screen row 10 gives window
    // rows 20 to 21.
    return static_cast<int>((static_cast<std::int64_t>(screenRow) * picture.height + screenHeight - 1) / screenHeight);
  };
  const int first = firstShowing(rows.first);
  const int last = std::min(firstShowing(rows.last + 1), picture.height) - 1;
  // A shrunken picture can skip a screen row: at 351 rows for 480, row 3 gives first 3 and last 2,
  // and the maximum keeps the span from turning backwards.
  return {picture.y + first, picture.y + std::max(first, last)};
}

void ScaleRows(const RgbImage& screen, const PixelRect& picture, RowSpan windowRows, std::uint32_t* pixels, int pitch,
               const PixelMap& map) {
  // Also keeps SourceOf from dividing by zero.
  if (picture.width <= 0 || picture.height <= 0 || screen.width <= 0 || screen.height <= 0) return;
  std::vector<std::uint32_t> mapped(static_cast<std::size_t>(screen.width));
  std::vector<int> column(static_cast<std::size_t>(picture.width));
  for (int x = 0; x < picture.width; ++x)
    column[static_cast<std::size_t>(x)] = SourceOf(x, picture.width, screen.width);
  // Remembers which screen row `mapped` holds, so an enlarged picture calls `map` once per dot,
  // not again for each repeated window row.
  int mappedRow = -1;
  for (int y = std::max(windowRows.first, picture.y); y <= std::min(windowRows.last, picture.y + picture.height - 1);
       ++y) {
    const int source = SourceOf(y - picture.y, picture.height, screen.height);
    if (source != mappedRow) {
      const std::uint8_t* rgb = screen.rgb.data() + static_cast<std::size_t>(source) * screen.width * 3;
      for (int x = 0; x < screen.width; ++x)
        mapped[static_cast<std::size_t>(x)] = map(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
      mappedRow = source;
    }
    // `pitch` counts bytes and may exceed the visible width, so the row step is made on a byte
    // pointer and only `picture.x` is added in pixels.
    auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch) +
                picture.x;
    for (int x = 0; x < picture.width; ++x)
      out[x] = mapped[static_cast<std::size_t>(column[static_cast<std::size_t>(x)])];
  }
}

}  // namespace quavel
