// The 480-line fax signal the program sends, in interface clock periods
// (512 us): the fax transmitter walks it and the mode table's fax row takes
// its line period and transmission length from it.
//   lead-in      512 periods, no tone written
//   start        1220 cycles of white 4 periods, black 4 periods
//   phasing      20 lines of sync 10 periods, white 512 periods
//   picture      480 lines of sync 10 periods, 512 pixels of one period
#pragma once

#include <cstdint>

#include "platform/picture_geometry.h"

namespace quavel {

inline constexpr std::uint16_t kFaxLeadInPeriods = 512;
inline constexpr int kFaxStartCycles = 1220;
inline constexpr std::uint16_t kFaxStartHalfCyclePeriods = 4;
inline constexpr int kFaxPhasingLines = 20;
inline constexpr std::uint16_t kFaxSyncPeriods = 10;
inline constexpr std::uint16_t kFaxPixelsPerLine = 512;

// Every line, phasing or picture, from falling edge to falling edge.
inline constexpr std::uint32_t kFaxLinePeriods = kFaxSyncPeriods + kFaxPixelsPerLine;
// Lines on the air: phasing, then the picture.
inline constexpr std::uint32_t kFaxLinesSent = kFaxPhasingLines + kFaxLines;
// A whole transmission, lead-in included.
inline constexpr std::uint32_t kFaxTransmissionPeriods =
    kFaxLeadInPeriods + 2u * kFaxStartCycles * kFaxStartHalfCyclePeriods + kFaxLinesSent * kFaxLinePeriods;

}  // namespace quavel
