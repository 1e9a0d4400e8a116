// The fax and SSTV picture screens and the four-picture page screen.
#pragma once

#include "console/program.h"

namespace quavel {

// Mode 12h, 16 greys, the picture outline and the command column.
void DrawFaxDisplayFrame(Program& p);
// Mode 13h, the 64-grey palette and the key legend; cursor left at row 10.
void DrawSstvDisplayFrame(Program& p);
// Mode 12h, the fax greys, the white page area.
void DrawPageFrame(Program& p);

}  // namespace quavel
