// The shell's direct uses of the interface registers: preparing the tone
// generator, setting a tone, and one unclocked converter reading.
#include "interface/registers.h"

namespace quavel {

namespace {

constexpr int kDataOffset = 0;
constexpr int kStatusOffset = 1;
constexpr int kControlOffset = 2;

constexpr PortValue kNoTone = 0xFF;
constexpr PortValue kControlIdle = 0x0F;        // low nibble selected
constexpr PortValue kControlHighNibble = 0x0B;  // bit 2 cleared
constexpr PortValue kControlStrobe = 0x0E;      // bit 0 cleared
constexpr PortValue kControlPrepare = 0x0D;     // bit 1 cleared
constexpr int kPreparePulses = 8;

PortAddress At(std::uint16_t base, int offset) { return static_cast<PortAddress>(base + offset); }

}  // namespace

void PrepareToneGenerator(Ports& ports, std::uint16_t base) {
  ports.Out(At(base, kDataOffset), kNoTone);
  ports.Out(At(base, kDataOffset), 0);
  for (int i = 0; i < kPreparePulses; ++i) {
    ports.Out(At(base, kControlOffset), kControlPrepare);
    ports.Out(At(base, kControlOffset), kControlIdle);
  }
}

void WriteTone(Ports& ports, std::uint16_t base, std::uint8_t code) {
  ports.Out(At(base, kDataOffset), code);
}

std::uint8_t ReadConverterDirect(Ports& ports, std::uint16_t base) {
  ports.Out(At(base, kControlOffset), kControlStrobe);
  ports.Out(At(base, kControlOffset), kControlIdle);
  const PortValue first = ports.In(At(base, kStatusOffset));
  ports.Out(At(base, kControlOffset), kControlHighNibble);
  const PortValue second = ports.In(At(base, kStatusOffset));
  ports.Out(At(base, kControlOffset), kControlIdle);
  return static_cast<std::uint8_t>((second & 0xF0) + (first & 0xF0) / 16);
}

}  // namespace quavel
