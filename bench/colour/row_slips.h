// Rows slipped, as the reception benchmark counts them, on the luminance of
// a colour picture: a row's best whole-column move against the source
// (within -6 .. +30 columns); a readable row (correlation at least 0.5 at
// that move) slipped when its move lies 3 or more columns from the picture's
// usual one and explains at least half of what that move changes.
#pragma once

#include "colour/colour_picture.h"

namespace quavel::bench {

struct RowSlips {
  int readable = 0, unread = 0, slipped = 0;
  int early = 0;  // of the slipped: content right of its place (the row started early, or came late by a later path)
  double Percent() const { return readable ? 100.0 * slipped / readable : 0; }
};

// The median of the rows' best moves (on a clean reception).
int UsualMove(const colour::ColourPicture& got, const colour::ColourPicture& want);
RowSlips CountRowSlips(const colour::ColourPicture& got, const colour::ColourPicture& want, int usualMove);

}  // namespace quavel::bench
