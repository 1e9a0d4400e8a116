// The engine's mode numbers: the first byte of the parameter block (bank
// 5000h) names the action RunEngine runs. The records keep that byte as it
// is (a byte no row names is ignored); the code names modes by EngineMode.
#pragma once

#include <cstdint>

namespace quavel {

enum class EngineMode : std::uint8_t {
  FaxReceiveLive = 1,      // autostart, live timing
  FaxReceiveRecorded = 2,  // autostart, timing of a recording
  FaxTransmit = 3,         // FaxPlane through the tone generator
  FaxRedraw = 4,           // FaxPlane drawn on the screen
  FaxManualLive = 5,       // manual start, live timing
  FaxManualRecorded = 6,   // manual start, timing of a recording
  ReportSample = 9,        // one converter sample into the parameter block
  RobotBw8 = 11,           // SSTV receive: Robot black-and-white 8 s
  RobotBw36 = 12,          // Robot black-and-white 36 s
  RobotColour36 = 13,      // Robot colour 36 s, luminance
  RobotColour72 = 14,      // Robot colour 72 s, luminance
  Scottie1 = 15,           // Scottie 1, green
  Scottie2 = 16,           // Scottie 2, green
  Avt94 = 17,              // AVT 94 s, the middle scan
  RobotBw36Timed = 18,     // Robot black-and-white 36 s, timed by count
  SendRobotBw8 = 20,       // SSTV transmit: Robot black-and-white 8 s
  SendRobotBw36 = 21,      // Robot black-and-white 36 s
};

// The parameter block's byte of `mode`.
constexpr std::uint8_t ModeByte(EngineMode mode) { return static_cast<std::uint8_t>(mode); }

// True when the byte `mode` names `wanted`.
constexpr bool IsMode(std::uint8_t mode, EngineMode wanted) { return mode == ModeByte(wanted); }

}  // namespace quavel
