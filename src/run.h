// The command-line run: the decomposition run (see decompose_run.h) with the
// settings of the command line, the timing line, and the exports of the
// pieces, drawings and cut lists. Everything a run uses lives in its
// RunContext; runs share nothing.
//
// Output files: every file that cannot be opened or fully written is reported
// with one "! Error: cannot write <name>: <reason>" line on the standard error
// stream and gets no "- Saved: " line; the run goes on and its exit status
// becomes 1 (see run_quor2d).
#pragma once

#include <string>
#include <vector>

#include "src/decompose_run.h"
#include "src/polygon.h"

namespace quor2d::cli {

using namespace quor2d::detail;

// Run parameters taken from the command line.
class Quor_Param {
public:
    std::string filename;       // last argument that does not begin with "-"
    float tau = 0.05f;          // tolerable concavity, relative to the first ring's radius ("-tau")
    int iterate = 1;            // 0: decompose once ("-ite")
    bool export_polys = false;  // write every piece as a .poly file ("-polys")
    bool export_svg = false;    // write the SVG drawings ("-svg")
};

// Drawing requests taken from the command line.
class Draw_Options {
public:
    int save_cuts = 0;    // write the cut list ("-os")
    bool negate = false;  // reflect the input through the origin ("-P")

    // Accepted and recorded, but nothing in the program reads them.
    std::string view_name = "internal";  // "-viz <name>"
    bool opt_g = false;                  // "-g"
    bool opt_ps = false;                 // "-ps"
    bool opt_ske = false;                // "-ske"
    bool opt_pp = false;                 // "-pp"
    bool opt_pske = false;               // "-pske"
};

// Everything one command-line run owns: the decomposition run (settings
// taken from param and draw, input polygon, decomposer, records), its
// command-line settings, a second polygon that nothing fills and the count
// of output files that could not be written.
class RunContext : public DecompositionRun {
public:
    RunContext() {}
    // Frees the vertices of Q (the decomposition run frees the rest).
    ~RunContext() override;

    // Back to the start-up values: settings, empty polygons (their vertices
    // freed), no output failures.
    void reset();

    Quor_Param param;
    Draw_Options draw;
    c_polygon Q;  // a second polygon that nothing fills
    int output_failures = 0;
    // false: write no file ("eid.txt" included), as the tests' runs.
    bool write_files = true;
};

// Input preparation after reading (see decompose_run.h) of the run's input,
// with the command line's settings (name, negation), checked against the
// run's limits (none on the command line).
bool prepareInput(RunContext& run, bool markIds = true);

// The decomposition (see decompose_run.h) with the command line's settings.
// Writes "eid.txt" (the first pass's cuts as input vertex numbers) when
// run.write_files is set.
bool decompose(RunContext& run, std::vector<c_polygon*>& pieces);

// The whole run: skeleton preparation, decomposition, check of the pieces,
// timing line, exports, release of the pieces. Returns the exit status: 0, or
// 1 when an output file could not be written or the pieces failed the check
// (reported with one "! Error: " line; the files are written all the same).
int run_quor2d(RunContext& run);

// Bounding box and center of run.P (and of the empty run.Q).
void estimate_COM_R_Box(RunContext& run);

// Dispatches to the exporters that the options ask for. False when a file
// could not be written.
bool export_files(RunContext& run, std::vector<c_polygon*>& pieces);
bool export_individual_files(RunContext& run, std::vector<c_polygon*>& pieces);
bool export_all_svg_files(RunContext& run, std::vector<c_polygon*>& pieces);
bool export_individual_svg_files(RunContext& run, std::vector<c_polygon*>& pieces);
// Writes the cut list; "diagonals saved to <path>" is printed once written.
bool saveDiagonals(RunContext& run, const std::vector<c_diagonal>& cuts, const std::string& path);
// Writes the vertex-index pairs of the first pass's cuts to "eid.txt".
bool save_cut(RunContext& run);

// Writes content to the file `name`; on failure prints the error line, counts
// the failure in run.output_failures and returns false.
bool writeOutputFile(RunContext& run, const std::string& name, const std::string& content);

// The piece file name: path + "_" + index padded to 5 digits + extension.
std::string pieceFileName(const std::string& path, size_t index, const std::string& ext);

}  // namespace quor2d::cli
