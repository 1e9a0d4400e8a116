// The SSTV picture's load and save screens (name".stv"), and its working copy.
#pragma once

#include "console/program.h"

namespace quavel {

// The picture lives in the mode-13h display memory and is lost at every mode
// change; this file carries it across: written when the picture screen is
// left, read back by Recall, after the transmit options and the level chart.
inline constexpr const char* kSstvWorkingCopy = "temp.stv";

Screen SstvLoad(Program& p);
Screen SstvSave(Program& p);

}  // namespace quavel
