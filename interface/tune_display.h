// The tune meter: the converter value as a bar on a vertical scale.
#pragma once

#include "console/program.h"

namespace quavel {

Screen TuneDisplay(Program& p);

}  // namespace quavel
