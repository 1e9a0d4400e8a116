// What the converter's sync gate remembers from one reading to the next.
#pragma once

#include <cstdint>

#include "platform/dsp/line_pulse_timing.h"

namespace quavel {

struct SyncState {
  std::int64_t lastReadingNs = -1;  // -1: none yet
  std::uint8_t lastValue = 0;
  std::int64_t steadySyncNs = -1;  // the last reading with a steady sync tone behind it
  std::int64_t pulseStartNs = -1;  // the first low reading of the latest pulse
  std::int64_t runStartNs = -1;    // the first reading of the run of low readings under way
  std::int64_t lastOwnLowNs = -1;  // the last low reading not filled in
  std::int64_t fillingEndNs = -1;  // the predicted end of the pulse being filled in
  LinePulseTiming timing;
};

}  // namespace quavel
