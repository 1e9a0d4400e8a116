// The program's start: the station label from the command line, printed on
// the mode-12h screen and captured into StationLabel, then the text mode.
// The caller continues with RunScreens(p, Screen::ProbeInterface).
#pragma once

#include <string>
#include <string_view>

#include "console/program.h"

namespace quavel {

// The label text of a command tail: leading blanks dropped, a..z upper-cased,
// trailing blanks kept; "QUAVEL" when nothing is left.
std::u32string CleanStationLabel(std::u32string_view commandTail);
// The command tail of a program invocation: its arguments (after the program
// name) decoded from UTF-8 and joined by single blanks.
std::u32string CommandTailOf(int argc, const char* const* argv);
// Mode 12h, cleared: an empty line, the label, an empty line; the label then
// stands on text row 2 from column 1 in the default colour.
void PrintStartUpLabel(Program& p);
// Sets labelText from the tail, prints and captures it, and leaves the
// screen cleared in the 80x25 text mode.
void StartUp(Program& p, std::u32string_view commandTail);

}  // namespace quavel
