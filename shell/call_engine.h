// CallEngine: the one sequence through which the shell runs an engine action
// and takes control back.
#pragma once

#include "console/program.h"

namespace quavel {

Screen CallEngine(Program& p);

}  // namespace quavel
