// The calibration-tone screen: sync, black or white from the interface's tone
// generator until "Q".
#pragma once

#include "console/program.h"

namespace quavel {

Screen CalibrationToneScreen(Program& p);

}  // namespace quavel
