// Receiving a colour SSTV picture from audio: frequency read at every dot
// through a video filter fitted to the mode's dot time, line sync kept by
// the converter's sync gate and line timing, the sender's line period fitted
// from the syncs (slant), colours made by the mode's form.
#pragma once

#include <cstdint>
#include <optional>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"
#include "platform/dsp/sample_window.h"

namespace quavel::colour {

// Where the picture is in the audio: line `line`'s first part begins at
// `seconds` from the window's sample 0. After a header that is line 0 at the
// stop bit's end (after the lead sync, for a Scottie mode: StartAfterHeader);
// a picture found by its line rhythm starts at the first whole line heard.
struct ColourStart {
  double seconds = 0;
  int line = 0;
};

constexpr ColourStart StartAfterHeader(const ColourMode& mode, double stopBitEndSeconds) {
  return ColourStart{.seconds = stopBitEndSeconds + mode.leadSyncMs / 1000, .line = 0};
}

inline constexpr int kTuneAheadLines = 8;

struct ColourOptions {
  ColourRange range = ColourRange::Full;
  // The receiver's tuning error, taken out of the audio; none: measured as
  // the converter measures it (with its dead band), over the header's last
  // second and the first kTuneAheadLines lines, then again over blocks of
  // lines kTuneAheadLines ahead of the reading, so that a slow drift is
  // followed.
  std::optional<double> offsetHz = std::nullopt;
  std::int64_t endSample = -1;  // the audio's end, when known (-1: read on until the picture's end)
};

struct ColourReception {
  ColourPicture picture;  // at the mode's size; rows not received stay black
  int firstRow = 0;       // the first picture row received
  int rowsReceived = 0;
  double lineMs = 0;            // the sender's line period, as fitted from its syncs
  double endSeconds = 0;        // where the picture's last line ends in the window
  bool partial = false;         // the audio ended before the last line
  int syncsFound = 0;           // line syncs the timing rests on
  double tuningHz = 0;          // the tuning offset taken out at its end (0: none)
};

ColourReception ReceiveColour(SampleWindow& window, const ColourMode& mode, const ColourStart& start,
                              const ColourOptions& options = {});

}  // namespace quavel::colour
