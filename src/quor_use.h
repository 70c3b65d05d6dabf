// Decomposition driver: applies the cuts of a decomposer to a polygon (splits,
// hole merges and hole cuts), and re-decomposes the resulting pieces with
// fresh decomposers until no piece yields a cut.
//
// Ownership:
// - Polygons that the driver creates (the two halves of every split) and the
//   polygons that cutHole returns are heap objects. A polygon that a split
//   leaves without rings is released by the driver as soon as nothing refers
//   to it, except the polygon handed in by the caller: when it is emptied it
//   stays the caller's to release. Final pieces (the caller's polygon
//   included, when it is not cut) go to the result vector and are owned by
//   its holder (releaseDecomposition frees them).
// - Skeleton records are created by the driver; a record that leaves the
//   builder's todolist (its polygon was split or cut) is deleted at once, the
//   records of the final pieces by releaseDecomposition. Mouths live as long
//   as a record lists them (the skeleton builder counts their references).
// - Rings that degenerate to fewer than three vertices are dropped from their
//   polygon; their vertices are kept alive until releaseDecomposition because
//   recorded cuts may still point at them.
#pragma once

#include <cfloat>
#include <cstddef>
#include <exception>
#include <map>
#include <vector>

#include "src/SE2d.h"
#include "src/diagonal2.h"
#include "src/polygon.h"
#include "src/run_state.h"

namespace quor2d::detail {

class c_quor;

// What one decomposition run keeps for drawing and output: its final
// pieces, the cuts applied, the pocket minima of every decomposition and
// their concavities.
class Draw_Decoration {
public:
    std::vector<c_polygon*> pieces;           // final pieces (not owned)
    std::vector<c_diagonal> cuts;             // every cut applied, in the order applied
    std::vector<ply_vertex*> feature_points;  // pocket minima of every decomposition
    std::vector<float> concavities;           // their concavities
    float max_concavity = -FLT_MAX;
    float min_concavity = FLT_MAX;
};

// The driver's state in one run, on top of the run state that the
// decomposers see (marker values, messages, pocket cache, scratch space,
// tuning, limits; see run_state.h): the skeleton builder, the vertices of
// dropped rings, the mark of a relinking stretch, and what the run keeps for
// drawing and output.
class DriverState : public RunState {
public:
    DriverState() {}

    Draw_Decoration drawing;  // results kept for drawing and output
    SE2d skeleton;            // skeleton builder of the run
    // Vertices of rings that degenerated and were dropped from their
    // polygon: recorded cuts may still point at them, so they live until
    // releaseDecomposition.
    std::vector<ply_vertex*> dropped_vertices;
    // Greater than 0 while polygons are being cut apart and relinked (see
    // c_relinking).
    int relinking = 0;
    // True when no exception left a stretch of relinking: every polygon of
    // the run is whole and may be released.
    bool whole() const { return relinking == 0; }
};

// Marks a stretch of the run in which polygons are cut apart and their rings
// relinked. An exception that leaves the stretch leaves the mark set: the
// run's polygons may then share vertices or miss some, and the callers on
// the way out do not walk them (a vertex could be freed twice) but leave
// them to the run's heap, which frees them by its record (c_run_heap).
class c_relinking {
public:
    explicit c_relinking(DriverState& run) : m_run(run), m_uncaught(std::uncaught_exceptions()) { ++m_run.relinking; }
    ~c_relinking() {
        if (std::uncaught_exceptions() == m_uncaught) --m_run.relinking;
    }
    c_relinking(const c_relinking&) = delete;
    c_relinking& operator=(const c_relinking&) = delete;

private:
    DriverState& m_run;
    int m_uncaught;
};

// Calls f when the scope it guards is left by an exception (f must not
// throw): the clean-up of a run stopped on the way.
template <class F>
class c_on_unwind {
public:
    explicit c_on_unwind(F f) : m_f(f), m_uncaught(std::uncaught_exceptions()) {}
    ~c_on_unwind() {
        if (std::uncaught_exceptions() > m_uncaught) m_f();
    }
    c_on_unwind(const c_on_unwind&) = delete;
    c_on_unwind& operator=(const c_on_unwind&) = delete;

private:
    F m_f;
    int m_uncaught;
};

// Tuning constants of the decomposition driver.
extern const float TauRatio;  // 0.9
extern const float MinRatio;  // 1.0

// Applies one list of cuts to one polygon.
class c_quor_use {
public:
    // Applies cuts, in order, to polygon and to the polygons that arise from
    // it; afterwards m_pieces holds the resulting polygons. Cuts that do not
    // run inside their polygon are skipped with a warning. The skeleton
    // records are those of run.skeleton.
    void decomposePolygonUsingCuts(c_polygon& polygon, std::vector<c_diagonal>& cuts, DriverState& run, bool skeleton);

    std::vector<c_polygon*> m_pieces;        // not owned
    std::vector<c_diagonal> m_applied_cuts;  // the cuts the last call applied, in order
};

// Default mode: applies cuts to polygon, then decomposes every piece again
// until no piece yields a cut. Final pieces are appended to result, every
// cut that was applied to allCuts (skipped cuts are not listed).
void iterativeDecompose(c_polygon& polygon, std::vector<c_diagonal>& cuts, double tau, std::vector<c_polygon*>& result,
                        std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton);

// Fixed-depth mode: applies cuts, then decomposes the pieces `times` more times.
void decomposeMoreTimes(c_polygon& polygon, std::vector<c_diagonal>& cuts, double tau, std::vector<c_polygon*>& result,
                        std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton, int times);

// Prepares a piece for a new decomposition or for output: fresh vertex tables,
// orientation and per-vertex geometry, cleared annotations, degenerate rings
// dropped (their vertices are kept in run.dropped_vertices).
void reInitializePolygon(c_polygon& polygon, DriverState& run);

// Copies the concavities of the decomposer's feature points into the run's
// records and updates their min/max concavity.
void updateMINMAXConcavity(c_quor& quor, DriverState& run);

// True when the cut runs inside the polygon that holds its first end: both
// ends on that polygon, distinct positions, not a ring edge, leaving both ends
// into the interior and touching the boundary nowhere else.
bool isCutInsidePolygon(const c_diagonal& cut);

// Releases what a decomposition allocated: the pieces in `pieces` (with their
// vertices), the skeleton records and mouths of run.skeleton, the vertices of
// dropped rings; empties the run's lists that point into them.
void releaseDecomposition(std::vector<c_polygon*>& pieces, DriverState& run);

}  // namespace quor2d::detail
