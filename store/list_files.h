// The directory listing shown before a picture name is asked for.
#pragma once

#include <string>

#include "console/program.h"

namespace quavel {

// Width of one listing entry: name padded to 8, point and extension to 4,
// then 6 blanks or "<DIR> ".
inline constexpr int kListEntryWidth = 18;

// One listing entry for `name` (a directory when `isDirectory`).
std::string ListEntry(const std::string& name, bool isDirectory);

// Prints at the cursor the current directory's path, the entries matching
// `pattern` ("?" is one character or none, case-blind) sorted by name, as many
// to a line as fit in 80 columns, and the drive's free bytes followed by
// "Bytes free". No match throws FileError "No files match <pattern>".
void ListFiles(Program& p, const std::string& pattern);

}  // namespace quavel
