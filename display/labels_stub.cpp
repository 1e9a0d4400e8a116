// Label routines not built yet. Remove when built.
#include "display/labels.h"

namespace quavel {

void CaptureStationLabel(Program&) {}
void StampSstvLabel(Program&) {}

}  // namespace quavel
