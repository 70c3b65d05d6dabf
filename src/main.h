// Program entry and command line.
//
// parseArg fills the run's settings, reads the input polygon into run.P and
// prepares it (unit size, optional reflection, outer boundary first, tiny
// holes marked). quor2d_main runs parseArg and, when it succeeds, the run
// (see run.h): the program is a client of the library's run.
#pragma once

#include "src/run.h"

// Parses the command line, reads and prepares the input polygon.
// Returns false on any usage error or unreadable input.
bool parseArg(int argc, char** argv, RunContext& run);

// Writes the usage text to the standard error stream.
void printUsage(const char* progname);

// The whole program: returns the exit status.
int quor2d_main(int argc, char** argv);
