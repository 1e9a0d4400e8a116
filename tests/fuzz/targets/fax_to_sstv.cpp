// Fuzz target fax_to_sstv: see tests/fuzz/fuzz_entries.h.
#include "tests/fuzz/targets/fuzz_target.h"

QUAVEL_FUZZ_TARGET(FaxToSstvEntry)
