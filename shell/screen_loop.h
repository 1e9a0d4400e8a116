// The loop that runs the screens by name, the one place that knows them all.
#pragma once

#include "console/program.h"
#include "console/screens.h"

namespace quavel {

// Runs screens from `first` until one returns Screen::Exit. File errors are
// caught here and continue at the recovery point.
void RunScreens(Program& program, Screen first);

// One screen, by name.
Screen RunScreen(Program& program, Screen screen);

}  // namespace quavel
