// The file conversions menu (main menu key "3") and its three conversions.
#pragma once

#include "console/program.h"

namespace quavel {

Screen ConversionMenu(Program& p);
Screen Convert307kToFax(Program& p);
Screen ConvertFaxToSstv(Program& p);
Screen Convert64kToSstv(Program& p);

}  // namespace quavel
