// The real interface through the kernel's parallel-port calls; see ppdev_port.h.
#include "platform/device/ppdev_port.h"

#include "platform/interface_registers.h"

namespace quavel {

PpdevPort::PpdevPort(std::unique_ptr<ParportKernel> kernel) : kernel_(std::move(kernel)) {}

void PpdevPort::BusyWaitUntil(std::int64_t ns) {
  while (kernel_->NowNs() < ns) {
  }
}

PortValue PpdevPort::Read(int offset) {
  switch (offset) {
    case iface::kDataOffset: return kernel_->ReadData();
    case iface::kStatusOffset: {
      // Spacing runs from the end of one status read to the start of the next; the first read has
      // no predecessor and goes straight through.
      if (anyStatusRead_) BusyWaitUntil(lastStatusReadNs_ + kStatusReadSpacingNs);
      const PortValue value = kernel_->ReadStatus();
      lastStatusReadNs_ = kernel_->NowNs();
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
  // A wanted bit outside the mask can never match: want 0x80 with mask 0x40 leaves 0x80 here, so
  // the call returns at once instead of polling until the clock stalls.
  if ((want & ~mask) != 0) return std::nullopt;
  if (offset != iface::kStatusOffset) {
    // Data and control read back what was written: they cannot change by themselves.
    const PortValue value = Read(offset);
    return (value & mask) == want ? std::optional<PortValue>(value) : std::nullopt;
  }
  std::int64_t lastEdgeNs = kernel_->NowNs();
  std::int64_t lastPumpNs = lastEdgeNs;
  std::optional<bool> lastClock;
  for (;;) {
    if (stopRequested_) return std::nullopt;
    // Reads the kernel directly, so polling neither waits for the spacing in Read() nor updates
    // lastStatusReadNs_.
    const PortValue value = kernel_->ReadStatus();
    if ((value & mask) == want) return value;
    const std::int64_t now = kernel_->NowNs();
    const bool clock = (value & iface::kStatusClock) != 0;
    // Each change of the clock bit restarts the stall timer. The first sample has nothing to
    // compare with, so until an edge is seen the time counts from entry.
    if (lastClock && *lastClock != clock) lastEdgeNs = now;
    lastClock = clock;
    if (now - lastEdgeNs >= kRealClockStallNs) return std::nullopt;
    // Runs only after the match and stall tests have both failed, and at most once per interval,
    // counted from entry at first.
    if (pump_ && now - lastPumpNs >= kRealPumpIntervalNs) {
      lastPumpNs = now;
      pump_();
    }
  }
}

void PpdevPort::Settle() { BusyWaitUntil(kernel_->NowNs() + kRealSettleNs); }

std::variant<std::unique_ptr<PpdevPort>, std::string> OpenPpdevPort(const std::string& path,
                                                                   std::unique_ptr<ParportKernel> kernel) {
  // The port is built only around a kernel that has opened and claimed the path; on an error the
  // kernel is destroyed on return.
  if (auto error = kernel->OpenAndClaim(path)) return "QUAVEL_PORT: " + *error;
  return std::make_unique<PpdevPort>(std::move(kernel));
}

}  // namespace quavel
