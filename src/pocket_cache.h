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

private:
    struct entry {
        key k;
        cuts c;
    };
    std::unordered_map<uint64_t, std::vector<entry>> m_entries;
    std::size_t m_count = 0;
    std::size_t m_hits = 0;
    const cuts* lookup(const key& k) const;
};
