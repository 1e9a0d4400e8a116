// The fax start detector's counts, in clock periods: the window the start
// signal's light-to-dark changes are counted in (a start signal of 4 light
// and 4 dark periods gives 61 a window), the changes a window needs, the wait
// after the first window that passes, and the dark run reception then starts
// on. Anything that has to know when a fax reception begins reads them here.
#pragma once

#include <cstdint>

namespace quavel {

inline constexpr std::uint16_t kFaxStartWindowPeriods = 488;
inline constexpr std::uint8_t kFaxStartFewestChanges = 59;
inline constexpr std::uint8_t kFaxStartMostChanges = 63;
inline constexpr std::uint16_t kFaxStartWaitPeriods = 13671;
inline constexpr int kFaxStartDarkRun = 6;  // dark periods in a row

}  // namespace quavel
