// The real-time engine: one entry, RunEngine, that runs the action selected by
// the parameter block (param_block.h).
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
