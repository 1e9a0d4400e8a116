// Thrown by a front end to end the program from wherever it waits (the key
// script ended, the window was closed). Caught only by the program's entry.
#pragma once

#include <string>

namespace quavel {

struct ProgramEnd {
  int status = 0;
  std::string message;  // one line for standard error, may be empty
};

}  // namespace quavel
