// The SSTV picture's load and save screens (name".stv").
#pragma once

#include "console/program.h"

namespace quavel {

Screen SstvLoad(Program& p);
Screen SstvSave(Program& p);

}  // namespace quavel
