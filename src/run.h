// The run: preparation of the input polygon, decomposition of a copy of it,
// the timing line, and the exports of the pieces, drawings and cut lists.
// Everything a run uses lives in its RunContext; runs share nothing.
//
// Output files: every file that cannot be opened or fully written is reported
// with one "! Error: cannot write <name>: <reason>" line on the standard error
// stream and gets no "- Saved: " line; the run goes on and its exit status
// becomes 1 (see run_quor2d).
#pragma once

#include <string>
#include <vector>

#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_use.h"

class ExtracSkeleton;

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

// Everything one run owns: its settings, the input polygon, the decomposer
// of the first pass, the run's records (cuts, skeleton builder, marker
// values, messages; see Draw_Decoration), the skeleton extractor and the
// count of output files that could not be written.
class RunContext {
public:
    RunContext();
    // Frees the vertices of P and Q and the extractor.
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // Back to the start-up values: settings, empty polygons (their vertices
    // freed), no output failures.
    void reset();

    Quor_Param param;
    Draw_Options draw;
    c_polygon P;            // the input polygon (normalized, kept for the whole run)
    c_polygon Q;            // a second polygon that nothing fills
    double scale = 0;       // the factor prepareInput scaled P by
    Draw_Decoration deco;   // the run's records, skeleton builder, marker values and messages
    c_quor quor;            // the decomposer of the first pass (of deco's run)
    ExtracSkeleton* extractor = nullptr;  // handed to deco.skeleton; owned here
    int output_failures = 0;
    // false: write no file ("eid.txt" included), as a library call.
    bool write_files = true;
};

// Input preparation after reading: check and repair the rings (see
// input_check.h), normalize (by the first ring as read), negate on request,
// outer boundary first, mark tiny holes. Returns false (after one error
// line) when the polygon cannot be prepared: no ring, a first ring of zero
// size, rings that form no polygon with holes, or no outer boundary.
// `name` names the input in messages; messages go to log (to the standard
// error stream without one). markIds: number the vertices as read
// (markInputIds); false keeps the numbers the caller gave them. scaleUsed,
// when given, receives the factor the rings were scaled by. limit, when
// given, is checked in the long loops of the input check (see checkInput).
bool prepareInput(c_polygon& P, bool negate, const std::string& name = std::string(), c_run_log* log = nullptr,
                  bool markIds = true, double* scaleUsed = nullptr, c_run_limit* limit = nullptr);
// The same for the run's input (run.P, its name, negation and messages),
// checked against the run's limits (none on the command line).
bool prepareInput(RunContext& run, bool markIds = true);

// Creates the principal-axis extractor and starts the skeleton builder.
void prepare_skeleton(RunContext& run);
// Detaches and releases the extractor prepare_skeleton made.
void finish_skeleton(RunContext& run);

// Decomposes a copy of the input polygon run.P; appends the final pieces. An
// input whose rings touch is first split into parts with disjoint rings (see
// touch_split.h). False (after one "! Error: " line) when that split fails.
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
