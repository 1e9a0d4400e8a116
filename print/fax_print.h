// The dithered print of the 640x480 16-colour screen on a 300-dpi page
// printer: every screen dot of columns 40..639 becomes a 4x4 block of printer
// dots by an ordered-dither matrix, every fifth screen row is left out, and
// the page goes out as a raster stream through the printer stream.
#pragma once

#include "console/program.h"

namespace quavel {

// Moves the 512-column fax picture (screen columns 128..639) to columns
// 84..595, band by band of 120 rows, and makes every other dot colour 15.
void CenterFaxForPrint(Program& p);

// Prints the screen as it stands, sounds the bell and returns the menu of
// the current family (FaxMenu for "FAX", else SstvMenu). A failing printer
// throws FileError.
Screen PrintScreenDithered(Program& p);

// Key "P" of the fax picture screen: the centred fax picture, printed.
Screen FaxPrint(Program& p);

}  // namespace quavel
