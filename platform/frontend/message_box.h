// A message box on the desktop, for a line the user would otherwise never
// see (a program started from a menu has no terminal).
#pragma once

#include <string>

namespace quavel {

// Shows `line` in a box titled `title` and waits until it is closed. Returns
// false at once when no box can be shown (no display server answers).
bool ShowMessageBox(const std::string& title, const std::string& line);

}  // namespace quavel
