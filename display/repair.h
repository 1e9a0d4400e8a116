// The SSTV picture repair: rows of the picture on the mode-13h screen are
// marked and moved left one dot at a time; the result may replace the file
// last used.
#pragma once

#include "console/program.h"

namespace quavel {

// Moves columns 38..319 of frame row `row` (0..199) one dot left onto
// 37..318; column 319 becomes black (level 0). Columns 0..36 stay.
void ShiftRowLeft(Program& p, int row);

// The repair screen, from marking the rows to the choice of file.
Screen RepairPicture(Program& p);

}  // namespace quavel
