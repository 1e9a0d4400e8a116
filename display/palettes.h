// The two grey palettes: 16 fax greys (register i = grey 4i) and 64 SSTV
// greys (register i = grey i).
#pragma once

#include "platform/display.h"

namespace quavel {

void SetFaxGreyPalette(Display& display);
void SetSstvGreyPalette(Display& display);

}  // namespace quavel
