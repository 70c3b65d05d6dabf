// Program entry and command line.
//
// parseArg fills the run's settings, reads the input polygon into run.P and
// prepares it (unit size, optional reflection, outer boundary first, tiny
// holes marked). quor2d_main runs parseArg and, when it succeeds, the run
// (see run.h): the program is a client of the library's run.
#pragma once

#include "src/run.h"

namespace quor2d::cli {

using namespace quor2d::detail;

// Parses the command line, reads and prepares the input polygon.
// Returns false on any usage error or unreadable input.
bool parseArg(int argc, char** argv, RunContext& run);

// Writes the usage text to the standard error stream.
void printUsage(const char* progname);

// The whole program: returns the exit status. A broken invariant
// (quor2d::InternalError) prints "! " and its text on the standard error
// stream and aborts.
int quor2d_main(int argc, char** argv);
// The same in a run the caller made (tests set stops in it, see
// c_run_limit).
int quor2d_main(RunContext& run, int argc, char** argv);

}  // namespace quor2d::cli
