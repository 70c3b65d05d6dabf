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
#include <memory>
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

    // Coordinates (x0, y0, x1, y1, ...) of a ring that the regions nested
    // in it are runs of: entries stored as such runs share them instead of
    // keeping copies (a nest of regions, each almost the whole ring, would
    // keep the square of the ring's size).
    typedef std::shared_ptr<const std::vector<double>> shared_ring;

    // The cuts stored for k (sealed), or null.
    const cuts* find(const key& k);
    // Stores the cuts of a region (k sealed); an entry already there stays.
    void store(key&& k, cuts&& c);
    // The same, for a region whose point i is the point (base + dir * i)
    // mod size of `ring`: keeps that run, not k's coordinates. A region
    // that is not that run is stored with its own coordinates.
    void store(key&& k, cuts&& c, const shared_ring& ring, long base, int dir);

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
    std::size_t runs() const { return m_runs; }  // entries kept as runs of a shared ring

private:
    struct entry {
        key k;        // coordinates empty when kept as a run of `ring`
        shared_ring ring;
        long base = 0;
        int dir = 1;
        std::size_t points = 0;
        cuts c;
    };
    std::unordered_map<uint64_t, std::vector<entry>> m_entries;
    std::size_t m_count = 0;
    std::size_t m_hits = 0;
    std::size_t m_runs = 0;
    const cuts* lookup(const key& k) const;
    void add(entry&& e);
};
