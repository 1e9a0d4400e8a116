// The engine's entry: reads the parameter block, sets the record afresh,
// idles the control register and dispatches by the mode table.
#include "engine/engine.h"
#include "engine/mode_table.h"
#include "engine/primitives.h"

namespace quavel {

void RunEngine(Engine& e) {
  EngineState& s = e.state;
  const BankBytes& param = e.pc.banks[kParamBank];
  const auto port = static_cast<std::uint16_t>(param[1] | (param[2] << 8));
  s = EngineState{};
  s.mode = param[0];
  s.dataPort = port;
  s.statusPort = static_cast<std::uint16_t>(port + 1);
  s.controlPort = static_cast<std::uint16_t>(port + 2);
  s.bankSegment = kFaxBankLow;
  s.bankOffset = 0;
  if (port != 0) e.pc.ports.Out(s.controlPort, kControlIdle);
  if (const auto found = FindEngineMode(s.mode)) found->action->routine(e);
}

}  // namespace quavel
