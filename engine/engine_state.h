// The engine's one record, shared by all engine routines and never read by
// the shell. It is set afresh on every entry to RunEngine.
#pragma once

#include <cstdint>

namespace quavel {

struct EngineState {
  std::uint8_t mode = 0;        // EngineMode byte being run; manual starts become 1 and 2
  std::uint8_t highNibble = 0;  // fax receive: first pixel of a pair, shifted up
  std::uint8_t packedByte = 0;  // fax transmit and redraw: the byte being split
  std::uint8_t sample = 0;      // last converter value, raw or mapped
  std::uint8_t syncFound = 0;   // WaitLineSync: 1 pulse seen, 0 operator quit
  std::uint8_t highRead = 0;    // status byte of a conversion's second read
  std::uint8_t lowRead = 0;     // status byte of its first read, then moved down
  std::uint8_t lastLevel = 0;   // fax start detector: previous two-valued level
  std::uint16_t dotColumn = 0;  // fax: next dot column 128..639; SSTV: a count
  std::uint16_t dotRow = 0;     // fax: next dot row 0..480
  std::uint16_t dataPort = 0;
  std::uint16_t statusPort = 0;
  std::uint16_t controlPort = 0;
  std::uint16_t bankOffset = 0;   // memory cursor, offset part
  std::uint16_t lineStart = 0;    // SSTV: offset of the current line's first pixel
  std::uint16_t bankSegment = 0;  // memory cursor, bank part (6000h, 7000h, A000h)
  // Set when a clock wait gave up (the device stopped or the program must
  // end); from then on the quit-key poll reads "q", so the action ends as if
  // the operator had stopped it.
  bool stopped = false;
};

}  // namespace quavel
