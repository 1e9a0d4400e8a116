// The real interface through the kernel's parallel-port calls; see ppdev_port.h.
#include "platform/radio/ppdev_port.h"

#include "platform/interface_registers.h"

namespace quavel {

PpdevPort::PpdevPort(std::unique_ptr<ParportKernel> kernel) : kernel_(std::move(kernel)) {}

// Spins without running the pump or looking at stopRequested_, so it suits only waits of
// microseconds. A time already past returns after one look at the clock.
void PpdevPort::BusyWaitUntil(WallTime until) {
  while (kernel_->Now() < until) {}
}

PortValue PpdevPort::Read(int offset) {
  switch (offset) {
    case iface::kDataOffset: return kernel_->ReadData();
    case iface::kStatusOffset: {
      // The spacing counts from the end of the previous read, and the first read has nothing to
      // wait for.
      if (anyStatusRead_) BusyWaitUntil(lastStatusRead_ + kStatusReadSpacing);
      const PortValue value = kernel_->ReadStatus();
      lastStatusRead_ = kernel_->Now();
      anyStatusRead_ = true;
      return value;
    }
    case iface::kControlOffset: return kernel_->ReadControl();
    default: return 0xFF;
  }
}

void PpdevPort::Write(int offset, PortValue value) {
  if (offset == iface::kDataOffset) kernel_->WriteData(value);
  else if (offset == iface::kControlOffset) kernel_->WriteControl(value);
}

std::optional<PortValue> PpdevPort::PollUntil(int offset, PortValue mask, PortValue want) {
  // A wanted bit outside the mask can never match: mask 08h with want 18h would otherwise keep the
  // loop below reading for as long as the clock runs.
  if ((want & ~mask) != 0) return std::nullopt;
  if (offset != iface::kStatusOffset) {
    // Data and control read back what was written: they cannot change by themselves.
    const PortValue value = Read(offset);
    return (value & mask) == want ? std::optional<PortValue>(value) : std::nullopt;
  }
  // Counting from entry lets a clock that never moves end the wait after kRealClockStall.
  WallTime lastEdge = kernel_->Now();
  WallTime lastPump = lastEdge;
  std::optional<bool> lastClock;
  for (;;) {
    if (stopRequested_) return std::nullopt;
    // Goes to the kernel directly, since Read would space the reads apart and could miss a
    // short-lived value.
    const PortValue value = kernel_->ReadStatus();
    if ((value & mask) == want) return value;
    const WallTime now = kernel_->Now();
    const bool clock = (value & iface::kStatusClock) != 0;
    // The first sample has no predecessor, so it cannot count as an edge.
    if (lastClock && *lastClock != clock) lastEdge = now;
    lastClock = clock;
    if (now - lastEdge >= kRealClockStall) return std::nullopt;
    if (pump_ && now - lastPump >= kRealPumpInterval) {
      lastPump = now;
      // A stop requested during the pump is seen at the top of the next round, before another
      // read.
      pump_();
    }
  }
}

void PpdevPort::Settle() { BusyWaitUntil(kernel_->Now() + kRealSettle); }

StartResult<std::unique_ptr<PpdevPort>> OpenPpdevPort(const std::string& path, std::unique_ptr<ParportKernel> kernel) {
  if (auto error = kernel->OpenAndClaim(path)) return Refusal{"QUAVEL_PORT: " + *error};
  return std::make_unique<PpdevPort>(std::move(kernel));
}

}  // namespace quavel
