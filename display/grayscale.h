// The grey-scale test display: the sixteen fax greys as bars.
#pragma once

#include "console/program.h"

namespace quavel {

Screen GrayscaleDisplay(Program& p);

}  // namespace quavel
