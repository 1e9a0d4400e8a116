#include "colour/colour_receiver.h"

namespace quavel::colour {

// Placeholder until the receiver lands: the picture's size, nothing received.
ColourReception ReceiveColour(SampleWindow& window, const ColourMode& mode, const ColourStart& start,
                              const ColourOptions& options) {
  (void)window;
  (void)options;
  ColourReception reception;
  reception.picture = ColourPicture::Black(mode.width, mode.height);
  reception.lineMs = LineMs(mode);
  reception.endSeconds = start.seconds + (mode.lines - start.line) * LineMs(mode) / 1000;
  reception.partial = true;
  return reception;
}

}  // namespace quavel::colour
