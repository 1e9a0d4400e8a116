/*
 * Routes each port access to the attached device whose three-address window holds the address,
 * handing the device an offset instead of the address. In, Out, PollUntil and Settle all look the
 * device up through Find, so they agree on who answers.
 */
#include "platform/ports.h"

namespace quavel {

// This default never gives up: a `want` with a bit outside `mask` would loop forever.
std::optional<PortValue> PortDevice::PollUntil(int offset, PortValue mask, PortValue want) {
  for (;;) {
    const PortValue value = Read(offset);
    if ((value & mask) == want) return value;
  }
}

void Ports::Attach(PortAddress base, PortDevice& device) { map_.push_back({base, &device}); }

void Ports::DetachAll() { map_.clear(); }

// Where windows overlap, the device attached first wins. `offset` is set only on a match.
PortDevice* Ports::Find(PortAddress address, int& offset) const {
  for (const Mapping& m : map_) {
    if (address >= m.base && address < m.base + 3) {
      offset = address - m.base;
      return m.device;
    }
  }
  return nullptr;
}

PortValue Ports::In(PortAddress address) {
  int offset = 0;
  PortDevice* device = Find(address, offset);
  return device ? device->Read(offset) : PortValue{0xFF};
}

void Ports::Out(PortAddress address, PortValue value) {
  int offset = 0;
  if (PortDevice* device = Find(address, offset)) device->Write(offset, value);
}

std::optional<PortValue> Ports::PollUntil(PortAddress address, PortValue mask, PortValue want) {
  int offset = 0;
  PortDevice* device = Find(address, offset);
  if (!device) {
    if ((0xFF & mask) == want) return PortValue{0xFF};
    return std::nullopt;
  }
  return device->PollUntil(offset, mask, want);
}

void Ports::Settle(PortAddress address) {
  int offset = 0;
  if (PortDevice* device = Find(address, offset)) device->Settle();
}

}  // namespace quavel
