// Everything the program keeps for the whole run: the platform it runs on,
// the shell's record, the engine's record and the recovery point.
#pragma once

#include <optional>

#include "console/screens.h"
#include "console/shell_state.h"
#include "engine/engine.h"
#include "platform/platform.h"

namespace quavel {

struct Program {
  explicit Program(Platform& platform) : pc(platform), engine{EngineState{}, platform} {}
  Platform& pc;
  ShellState shell;
  Engine engine;
  // The menu a file error continues at: not armed, FaxMenu or SstvMenu.
  std::optional<Screen> recoveryPoint;
  // The screen the current operation was chosen from, for a file error
  // before any load armed the recovery point.
  Screen errorFallback = Screen::MainMenu;
};

}  // namespace quavel
