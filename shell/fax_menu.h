// The fax family: its entry, the fax menu and the fax picture screen's
// command loop.
#pragma once

#include "console/program.h"

namespace quavel {

// Builds the fax grey map and continues at the fax menu.
Screen FaxFamilyEntry(Program& p);
Screen FaxMenu(Program& p);
Screen FaxCommandLoop(Program& p);

}  // namespace quavel
