// Reading the FSK ID a sender appends to a picture (fsk_id.h): a search of a
// few seconds of audio from where the picture ends for the 2100 Hz lead, the
// 1900 Hz bit and the start symbol, then the symbols read bit by bit (the
// mean frequency over the middle of each bit, below 2000 Hz a one) until the
// end symbol and the checksum. A call whose checksum differs is no call.
#pragma once

#include <optional>
#include <string>

#include "platform/dsp/sample_window.h"

namespace quavel::colour {

// How far after a picture's end an FSK ID is looked for: the 1500 Hz lead
// (300 ms) and the longest call's symbols (about 2.1 s) with room to spare.
inline constexpr double kFskIdSearchSeconds = 4.0;

struct FskIdHeard {
  std::string call;         // upper case, as sent
  double startSeconds = 0;  // where its start symbol begins in the window
  double endSeconds = 0;    // where its checksum ends
};

// The first FSK ID whose start symbol begins within [fromSeconds,
// fromSeconds + searchSeconds) of `window` (seconds from its sample 0), its
// checksum checked; nullopt when there is none. The window is read forward
// from a little before `fromSeconds`.
std::optional<FskIdHeard> ReadFskId(SampleWindow& window, double fromSeconds,
                                    double searchSeconds = kFskIdSearchSeconds);

}  // namespace quavel::colour
