// Fuzz target engine_receive: see tests/fuzz/fuzz_entries.h.
#include "tests/fuzz/targets/fuzz_target.h"

QUAVEL_FUZZ_TARGET(EngineReceiveEntry)
