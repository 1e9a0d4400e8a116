// The engine's parameter block, bank 5000h bytes 0..2: the EngineMode byte
// RunEngine runs, then the interface's port base, low byte first. Whoever
// calls the engine writes it here and nowhere else.
#pragma once

#include <cstdint>

#include "platform/banks.h"
#include "platform/ports.h"

namespace quavel {

void WriteParamBlock(Banks& banks, std::uint8_t engineMode, PortAddress portBase);

}  // namespace quavel
