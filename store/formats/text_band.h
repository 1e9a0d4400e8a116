// Lines of text on a dark band at the foot of a picture, in the program's
// VGA font: the 8x16 glyphs (8x8 on pictures under 200 rows), each dot
// drawn as a square of width / 320 dots (at least 1), each line centred and
// cut at the picture's edges. A character the font lacks shows as "?".
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

namespace quavel {

// The band's height in rows for `lines` lines on `picture` (0 for none).
int TextBandRows(const RgbImage& picture, std::size_t lines);

void DrawTextBand(RgbImage& picture, const std::vector<std::string>& lines);

}  // namespace quavel
