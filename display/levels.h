// The SSTV level adjustment: the grey levels' bar chart, a black and a white
// point, and the picture mapped between them.
#pragma once

#include "console/program.h"

namespace quavel {

Screen AdjustLevels(Program& p);

}  // namespace quavel
