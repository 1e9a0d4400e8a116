// The parameter block's three bytes; see param_block.h.
#include "engine/param_block.h"

namespace quavel {

void WriteParamBlock(Banks& banks, std::uint8_t engineMode, PortAddress portBase) {
  BankBytes& param = banks[kParamBank];
  param[0] = engineMode;
  param[1] = static_cast<std::uint8_t>(portBase & 0xFF);
  param[2] = static_cast<std::uint8_t>(portBase >> 8);
}

}  // namespace quavel
