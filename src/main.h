// Program entry, command line and the run-wide settings.
//
// parseArg fills the settings records, reads the input polygon into g_P and
// prepares it (unit size, optional reflection, outer boundary first, tiny
// holes marked). quor2d_main runs parseArg and, when it succeeds, the run.
#pragma once

#include <string>

#include "src/polygon.h"

// Run parameters taken from the command line.
class Quor_Param {
public:
    std::string filename;        // last argument that does not begin with "-"
    float tau = 0.05f;           // tolerable concavity, relative to the first ring's radius ("-tau")
    int iterate = 1;             // 0: decompose once ("-ite")
    bool export_polys = false;   // write every piece as a .poly file ("-polys")
    bool export_svg = false;     // write the SVG drawings ("-svg")
};

// Drawing requests taken from the command line.
class Draw_Options {
public:
    int save_cuts = 0;           // write the cut list ("-os")
    bool negate = false;         // reflect the input through the origin ("-P")

    // Accepted and recorded, but nothing in the program reads them.
    std::string view_name = "internal";  // "-viz <name>"
    bool opt_g = false;                  // "-g"
    bool opt_ps = false;                 // "-ps"
    bool opt_ske = false;                // "-ske"
    bool opt_pp = false;                 // "-pp"
    bool opt_pske = false;               // "-pske"
};

extern Quor_Param quor_param;
extern Draw_Options draw_options;

// The input polygon (normalized, kept for the whole run) and a second
// polygon that nothing fills.
extern c_polygon g_P;
extern c_polygon g_Q;
c_polygon& getP();
c_polygon& getQ();

// Tuning constants of the decomposition driver.
extern const float TauRatio;  // 0.9
extern const float MinRatio;  // 1.0

// Parses the command line, reads and prepares the input polygon.
// Returns false on any usage error or unreadable input.
bool parseArg(int argc, char** argv);

// Writes the usage text to the standard error stream.
void printUsage(const char* progname);

// Input preparation after reading: check and repair the rings (see
// input_check.h), normalize (by the first ring as read), negate on request,
// outer boundary first, mark tiny holes. Returns false (after one error
// line) when the polygon cannot be prepared: no ring, a first ring of zero
// size, rings that form no polygon with holes, or no outer boundary.
// markIds: number the vertices as read (markInputIds); false keeps the
// numbers the caller gave them. scaleUsed, when given, receives the factor
// the rings were scaled by.
bool prepareInput(c_polygon& P, bool negate, bool markIds = true, double* scaleUsed = nullptr);

// What a run does after a successful parse: decomposition, timing line and
// exports. Returns the exit status (1 when an output file could not be written).
int run_driver();

// Puts the settings back to their start-up values and empties g_P and g_Q
// (freeing their vertices). For callers that parse more than once (tests).
void resetSettings();

// The whole program: returns the exit status.
int quor2d_main(int argc, char** argv);
