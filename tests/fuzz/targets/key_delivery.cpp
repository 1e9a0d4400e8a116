// Fuzz target key_delivery: see tests/fuzz/fuzz_entries.h.
#include "tests/fuzz/targets/fuzz_target.h"

QUAVEL_FUZZ_TARGET(KeyDeliveryEntry)
