/*
 * Plays a scripted status register and logs each access, so a test can check both what the code
 * under test concluded and the order in which it touched the port.
 */
#include "tests/support/probe_port.h"

#include <utility>

namespace quavel::test {

ScriptedStatusPort ScriptedStatusPort::Sequence(std::vector<PortValue> values) {
  return ScriptedStatusPort([values = std::move(values)](std::uint64_t n) {
    // back() needs at least one value, so an empty script answers FFh.
    if (values.empty()) return PortValue{0xFF};
    return n < values.size() ? values[n] : values.back();
  });
}

PortValue ScriptedStatusPort::Read(int offset) {
  // Only status reads advance the index; reads of other registers give FFh and leave the script
  // where it was.
  const PortValue value = offset == 1 ? status_(statusReads_++) : PortValue{0xFF};
  log.push_back({PortAccess::Kind::Read, offset, value});
  return value;
}

void ScriptedStatusPort::Write(int offset, PortValue value) { log.push_back({PortAccess::Kind::Write, offset, value}); }

std::function<PortValue(std::uint64_t)> ClockSquareWave(std::uint64_t halfPeriodReads) {
  // With halfPeriodReads 3, reads 0..2 are high and 3..5 low. It must not be 0, as it is the
  // divisor.
  return
      [halfPeriodReads](std::uint64_t n) { return (n / halfPeriodReads) % 2 == 0 ? PortValue{0x08} : PortValue{0x00}; };
}

std::function<PortValue(std::uint64_t)> ClockStuck(int level) {
  return [level](std::uint64_t) { return level ? PortValue{0x08} : PortValue{0x00}; };
}

}  // namespace quavel::test
