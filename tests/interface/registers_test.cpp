// The shell's register sequences: tone-generator preparation, tone writes and
// the unclocked converter reading, checked access by access on a scripted port.
#include "interface/registers.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/probe_port.h"

namespace quavel {
namespace {

using test::PortAccess;
using test::ScriptedStatusPort;

// Build expected log entries. Offsets count from the base: 0 is the data register, 1 the status
// and 2 the control register. For a read, the value is what the device answered.
PortAccess W(int offset, PortValue value) { return {PortAccess::Kind::Write, offset, value}; }
PortAccess R(int offset, PortValue value) { return {PortAccess::Kind::Read, offset, value}; }

TEST(PrepareToneGenerator, WritesSilenceZeroThenEightPreparationPulses) {
  for (const PortAddress base : {PortAddress{0x03BC}, PortAddress{0x0378}, PortAddress{0x0278}}) {
    Ports ports;
    auto device = ScriptedStatusPort::Sequence({0x00});
    ports.Attach(base, device);
    PrepareToneGenerator(ports, base);
    // Two data writes and eight pairs of control writes make 18 accesses. Each pair takes bit 1
    // low (0Dh) and high again (0Fh).
    std::vector<PortAccess> expected{W(0, 0xFF), W(0, 0x00)};
    for (int i = 0; i < 8; ++i) {
      expected.push_back(W(2, 0x0D));
      expected.push_back(W(2, 0x0F));
    }
    // Comparing the whole log checks the order and also rules out any extra access.
    EXPECT_EQ(device.log, expected) << "base " << std::hex << base;
  }
}

TEST(PrepareToneGenerator, TouchesNoOtherPort) {
  Ports ports;
  auto chosen = ScriptedStatusPort::Sequence({0x00});
  auto other = ScriptedStatusPort::Sequence({0x00});
  ports.Attach(0x0378, chosen);
  ports.Attach(0x0278, other);
  PrepareToneGenerator(ports, 0x0378);
  // The tone follows the preparation, so its code must be the last entry in the chosen port's log.
  WriteTone(ports, 0x0378, 48);
  EXPECT_TRUE(other.log.empty());
  EXPECT_EQ(chosen.log.back(), W(0, 48));
}

TEST(WriteTone, WritesTheCodeToTheDataRegisterOnly) {
  // Includes 0 and 255, the ends of the byte range.
  for (const int code : {0, 29, 48, 64, 89, 149, 152, 255}) {
    Ports ports;
    auto device = ScriptedStatusPort::Sequence({0x00});
    ports.Attach(0x0378, device);
    WriteTone(ports, 0x0378, static_cast<std::uint8_t>(code));
    EXPECT_EQ(device.log, std::vector<PortAccess>{W(0, static_cast<PortValue>(code))});
  }
}

struct ConverterCase {
  PortValue firstRead, secondRead;
  int expected;
};

// The value is the high nibble of the second read plus the high nibble of the
// first read shifted down: expected = 16 * (second >> 4) + (first >> 4).
TEST(ReadConverterDirect, CombinesTheTwoNibbles) {
  // For 5Ah then 3Ch the high nibbles are 5 and 3, so the value is 16 * 3 + 5 = 53. The pair 0Fh,
  // 0Fh gives 0, as low nibbles play no part.
  const ConverterCase cases[] = {
      {0x00, 0x80, 128}, {0xF7, 0x8F, 143}, {0x00, 0x00, 0},  {0xF0, 0xF0, 255},
      {0x0F, 0x0F, 0},   {0x10, 0x00, 1},   {0x5A, 0x3C, 53}, {0xA8, 0x41, 74},
  };
  for (const ConverterCase& c : cases) {
    Ports ports;
    auto device = ScriptedStatusPort::Sequence({c.firstRead, c.secondRead});
    ports.Attach(0x0378, device);
    EXPECT_EQ(ReadConverterDirect(ports, 0x0378), c.expected)
        << std::hex << "first " << int{c.firstRead} << " second " << int{c.secondRead};
  }
}

TEST(ReadConverterDirect, StrobesSelectsAndRestoresInOrder) {
  Ports ports;
  // The two answers differ, so reads logged in the wrong order would not match.
  auto device = ScriptedStatusPort::Sequence({0x30, 0x90});
  ports.Attach(0x03BC, device);
  ReadConverterDirect(ports, 0x03BC);
  // Bit 0 is pulsed low before the first read, bit 2 goes low (0Bh) between the reads to select
  // the other nibble, and the last write puts 0Fh back.
  const std::vector<PortAccess> expected{W(2, 0x0E), W(2, 0x0F), R(1, 0x30), W(2, 0x0B), R(1, 0x90), W(2, 0x0F)};
  EXPECT_EQ(device.log, expected);
}

}  // namespace
}  // namespace quavel
