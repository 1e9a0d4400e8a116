// How far a received picture leans: each row is matched against the row above
// it at shifts of -2..2 dots, and a straight line is fitted through the
// summed shifts; the fitted drift over the picture's height, in dots
// (positive: leaning right going down). A picture received with the wrong
// clock leans; one with the right clock stands straight.
#pragma once

#include "platform/banks.h"

namespace quavel::monitor {

// The SSTV frame's picture (columns 37..319, rows 0..199), or the fax
// plane's (512 x 480).
double SlantOverHeight(const Banks& banks, bool fax);

}  // namespace quavel::monitor
