// The SSTV working copy "temp.stv" (kSstvWorkingCopy): the picture on the screen is written to
// it before every mode change that would clear it, and read back after.
// When it cannot be written the picture is held in memory instead
// (Program::heldPicture), so no operation loses it.
#pragma once

#include <string>

#include "console/program.h"

namespace quavel {

// Shows `line` at row 24 of the picture screen (and `hint`, when not empty,
// at row 23) until a key, then puts the dots back.
void ShowLineOverPicture(Program& p, const std::string& line, const std::string& hint = {});

// Writes the picture on the screen to the working copy. When that fails, the
// picture is held in memory, the error is shown over it (with `hint`) until
// a key, and the result is false.
bool SaveWorkingCopy(Program& p, const std::string& hint = {});

// Puts the picture the working copy holds (or the one held in memory) into
// the screen's bank. Throws FileError when the file cannot be read.
void RestoreWorkingCopy(Program& p);

}  // namespace quavel
