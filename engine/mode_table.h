// The engine's mode table: every EngineMode the engine acts on, the routine
// that runs it and the kind of action it is. Modes not in the table return at
// once (after control 0Fh).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/engine.h"
#include "engine/engine_mode.h"
#include "platform/services.h"

namespace quavel {

using EngineRoutine = void (*)(Engine&);

struct EngineModeRow {
  EngineMode mode;
  EngineRoutine routine;
  EngineActionKind kind;
  const char* action;
};

// The row of `engineMode`, or nullopt for a mode the engine ignores.
std::optional<EngineModeRow> FindEngineMode(std::uint8_t engineMode);

// 3, 20, 21 Transmission; 4 Redraw; every other mode Reception.
EngineActionKind ActionKindOf(std::uint8_t engineMode);

}  // namespace quavel
