// Bridge-pocket tree: one node per bridge (a segment between two boundary
// vertices lying outside the polygon) with the boundary chain it spans, the
// concavity vertices of that pocket and the smaller pockets nested in it.
#pragma once

#include <list>
#include <unordered_map>
#include <vector>

#include "mathtool/Point.h"

namespace quor2d::detail {

class ply_vertex;
struct c_flag_source;
struct c_approx_scratch;

class c_BPC {
public:
    // Empty node: null bridge ends and parent, empty lists. Every node gets
    // a serial number used to order nodes deterministically (increasing in
    // creation order on each thread: only the order of one run's nodes,
    // all made on its thread, is ever used).
    c_BPC();

    // Tries to make the bridge u-w into a pocket. On success sets
    // bridge_start, bridge_end (the pocket chain, closed by the bridge, turns
    // clockwise) and chain_size, and returns true. Fails for neighbouring
    // vertices and for chains whose area value is within +-1e-10.
    bool build(ply_vertex* u, ply_vertex* w);

    // The sides of many bridges of one ring, decided from prefix sums of the
    // ring's shoelace terms: the area value bridgeArea gives (float,
    // accumulated edge by edge about the chain's mean) lies within a
    // rigorous error bound of the exact doubled area, which two prefix sums
    // give in constant time. A comparison the bound cannot decide is left to
    // bridgeArea itself. Positions count from `first` along next.
    class ring_sides {
    public:
        // Holds the chain `chain` (in next order, chain[i]->getNext() is
        // chain[i + 1]); the rest of its ring is read the first time a walk
        // leaves the chain. Unusable (every side undecided) when the chain
        // is not linked that way.
        explicit ring_sides(const std::vector<ply_vertex*>& chain);
        // +1 when bridgeArea(at(a), at(b)) is above 1e-10, -1 when below
        // -1e-10, 0 when the bound cannot tell (or the walk is short enough
        // to be taken). `count` gets the vertices from a to b, both included.
        int side(int a, int b, int& count);
        // True when position p holds v.
        bool holds(int p, const ply_vertex* v) const { return p >= 0 && (size_t)p < at_.size() && at_[(size_t)p] == v; }

    private:
        void add(ply_vertex* v);
        bool close();  // reads the rest of the ring; false if it is not closed
        std::vector<ply_vertex*> at_;
        std::vector<double> G_;  // G_[i]: sum of the terms of edges 0..i-1 about o_
        std::vector<double> H_;  // H_[i]: sum of |G_[j]| for j < i
        Point2d o_;
        double lo_[2] = {0, 0}, hi_[2] = {0, 0};
        int chain_ = 0;   // positions of the chain
        int closed_ = 0;  // 1: the whole ring is held, -1: it cannot be
        bool usable_ = false;
    };
    // build(u, w) with u = sides.at(pu) and w = sides.at(pw): the same
    // result, with the area walks the sides decide left out.
    bool build(ply_vertex* u, ply_vertex* w, ring_sides& sides, int pu, int pw);

    // Twice the signed area of the ring u, ..., w (following next, closed by
    // w->u): the value a c_ply of copies of those positions gives with
    // getArea(), computed on the chain in place.
    static float bridgeArea(ply_vertex* u, ply_vertex* w);
    // The same; `count` gets the number of vertices from u to w (both
    // included) when the walk reaches w, else -1.
    static float bridgeArea(ply_vertex* u, ply_vertex* w, int& count);

    // Clamped distance from p to the bridge segment, rounded to float.
    float dist2Bridge(const Point2d& p) const;

    // Inserts n into this node's subtree by containment of chain index
    // intervals (indices in the vertices' flag, set by reorganize_kids_f).
    void insert2tree(c_BPC* n);

    // Nests the current kids by containment; fills kid_endpoints. Run once.
    void reorganize_kids_f();

    // Keeps the concavity vertices at distance >= tau from the bridge and
    // sets their concavity to that distance.
    void determine_PM(float tau);

    // Measures the concavity vertices of this node and (first) of its whole
    // subtree. `flag` is accepted and ignored.
    // Marker values come from `flags`.
    void determineConcavity(float tau, bool flag, c_flag_source& flags);
    // The same with the caller's working storage for the simplification of
    // the pocket envelopes.
    void determineConcavity(float tau, bool flag, c_flag_source& flags, c_approx_scratch& scratch);

    // Fills `out` with the pocket chain minus the interiors of the kids that
    // have concavities (`out` is emptied first).
    void getVerticesExcludingKidPockets_f(std::list<ply_vertex*>& out, c_flag_source& flags);

    // Appends to `out`, in chain order, every chain vertex that is a bridge
    // end of this node or of any kid, or is in `features`.
    void getSortedFeatures_f(const std::list<ply_vertex*>& features, std::list<ply_vertex*>& out, c_flag_source& flags);

    // Positions along one chain (a top-level pocket's chain, numbered from
    // its bridge start), so that the two lists above are made from the
    // kids' and features' positions instead of a walk over the whole
    // chain: a nested pocket's chain is a stretch of its top-level
    // pocket's chain, and in a deep nest (a spiral corridor) every level
    // walked almost all of it.
    struct chain_index {
        std::vector<ply_vertex*> at;                     // vertex at each position
        std::unordered_map<const ply_vertex*, int> pos;  // position of each vertex
        // The position of v, or -1 when v is not on the chain.
        int find(const ply_vertex* v) const {
            auto i = pos.find(v);
            return i == pos.end() ? -1 : i->second;
        }
    };
    // The same lists, read from `index` where this node's chain and every
    // stretch they look at lie on the indexed chain in order; otherwise as
    // above. The vertices' flag fields get the same values, except that the
    // interiors of the excluded kid pockets keep theirs instead of taking
    // the fresh marker: the field is only ever compared with a marker taken
    // later (or read as a position written just before), which equals
    // neither the fresh marker nor an earlier value (0, a negated position,
    // an earlier marker of either counter) while the first counter stays
    // below the second's start.
    void getVerticesExcludingKidPockets_f(std::list<ply_vertex*>& out, c_flag_source& flags, const chain_index* index);
    void getSortedFeatures_f(const std::list<ply_vertex*>& features, std::list<ply_vertex*>& out, c_flag_source& flags,
                             const chain_index* index);

    std::list<ply_vertex*>& getConcavities() { return concavities; }
    const std::list<ply_vertex*>& getConcavities() const { return concavities; }

    // Nodes do not own their kids: whoever creates the nodes releases them.
    // destroyTree deletes `node` and all its kids recursively (null is fine).
    static void destroyTree(c_BPC* node);

    ply_vertex* bridge_start;
    ply_vertex* bridge_end;
    std::list<ply_vertex*> concavities;
    std::list<ply_vertex*> kid_endpoints;
    int chain_size;
    std::list<c_BPC*> kids;
    c_BPC* parent;
    float tau;

    // Creation order of the node; breaks ties when kids are sorted so that
    // runs never depend on memory addresses.
    unsigned long serial;

private:
    bool buildWith(ply_vertex* u, ply_vertex* w, ring_sides* sides, int pu, int pw);
    void determineConcavity_real(float t, bool flag, c_flag_source& flags, c_approx_scratch& scratch,
                                 const chain_index* index);
};

}  // namespace quor2d::detail
