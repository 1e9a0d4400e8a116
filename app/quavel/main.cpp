// quavel: the operator program. The front end builds the platform from the
// environment and runs the program on it.
#include "app/quavel/run.h"

int main(int argc, char** argv) { return quavel::RunQuavel(argc, argv); }
