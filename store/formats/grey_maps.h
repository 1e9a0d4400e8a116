// The two contents of GreyMap (bank 8000h offsets 0..255): converter value to
// fax level 0..15, or to SSTV level 0..60.
#pragma once

#include "platform/banks.h"

namespace quavel {

void BuildFaxGreyMap(Banks& banks);
void BuildSstvGreyMap(Banks& banks);

}  // namespace quavel
