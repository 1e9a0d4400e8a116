// The program's entry: reads the environment, builds the platform for the
// chosen front end (window or headless) and runs the program. Returns the
// process's exit status.
#pragma once

namespace quavel {

int RunQuavel(int argc, char** argv);

}  // namespace quavel
