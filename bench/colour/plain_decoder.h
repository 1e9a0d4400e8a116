// The plain decoder the corpus is checked with: the instantaneous frequency
// of the analytic signal (an FFT over the whole recording), its mean over
// the middle 80 % of each dot at the mode's nominal timing, no filtering.
// The benchmark's baseline in noise.
#pragma once

#include "bench/colour/audio.h"
#include "colour/colour_modes.h"
#include "colour/colour_picture.h"

namespace quavel::bench {

// The picture whose line 0 begins at startS.
colour::ColourPicture PlainDecode(const Audio& audio, const colour::ColourMode& mode, double startS);

}  // namespace quavel::bench
