// The decomposer: finds the cuts that split one polygon with holes into
// pieces whose notches are all resolved. One build runs the whole pipeline:
// pocket trees of the boundary and of the holes, feature points, simplified
// polygon, candidate cuts, cut sets and the knapsack selection.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/cutset.h"
#include "src/diagonal2.h"
#include "src/polygon.h"

namespace quor2d::detail {

class c_BPC;
class RunState;
class HoleDiagonal;
struct c_approx_scratch;

// Total order on vertices that does not depend on memory addresses: the
// vertex's creation serial. Every ordered vertex list of a build uses it.
struct quor_vertex_less {
    bool operator()(const ply_vertex* a, const ply_vertex* b) const;
};

class c_quor {
public:
    // A decomposer with a run record of its own (marker values, messages,
    // drawing records), as for a run of its own.
    c_quor();
    // A decomposer of the given run: it takes its marker values from the
    // run, reports to it and hands it to its child decomposers.
    explicit c_quor(RunState& run);
    // Releases the pocket trees, simplified rings, dropped tiny holes and
    // child decomposers of its builds. Vertex links into them (bpc, other_v)
    // are left as they are: a caller that decomposes the same vertices again
    // resets their annotations first, as the decomposition driver does.
    ~c_quor();
    c_quor(const c_quor&) = delete;
    c_quor& operator=(const c_quor&) = delete;

    // --- core --------------------------------------------------------------
    // Computes the cuts of `polygon` at tolerance tau into `cuts`.
    // resolveCuts: repair chosen cuts that cross the boundary and clean up.
    void build(c_polygon& polygon, double tau, bool resolveCuts);
    // What build does once the pocket trees are built (buildBPC done).
    void finishBuild(c_polygon& polygon, bool resolveCuts);
    void buildCutSets(std::list<ply_vertex*>& notches);
    double keepKBest(std::list<ply_vertex*>& notches, std::vector<c_diagonal>& out);
    // Appends every vertex of first and second once, in quor_vertex_less order.
    void combineMinimumPnts(std::list<ply_vertex*>& first, std::list<ply_vertex*>& second, std::list<ply_vertex*>& out);
    void resolveIntersectedCuts(c_polygon& polygon);

    // Candidate filter and store, called by the triangulation (c_cdt::build).
    bool isDiagonal(ply_vertex* a, ply_vertex* b, c_polygon& first, c_polygon& second);
    void addDiagonal(ply_vertex* a, ply_vertex* b, c_polygon& polygon);
    // The pocket-link and ring-link tests of isDiagonal alone.
    bool is_bridge_breaking(const ply_vertex* a, const ply_vertex* b);

    // Empties every list and the ring lists of both member polygons. What the
    // builds allocated stays owned by this object until it is destroyed.
    void clear();

    // --- feature points and pocket minima ------------------------------------
    void buildBPC(c_polygon& polygon);
    void buildBPC_from_ext(c_ply& ring);
    // The steps of buildBPC_from_ext, for the bridge decomposition, which
    // runs them level by level without recursing: the bridges of the ring's
    // hull, in hull order (none for a ring of at most 3 vertices); a pocket
    // for one bridge (null when it does not build); the rest of a pocket's
    // analysis once its kids are attached.
    void findBridges(c_ply& ring, std::vector<std::pair<ply_vertex*, ply_vertex*>>& bridges);
    c_BPC* openPocket(ply_vertex* u, ply_vertex* w);
    void closePocket(c_BPC* node);
    void collectPMs(std::list<c_BPC*>& nodes);
    void collectConvexFeatPnts(c_polygon& polygon, std::list<ply_vertex*>& out);
    void collectOutConvexFeatPnts(c_ply& ring, std::list<ply_vertex*>& out);
    void collectListFeatPnts(std::list<ply_vertex*>& run, std::list<ply_vertex*>& out);
    void collectOutBoundFeatPnts();
    void collectTotalFeatPnts();
    void create_simplified_and_reduced(c_polygon& polygon);
    void buildSimpliedPly(c_ply& src, c_ply& dst);

    // --- holes -----------------------------------------------------------------
    void decompose_hole(c_ply& hole, std::list<ply_vertex*>& pms, std::list<ply_vertex*>& features);
    void findFeatAndConcavityForComplexHole(c_ply& hole, std::vector<ply_vertex*>& points, std::list<ply_vertex*>& pms,
                                            std::list<ply_vertex*>& features, double tau, HoleDiagonal* root);
    void collectFeatPntBetweenCuts(c_ply& hole, std::vector<ply_vertex*>& points, std::list<ply_vertex*>& pms,
                                   std::list<ply_vertex*>& features, double tau, std::vector<HoleDiagonal*>& nodes,
                                   bool flag);

    // --- bridges ---------------------------------------------------------------
    // Gives a top-level pocket its kid pockets by decomposing the pocket region.
    void decompose_bridge(c_BPC* node);

    // --- data --------------------------------------------------------------------
    std::list<c_BPC*> bpcs;
    c_polygon reduced_polygon;
    c_polygon simplified_polygon;
    int feature_flag;
    std::list<ply_vertex*> pms;
    std::vector<c_cutset> all_cutsets;
    std::vector<c_diagonal> all_diagonals;
    std::vector<c_diagonal> cuts;
    double tau;
    std::list<ply_vertex*> inner_pms;
    std::list<ply_vertex*> inner_features;
    std::list<ply_vertex*> convex_features;
    std::list<ply_vertex*> outbound_features;
    std::list<ply_vertex*> total_features;
    std::list<ply_vertex*> minimum_points;
    std::vector<ply_vertex*> bridge_starts;
    std::vector<ply_vertex*> bridge_ends;
    // The root cut of the last complex hole measured (the hole whose inside
    // needed nested cuts); empty when there was none.
    c_diagonal root_cut;
    // Set by a caller that reads only `cuts` and discards the decomposer and
    // the polygon's annotations afterwards (the pocket-region decomposition):
    // a build without notches then ends right after finding none.
    bool cuts_only = false;

    RunState& run() { return *m_run; }

private:
    std::unique_ptr<RunState> m_own_run;  // for a decomposer without a run
    RunState* m_run;
    // Ownership of what the builds allocate (released by the destructor, never
    // by clear): vertex links made during a build (bpc, other_v) point into
    // these objects and are followed until the build is over.
    std::vector<c_BPC*> m_owned_pockets;   // top-level pocket trees
    std::list<c_ply> m_owned_rings;        // simplified rings and holes dropped as tiny (with their vertices)
    std::vector<c_quor*> m_hole_children;  // child decomposers of holes

    // The pocket chains is_bridge_breaking walked, kept while the candidate
    // cuts of one build are tested (the rings do not change meanwhile): a
    // notch with a fan of thousands of candidates asks about the same long
    // chain for each of them. Each entry holds the chain's vertices, sorted
    // by address; a few entries, the oldest replaced first.
    struct pocket_chain {
        const c_BPC* node = nullptr;
        std::vector<const ply_vertex*> vertices;
    };
    static const unsigned POCKET_CHAINS = 4;
    pocket_chain m_pocketChains[POCKET_CHAINS];
    unsigned m_pocketChainNext = 0;
    bool m_pocketChainsOn = false;
    // True when x is on the chain of `node` (see onPocketChain in quor.cpp).
    bool onPocketChainCached(const c_BPC* node, const ply_vertex* x);
    void clearPocketChains();

    // Where each vertex of the polygon being built sits in its ring (ring
    // number, position from the ring's head), made on first use while the
    // candidates are tested and dropped afterwards: a chain whose start is on
    // these rings is answered by comparing positions, without building its
    // sorted list. A spiral corridor asks about more long chains per build
    // than the few kept above. `m_chain_polygon` is null outside that
    // stretch.
    struct ring_pos {
        int ring;
        int pos;
    };
    c_polygon* m_chain_polygon = nullptr;
    std::unordered_map<const ply_vertex*, ring_pos> m_ring_pos;
    std::vector<int> m_ring_sizes;
    // Sets `decided` when the positions answer; the answer is the walk's.
    bool onPocketChainIndexed(const c_BPC* node, const ply_vertex* x, bool& decided);
};

// Diameter poles m1, m2 and width pole m3 of a ring; returns
// min(2 * width, diameter). m1 and m2 keep the diameter as concavity.
double determineConcavityForConvexHole(c_ply& ring, ply_vertex*& m1, ply_vertex*& m2, ply_vertex*& m3);

// Splits a ring at its diameter poles into the halves m1..m2 and m2..m1
// (following next, poles included), simplifies each with the chain method at
// tol and appends the kept ring vertices of each half, in order. `scratch`
// is working storage for the simplification.
void simplifyConvexHalves(ply_vertex* m1, ply_vertex* m2, double tol, std::list<ply_vertex*>& kept1,
                          std::list<ply_vertex*>& kept2, c_approx_scratch& scratch);

}  // namespace quor2d::detail
