// The one text-entry routine: prompt, "? ", one line ended with Enter.
#pragma once

#include <string>
#include <string_view>

#include "console/program.h"

namespace quavel {

// Prints `prompt` (may be empty) and "? " at the cursor, reads one line with
// Backspace editing, moves to the next line and returns the answer (UTF-8):
// blanks trimmed; a comma ends an unquoted answer; a leading double quote
// starts a quoted one. A line with anything but blanks after the answer shows
// "Redo from start" and asks again.
std::string AskLine(Program& p, std::string_view prompt);

// True for the answer "q" or "Q", which leaves a file prompt.
bool IsQuitAnswer(std::string_view answer);

}  // namespace quavel
