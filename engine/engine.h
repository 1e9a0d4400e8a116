// The real-time engine: one entry, RunEngine, that runs the action selected by
// the parameter block (bank 5000h: mode, then the port base low byte first).
#pragma once

#include "engine/engine_state.h"
#include "platform/platform.h"

namespace quavel {

struct Engine {
  EngineState state;
  Platform& pc;
};

void RunEngine(Engine& engine);

}  // namespace quavel
