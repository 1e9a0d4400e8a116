// The wall-clock seam as the device floor and those above it include it; it
// stands in platform/, so the platform floor's own waits use it too.
#pragma once

#include "platform/wall_clock.h"
