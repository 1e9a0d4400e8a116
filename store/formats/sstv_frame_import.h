// A grey picture placed in the SSTV frame as `quavel-pic import --sstv`
// places it: scaled to fit the frame's 200 rows and the columns given
// (keeping its aspect, centred), on black, each grey as the nearest SSTV
// level 0..60. The monitor places a colour picture's luminance the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/banks.h"
#include "store/formats/grey_picture.h"

namespace quavel {

// Columns of the SSTV frame, first and last included.
struct ColumnRange {
  int first = 0, last = 0;
};
// The columns both SSTV transmitters send: the 36-second mode 64..319, the
// 8-second one 57..295.
inline constexpr ColumnRange kSstvSentByBoth{64, 295};

// The SSTV level 0..60 whose palette grey is nearest to `grey`.
std::uint8_t NearestSstvLevel(std::uint8_t grey);

// Writes `picture` into the frame bank of `banks` (the rest of the frame
// black): within `columns` (default kSstvSentByBoth) of rows 0..199; a
// picture of exactly 320x200 with no columns given fills the whole frame
// unscaled.
void PlaceInSstvFrame(const GreyPicture& picture, Banks& banks, std::optional<ColumnRange> columns = std::nullopt);

}  // namespace quavel
