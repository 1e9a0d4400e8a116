// The main menu, the program's top level.
#pragma once

#include "console/program.h"

namespace quavel {

Screen MainMenu(Program& p);

}  // namespace quavel
