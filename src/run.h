// The run after a successful parse: decomposition of a copy of the input
// polygon, the timing line, and the exports of the pieces, drawings and cut
// lists.
//
// Output files: every file that cannot be opened or fully written is reported
// with one "! Error: cannot write <name>: <reason>" line on the standard error
// stream and gets no "- Saved: " line; the run goes on and its exit status
// becomes 1 (see run_quor2d).
#pragma once

#include <string>
#include <vector>

#include "src/polygon.h"

class c_quor;

// The decomposer of the first pass.
extern c_quor quor;

// Creates the principal-axis extractor and starts the skeleton builder.
void prepare_skeleton();
// Detaches and releases the extractor prepare_skeleton made.
void finish_skeleton();

// Decomposes a copy of the input polygon g_P; appends the final pieces. An
// input whose rings touch is first split into parts with disjoint rings (see
// touch_split.h). False (after one "! Error: " line) when that split fails.
// writeCutIds: write "eid.txt" (the first pass's cuts as input vertex numbers).
bool decompose(std::vector<c_polygon*>& pieces, bool writeCutIds = true);

// The whole run: skeleton preparation, decomposition, check of the pieces,
// timing line, exports, release of the pieces. Returns the exit status: 0, or
// 1 when an output file could not be written or the pieces failed the check
// (reported with one "! Error: " line; the files are written all the same).
int run_quor2d();

// A cheap check of a decomposition of `input`: every piece has an outer
// boundary of positive signed area first and holes of negative signed area,
// and the piece areas sum to the input's area within 1e-9 of it, plus at most
// the area of the input's holes that are small enough to be dropped at tau
// (doubled area below 0.01 R^2, R the outer ring's radius about its vertex
// mean, or doubled area at most perimeter * tau). Then, at one point inside
// every ring of the input and of the pieces: every piece winds 0 or 1 times
// about it (no hole inside another hole of its piece or outside its outer
// ring), and the pieces cover it as often as the input does (no overlap, no
// gap, no piece covering a hole of the input that may not be filled). Costs
// O(n log r) for n vertices and r rings, plus one step per edge crossing the
// horizontal ray of a sample point. On failure `problem` says what is wrong.
bool checkPieces(const c_polygon& input, const std::vector<c_polygon*>& pieces, double tau, std::string& problem);

// Bounding box and center of g_P (and of the empty g_Q).
void estimate_COM_R_Box();

// Dispatches to the exporters that the options ask for. False when a file
// could not be written.
bool export_files(std::vector<c_polygon*>& pieces);
bool export_individual_files(std::vector<c_polygon*>& pieces);
bool export_all_svg_files(std::vector<c_polygon*>& pieces);
bool export_individual_svg_files(std::vector<c_polygon*>& pieces);
// Writes the cut list; "diagonals saved to <path>" is printed once written.
bool saveDiagonals(const std::vector<c_diagonal>& cuts, const std::string& path);
// Writes the vertex-index pairs of the first pass's cuts to "eid.txt".
bool save_cut();

// Writes content to the file `name`; on failure prints the error line, counts
// the failure and returns false.
bool writeOutputFile(const std::string& name, const std::string& content);

// Number of output files that could not be written since the last reset.
int outputFailures();
void resetOutputFailures();

// The piece file name: path + "_" + index padded to 5 digits + extension.
std::string pieceFileName(const std::string& path, size_t index, const std::string& ext);
