// Fax reception (engine modes 1, 2, 5 and 6): the start detector, the manual
// starts and the two line loops. A picture line is 512 pixels, one per clock
// period, packed two to a FaxPlane byte and drawn at columns 128..639.
#pragma once

#include "engine/engine.h"

namespace quavel {

// Waits for the start signal and the first dark run, then runs the line loop
// chosen by state.mode (1 live, 2 recorded).
void DetectFaxStart(Engine& e);
// Modes 5 and 6: mode becomes 1 or 2, one WaitLineSync, then the line loop.
void ManualStartLive(Engine& e);
void ManualStartRecorded(Engine& e);
// 480 lines of 522 clock periods timed from the call.
void ReceiveFaxLive(Engine& e);
// 480 lines, each started by its own sync pulse.
void ReceiveFaxRecorded(Engine& e);
// Two pixels: two samples, two dots, one FaxPlane byte.
void ReceiveFaxPair(Engine& e);

}  // namespace quavel
