// The page of up to four SSTV pictures, printed with the fax print's
// printing stage.
#pragma once

#include "console/program.h"

namespace quavel {

// Draws columns 45..310 of all 200 rows of the SSTV picture held in bank
// 6000h into the 266x200 slot whose top left dot is (x0, y0), grey v as page
// colour floor(v/4 + 1/2) held to 15.
void PlaceSstvPicture(Program& p, int x0, int y0);

// Key "P" of the SSTV menu: up to four pictures asked for, laid out and
// printed.
Screen BatchPrintPage(Program& p);

}  // namespace quavel
