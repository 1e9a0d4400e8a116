// The colour side of a picture's reception: a colour mode's picture received
// with the colour receiver from the end of its header's stop bit, at a
// sender's clock when one is fitted (the audio read through a resampler, as
// the engine modes are received again with the interface clock set); its
// luminance placed in the program's own frame for the modes the operator
// program does not receive; and the FSK ID after a picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/monitor/picture_modes.h"
#include "app/monitor/segment_receiver.h"
#include "app/monitor/stream_buffer.h"
#include "colour/colour_picture.h"
#include "colour/colour_receiver.h"
#include "platform/banks.h"
#include "platform/display.h"

namespace quavel::monitor {

// Where a colour picture begins in the stream and the colour range its
// Y/R-Y/B-Y modes are read in: after a header, line 0 at the header's end
// (and the mode's lead sync); a picture found without one, at its first
// whole line. A picture with neither (the fax) has no colour side.
struct ColourSide {
  std::int64_t from = -1;  // the stream sample at the header's end, or where line `line` begins
  int line = 0;
  bool afterHeader = true;
  colour::ColourRange range = colour::ColourRange::Full;
};

// The picture of `mode` from `cut` on, with the interface clock (and the
// colour receiver's audio) `clockPpm` off nominal: the engine routine's
// frame where the mode has a routine, and for a colour mode its colour
// picture; a mode without a routine gets its luminance placed in the frame
// (PlaceLuminance), and its partial mark, end and tuning offset from the
// colour receiver.
Reception ReceivePicture(StreamBuffer& stream, const PictureMode& mode, std::int64_t cut, const ColourSide& side,
                         int clockPpm, const std::atomic<bool>& stop, double limitSeconds);

// The colour picture of `mode` that begins where `side` says, its audio read
// as from a sender `clockPpm` fast (+) or slow. Reads the stream up to the
// picture's end first, so that an input that ends (or a stop asked) on the
// way is the receiver's known end.
colour::ColourReception ReceiveColourAt(StreamBuffer& stream, const colour::ColourMode& mode, const ColourSide& side,
                                        double clockPpm, const std::atomic<bool>& stop);

// The stream sample at which a colour reception of `side` at `clockPpm`
// ends.
std::int64_t ColourEndSample(const colour::ColourReception& reception, const ColourSide& side, double clockPpm,
                             int rateHz);

// A picture's line syncs: where they are and their level, and the sender's
// clock fitted from them.
struct PictureSyncs {
  SyncScan scan;
  ClockFit fit;
};

// The syncs of `picture` received from `cut` (to `end`): found in the audio
// and fitted (ScanSyncs, FitClock) where the engine routine received it; for
// the other colour modes the colour receiver's own fit, the pulses where its
// fitted lines put them, measured as ScanSyncs measures them.
PictureSyncs SyncsOf(StreamBuffer& stream, const PictureMode& mode, const Reception& picture, std::int64_t cut,
                     std::int64_t end, const ColourSide& side);

// A new frame of the program's picture file holding the picture's luminance,
// placed as `quavel-pic import --sstv` places a picture.
std::unique_ptr<Banks> PlaceLuminance(const colour::ColourPicture& picture);

RgbImage ImageOf(const colour::ColourPicture& picture);

struct FskIdAfter {
  std::string call;
  std::int64_t endSample = 0;  // where its checksum ends in the stream
};

// The FSK ID after a picture that ends near stream sample `pictureEnd`:
// looked for from half a second before it for a few seconds.
std::optional<FskIdAfter> ReadFskIdAfter(StreamBuffer& stream, std::int64_t pictureEnd);

}  // namespace quavel::monitor
