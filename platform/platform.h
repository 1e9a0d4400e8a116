// The program's whole view of the PC: every service it may use. Tests build
// one over test doubles; the front ends over the real pieces.
#pragma once

#include "platform/banks.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/printer.h"
#include "platform/services.h"

namespace quavel {

struct Platform {
  Banks& banks;
  Display& display;
  Keyboard& keyboard;
  Ports& ports;
  TimeOfDay& timeOfDay;
  Speaker& speaker;
  Host& host;
  PrinterPort printer{};
};

}  // namespace quavel
