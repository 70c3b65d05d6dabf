// One decomposition run, as the library and the command line both make it:
// preparation of the input polygon, decomposition of a copy of it, the
// records of the run. It knows nothing of files or the command line: the
// caller reads the input, picks the settings and writes what it wants of
// the results. Everything a run uses lives in its DecompositionRun; runs
// share nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/input_check.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/run_heap.h"

namespace quor2d::detail {

class ExtracSkeleton;
class c_run_limit;
class c_run_log;

// The first pass's cuts, each as the numbers of its two ends among the input
// vertices (see DecompositionRun::first_cuts).
typedef std::vector<std::pair<int, int>> cut_id_list;

// Everything one decomposition run owns: its settings, the input polygon,
// the decomposer of the first pass, the driver's state (run state, skeleton
// builder, results kept for drawing; see DriverState) and the skeleton
// extractor.
class DecompositionRun {
public:
    DecompositionRun();
    // Frees the vertices of P and the extractor.
    virtual ~DecompositionRun();
    DecompositionRun(const DecompositionRun&) = delete;
    DecompositionRun& operator=(const DecompositionRun&) = delete;

    // Owns every vertex and polygon the run allocates, so that a run left by
    // an exception frees them all, whatever their links; the first member,
    // so that it is current before any other makes a vertex and frees what
    // is left after every other is gone.
    c_run_heap heap;

    // Settings.
    std::string name;     // names the input in messages
    float tau = 0.05f;    // tolerable concavity, relative to the first ring's radius
    bool iterate = true;  // false: decompose once
    bool negate = false;  // reflect the input through the origin

    c_polygon P;                          // the input polygon (normalized, kept for the whole run)
    double scale = 0;                     // the factor prepareInput scaled P by
    DriverState state;                    // the run state, the skeleton builder and the results kept for drawing
    c_quor quor;                          // the decomposer of the first pass (of state's run)
    ExtracSkeleton* extractor = nullptr;  // handed to state.skeleton; owned here
    // When set, receives the first pass's cuts once they are known, before
    // the pieces are decomposed further: the ends as numbered in the input
    // (a vertex's position in its ring as read, counted over the rings in
    // the order given; vertices added where rings touch after those).
    std::function<void(const cut_id_list&)> first_cuts;
    // Why prepareInput or decompose refused the input, when one did (the
    // error line is the log's last_error).
    c_input_problem refusal;
};

// Empties what the geometry keeps per thread between its calls within a run
// (the last triangulations, the triangle locator's indexes): caches only,
// whose contents are made of the run's shapes. A DecompositionRun calls it
// when it ends, so a finished run leaves nothing of its input behind on its
// thread. The per-thread serial counters of vertices and pocket-tree nodes
// are numbers only and stay; the program's small-block pools (small_alloc.h)
// are not part of the library.
void releaseThreadCaches();
// The number of entries those caches hold on the calling thread (for tests:
// 0 after a finished run).
size_t threadCacheEntries();

// Whether tau can be a run's tolerance: finite and >= 0 (negative, NaN and
// infinite values would keep the decomposition loops from ending). A
// negative zero becomes 0.
bool acceptTau(float& tau);
// The text that refuses a tau, `got` being the value as the caller gave it.
std::string tauProblem(const std::string& got);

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
// refusal, when given, receives the kind of a refusal, the rings it names and
// its point (its text: the error line, or for a refusal of the input check
// the line without its "invalid polygon (NAME): " prefix).
bool prepareInput(c_polygon& P, bool negate, const std::string& name = std::string(), c_run_log* log = nullptr,
                  bool markIds = true, double* scaleUsed = nullptr, c_run_limit* limit = nullptr,
                  c_input_problem* refusal = nullptr);
// The same for the run's input (run.P, its name, negation and messages),
// checked against the run's limits; a refusal goes to run.refusal.
bool prepareInput(DecompositionRun& run, bool markIds = true);

// Creates the principal-axis extractor and starts the skeleton builder.
void prepare_skeleton(DecompositionRun& run);
// Detaches and releases the extractor prepare_skeleton made.
void finish_skeleton(DecompositionRun& run);

// Decomposes a copy of the input polygon run.P; appends the final pieces. An
// input whose rings touch is first split into parts with disjoint rings (see
// touch_split.h). False (after one "! Error: " line, with run.refusal set)
// when that split fails.
// Hands the first pass's cuts to run.first_cuts when it is set.
bool decompose(DecompositionRun& run, std::vector<c_polygon*>& pieces);

}  // namespace quor2d::detail
