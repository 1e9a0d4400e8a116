// The console helpers every menu uses: the centred line, the key wait with
// the status-line clock, and the direct key read of the screens without one.
#pragma once

#include <string>
#include <string_view>

#include "console/program.h"

namespace quavel {

// Prints `text` centred on the 80-column screen (start column
// 40 - floor(length / 2)), then a line break.
void PrintCentred(Program& p, std::string_view text);
// Prints `text` at the cursor, then `breaks` line breaks.
void PrintLine(Program& p, std::string_view text, int breaks = 1);
// `count` bare line breaks.
void EmptyLines(Program& p, int count);
// A number as the screens print one: a blank for the sign (or "-"), the
// digits, a trailing blank: 5 -> " 5 ", -3 -> "-3 ".
std::string FormatNumber(long value);
// "hh:mm" of the time of day.
std::string ClockText(Program& p);

// Waits for a key while keeping the clock at row 23, column 8 current;
// returns it upper-cased (a..z to A..Z) and stores it in shell.key. A key
// without a character returns kNoCharacterKey.
char32_t WaitMenuKey(Program& p);
// Waits for a key without a clock (tests the keyboard until one comes) and
// returns it upper-cased, kNoCharacterKey for one without a character.
char32_t ReadKeyDirect(Program& p);
// Upper-cases a..z only.
char32_t UpperKey(char32_t c);

// The picture family in use: fax, SSTV, or (at the main menu and in the
// conversions) neither.
bool IsFax(const Program& p);
bool IsSstv(const Program& p);
// The menu of the family in use: the fax menu for fax, else the SSTV menu.
Screen FamilyMenu(const Program& p);

}  // namespace quavel
