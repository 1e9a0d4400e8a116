// The fax picture screen: mode 12h, 16 greys, the command column.
#pragma once

#include "console/program.h"

namespace quavel {

void DrawFaxDisplayFrame(Program& p);

}  // namespace quavel
