// The station label (captured once at start-up, stamped into every
// transmitted SSTV picture) and the typed fax label.
#pragma once

#include "console/program.h"

namespace quavel {

// Reads the label text standing on text row 2 of the mode-12h start-up
// screen into StationLabel (bank 8000h from offset 512).
void CaptureStationLabel(Program& p);
// Stamps StationLabel into rows 0..14, columns 64..122 of the SSTV frame.
void StampSstvLabel(Program& p);
// The fax label screen: a typed line packed into the picture's label strip.
Screen AddFaxLabel(Program& p);

}  // namespace quavel
