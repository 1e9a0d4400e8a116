// The fax picture pair's load and save screens (name".a", name".b").
#pragma once

#include "console/program.h"

namespace quavel {

Screen FaxLoad(Program& p);
Screen FaxSave(Program& p);

}  // namespace quavel
