// Temporary entry until the front ends are built.
#include "platform/frontend/run.h"

namespace quavel {

int RunQuavel(int, char**) { return 0; }

}  // namespace quavel
