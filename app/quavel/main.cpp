// quavel: the operator program. The front end builds the platform from the
// environment and runs the program on it (repairing, once the start has been
// accepted, a save an earlier run could not finish). A reader that goes away
// (a FIFO printer) becomes a failing write rather than the end of the
// program. Messages show control characters escaped.
#include <iostream>

#include "app/quavel/run.h"
#include "platform/held_signals.h"
#include "platform/terminal_text.h"

int main(int argc, char** argv) {
  quavel::files::IgnoreBrokenPipes();
  const quavel::EscapedLines escaped(std::cerr);  // messages quote what the user typed
  return quavel::RunQuavel(argc, argv);
}
