// The SSTV picture screen and the four-picture page screen.
#pragma once

#include "console/program.h"

namespace quavel {

// Mode 13h, the 64-grey palette and the key legend; cursor left at row 10.
void DrawSstvDisplayFrame(Program& p);
// Mode 12h, the fax greys, the white page area.
void DrawPageFrame(Program& p);

}  // namespace quavel
