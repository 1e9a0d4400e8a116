// The kernel's parallel-port interface (Linux ppdev) behind one small
// interface, so the port mapping above it can be tested over a fake. The
// register values are the port's own, as an IN or OUT at the port's address
// would see them:
//
//   call          ppdev ioctl   register
//   ReadData      PPRDATA       base + 0
//   WriteData     PPWDATA       base + 0
//   ReadStatus    PPRSTATUS     base + 1 (bit 7 as the register shows it)
//   ReadControl   PPRCONTROL    base + 2 (bits 3..0)
//   WriteControl  PPWCONTROL    base + 2 (bits 3..0)
//
// The port is claimed (PPCLAIM) when opened and released (PPRELEASE) and
// closed when the object goes. Now is the host's steady clock, which the
// port's timing rules (settle, probe spacing, stall) count in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/wall_clock.h"

namespace quavel {

class ParportKernel {
 public:
  virtual ~ParportKernel() = default;
  // Opens and claims the node; nullopt on success, else one line saying why not.
  virtual std::optional<std::string> OpenAndClaim(const std::string& path) = 0;
  virtual std::uint8_t ReadData() = 0;
  virtual void WriteData(std::uint8_t value) = 0;
  virtual std::uint8_t ReadStatus() = 0;
  virtual std::uint8_t ReadControl() = 0;
  virtual void WriteControl(std::uint8_t value) = 0;
  virtual WallTime Now() = 0;
};

// The real one, over /dev/parportN.
std::unique_ptr<ParportKernel> MakeLinuxParportKernel();

}  // namespace quavel
