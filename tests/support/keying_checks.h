// What every way out of a keyed transmission must do, for the keying tests
// of the programs that send.
#pragma once

#include "tests/support/background_run.h"
#include "tests/support/rigctld_server.h"

namespace quavel::test {

// Sends `sig` to `program` half a second after `rig` reads keyed; expects
// the rig unkeyed within a second and the program ended by the signal
// within three.
void ExpectSignalEndsKeyedRun(Background& program, const RigctldServer& rig, int sig);

}  // namespace quavel::test
