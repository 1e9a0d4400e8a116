// quavel: the operator program. The front end builds the platform from the
// environment and runs the program on it. Before that, a save that an
// earlier run could not finish (killed between its renames) is repaired, and
// a reader that goes away (a FIFO printer) becomes a failing write rather
// than the end of the program.
#include "app/quavel/run.h"
#include "platform/commit_journal.h"
#include "platform/held_signals.h"

int main(int argc, char** argv) {
  quavel::files::IgnoreBrokenPipes();
  quavel::files::RepairDirectory(".");
  return quavel::RunQuavel(argc, argv);
}
