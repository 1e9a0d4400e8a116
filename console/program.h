// Everything the program keeps for the whole run: the platform it runs on,
// the shell's record, the engine's record and the recovery point.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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
  // The SSTV picture while the working copy could not be written (empty when
  // the working copy holds it): mode changes clear the screen, this does not.
  std::vector<std::uint8_t> heldPicture;
};

}  // namespace quavel
