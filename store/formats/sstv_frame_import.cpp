/*
 * Turns a grey picture into SSTV levels and lays it into the frame bank. PlaceInSstvFrame picks
 * the columns, has FitIntoBox scale and centre the picture in them, and clears the frame before
 * writing the dots through a level table made with NearestSstvLevel.
 */
#include "store/formats/sstv_frame_import.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/display.h"

namespace quavel {

namespace {

constexpr int kSstvWidth = 320, kSstvHeight = 200;
constexpr int kSstvTopLevel = 60;

}  // namespace

std::uint8_t NearestSstvLevel(std::uint8_t grey) {
  int best = 0;
  for (int level = 1; level <= kSstvTopLevel; ++level) {
    // The strict comparison gives a tie to the darker level. Greys brighter than the top level's
    // end at 60.
    if (std::abs(EightBit(level) - grey) < std::abs(EightBit(best) - grey)) best = level;
  }
  return static_cast<std::uint8_t>(best);
}

void PlaceInSstvFrame(const GreyPicture& picture, Banks& banks, std::optional<ColumnRange> columns) {
  std::array<std::uint8_t, 256> level{};
  for (int g = 0; g < 256; ++g) level[static_cast<std::size_t>(g)] = NearestSstvLevel(static_cast<std::uint8_t>(g));
  // Only a 320x200 picture without a given range fills all columns, and it keeps its dots
  // unscaled.
  const bool wholeFrame = !columns && picture.width == kSstvWidth && picture.height == kSstvHeight;
  const ColumnRange range = wholeFrame ? ColumnRange{0, kSstvWidth - 1} : columns.value_or(kSstvSentByBoth);
  const int left = range.first;
  // The last column is inclusive, hence the + 1.
  const GreyPicture fitted = FitIntoBox(picture, range.last - range.first + 1, kSstvHeight, 0);
  BankBytes& frame = banks[kFrameBank];
  // Clears 64,000 bytes, so columns outside the range end up black; the rest of the bank is left
  // alone.
  std::fill(frame.begin(), frame.begin() + kSstvWidth * kSstvHeight, std::uint8_t{0});
  for (int y = 0; y < kSstvHeight; ++y)
    for (int x = 0; x < fitted.width; ++x)
      frame[static_cast<std::size_t>(kSstvWidth * y + left + x)] = level[fitted.At(x, y)];
}

}  // namespace quavel
