// The real interface on a parallel port reached through the kernel
// (ParportKernel): a PortDevice answering at the base address the probe
// finds it at, its three registers passed straight through, with the timing
// rules a real port needs:
//
//   - Settle: a busy wait of kRealSettle after a control change;
//   - status reads (other than PollUntil's) at least kStatusReadSpacing
//     apart, so each half of the probe's 500 reads spans at least 2 ms of
//     wall time, longer than a period of the interface clock;
//   - PollUntil reads until the value comes, gives up (nullopt) when status
//     bit 3 has not changed for kRealClockStall (no clock: unplugged or
//     switched off) or a stop was requested, and runs the pump every
//     kRealPumpInterval so the window stays responsive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/ports.h"
#include "platform/radio/parport_kernel.h"
#include "platform/start_result.h"

namespace quavel {

inline constexpr WallDuration kRealSettle = std::chrono::microseconds(10);
inline constexpr WallDuration kStatusReadSpacing = std::chrono::nanoseconds(4'100);
inline constexpr WallDuration kRealClockStall = std::chrono::seconds(1);
inline constexpr WallDuration kRealPumpInterval = std::chrono::milliseconds(10);

class PpdevPort : public PortDevice {
 public:
  // `kernel` has opened and claimed the port.
  explicit PpdevPort(std::unique_ptr<ParportKernel> kernel);

  PortValue Read(int offset) override;
  void Write(int offset, PortValue value) override;
  std::optional<PortValue> PollUntil(int offset, PortValue mask, PortValue want) override;
  void Settle() override;

  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // Every wait gives up from now on (the window was closed).
  void RequestStop() { stopRequested_ = true; }

 private:
  void BusyWaitUntil(WallTime until);

  std::unique_ptr<ParportKernel> kernel_;
  std::function<void()> pump_;
  bool stopRequested_ = false;
  WallTime lastStatusRead_{};
  bool anyStatusRead_ = false;
};

// Opens and claims the node at `path` through `kernel`: the port, or one line
// naming the node and the reason.
StartResult<std::unique_ptr<PpdevPort>> OpenPpdevPort(const std::string& path, std::unique_ptr<ParportKernel> kernel);

}  // namespace quavel
