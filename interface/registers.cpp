// The shell's direct uses of the interface registers: preparing the tone
// generator, setting a tone, and one unclocked converter reading.
#include "interface/registers.h"

#include "platform/interface_registers.h"

namespace quavel {

namespace {

using namespace iface;

constexpr int kPreparePulses = 8;

PortAddress At(std::uint16_t base, int offset) { return static_cast<PortAddress>(base + offset); }

}  // namespace

// Leaves the data register at 0 and the control register idle, so the caller sets its tone with
// WriteTone afterwards, as the calibration screen does.
void PrepareToneGenerator(Ports& ports, std::uint16_t base) {
  ports.Out(At(base, kDataOffset), kNoTone);
  ports.Out(At(base, kDataOffset), 0);
  for (int i = 0; i < kPreparePulses; ++i) {
    ports.Out(At(base, kControlOffset), kControlPrepareByte);
    ports.Out(At(base, kControlOffset), kControlIdleByte);
  }
}

void WriteTone(Ports& ports, std::uint16_t base, std::uint8_t code) { ports.Out(At(base, kDataOffset), code); }

std::uint8_t ReadConverterDirect(Ports& ports, std::uint16_t base) {
  ports.Out(At(base, kControlOffset), kControlStrobeByte);
  ports.Out(At(base, kControlOffset), kControlIdleByte);
  // This read must come before the control write below, which selects the other nibble.
  const PortValue first = ports.In(At(base, kStatusOffset));
  ports.Out(At(base, kControlOffset), kControlHighNibbleByte);
  const PortValue second = ports.In(At(base, kStatusOffset));
  ports.Out(At(base, kControlOffset), kControlIdleByte);
  // Each read carries its nibble in bits 4 to 7; the mask drops the rest, the clock bit included.
  // With first 58h and second A8h the result is A0h + 5 = A5h.
  return static_cast<std::uint8_t>((second & 0xF0) + (first & 0xF0) / 16);
}

}  // namespace quavel
