// The kids found for pocket regions earlier in a run, by the region's exact
// geometry.
//
// The decomposition of a pocket's region depends on nothing but the
// region's vertex positions (in ring order) and the tolerance: the region is
// a fresh ring of copies, and its child decomposer reads nothing else of the
// run but fresh marker values. The iterative driver decomposes every piece
// again, and a piece keeps most pockets of the polygon it was cut from, so
// the same regions come back pass after pass, and with them the whole
// nested analysis below them (a comb whose teeth end on one line nests one
// level per tooth: every pass would redo all levels). A region met again is
// answered from here; its kids come out exactly as a fresh decomposition
// makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor2d::detail {

class c_pocket_cache {
public:
    // A region: its ring's coordinates (x0, y0, x1, y1, ...) and the tolerance.
    struct key {
        double tau = 0;
        std::vector<double> xy;
        uint64_t hash = 0;  // of tau and xy, set by seal()
        void seal();
    };
    // The region's cuts, each as the positions of its two ends in the ring
    // (-1: an end that is no vertex of the ring), in the child's order.
    typedef std::vector<std::pair<int, int>> cuts;

    // The cuts stored for k (sealed), or null.
    const cuts* find(const key& k);
    // Stores the cuts of a region (k sealed); an entry already there stays.
    void store(key&& k, cuts&& c);
    // Tells the cache that a region not found is being decomposed (k
    // sealed). Levels open from the outside in and close, and are stored,
    // from the inside out: taking the points of the outer regions first
    // lets the inner ones, stretches of them, be stored as a run or two.
    void opened(const key& k);

    // false: every region is decomposed afresh (for checks).
    bool enabled = true;
    // Regions of fewer pocket-chain vertices are decomposed again: that
    // costs about what keeping and finding them would.
    int min_chain = 32;
    // true: only regions whose decomposition opened levels below them are
    // kept; a region without costs about as much to decompose again as to
    // keep (and big rings have many).
    bool nested_only = true;
    std::size_t size() const { return m_count; }
    std::size_t hits() const { return m_hits; }

    // Points held for the stored regions' coordinates (each region keeps
    // only runs into them; see below).
    std::size_t stored_points() const { return m_points.size() / 2; }
    std::size_t stored_runs() const { return m_runCount; }

private:
    // A stretch of consecutive points of m_points, walked forwards (dir 1)
    // or backwards (dir -1) from `start`.
    struct run {
        uint32_t start;
        int32_t dir;
        uint32_t count;
    };
    // A region's coordinates are kept as runs into one array of points
    // shared by all regions. Nested regions are stretches of the regions
    // around them, walked the other way, and the regions of a later pass
    // are those of an earlier one with a few teeth cut off: most regions
    // come down to a few runs, where a copy of each would make the cache
    // grow with depth times boundary.
    struct entry {
        uint64_t hash;
        double tau;
        std::size_t points;
        std::vector<run> runs;
        cuts c;
    };
    std::unordered_map<uint64_t, std::vector<entry>> m_entries;
    // The points (x0, y0, x1, y1, ...), and an open-addressing table of
    // where each point first appears in them, by its exact bits (empty
    // slots hold no_point).
    std::vector<double> m_points;
    std::vector<uint32_t> m_slots;
    static constexpr uint32_t no_point = 0xffffffffu;
    std::size_t m_count = 0;
    std::size_t m_hits = 0;
    std::size_t m_runCount = 0;
    const cuts* lookup(const key& k) const;
    bool matches(const entry& e, const key& k) const;
    bool pointIs(std::size_t i, const double* xy) const;
    bool extend(run& r, const double* xy) const;
    void runsOf(const key& k, std::vector<run>& runs);
    uint32_t pointIndex(const double* xy);
};

}  // namespace quor2d::detail
