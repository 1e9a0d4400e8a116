// The SSTV family: its entry, the SSTV menu, Recall, the picture screen's
// command loop and the transmit options.
#pragma once

#include "console/program.h"

namespace quavel {

// Builds the SSTV grey map and continues at the SSTV menu.
Screen SstvFamilyEntry(Program& p);
Screen SstvMenu(Program& p);
Screen SstvCommandLoop(Program& p);
Screen SstvRecall(Program& p);
Screen TransmitOptions(Program& p);

}  // namespace quavel
