// Fax transmission of FaxPlane (mode 3), its redraw on the screen (mode 4)
// and the one-sample report (mode 9).
#pragma once

#include "engine/engine.h"

namespace quavel {

// Lead-in, start signal, 20 phasing lines, 480 picture lines.
void SendFax(Engine& e);
// One picture line of 522 clock periods from the next 256 FaxPlane bytes.
void SendFaxLine(Engine& e);
// Draws FaxPlane at columns 128..639, rows 0..479; no port access.
void RedrawFaxPlane(Engine& e);
// Stores one SampleGrey at ParamBlock offset 0.
void ReportSample(Engine& e);

}  // namespace quavel
