// Bridge decomposition: the region of a pocket (between its boundary chain
// and its bridge) is decomposed by a child decomposer, and every cut the
// child chooses becomes the bridge of a kid pocket.
//
// The child's own pockets get their kids the same way, so the analysis nests
// as deep as the pockets do: a comb whose teeth end on one line, or a zigzag
// under one hull edge, nests about one level per tooth. The levels are
// therefore kept on an explicit stack, not on the call stack; each level runs
// exactly the steps the child's build would run, in the same order. A region
// that cannot yield a cut is not decomposed at all (see openLevel), and a
// region decomposed before in the run gets its kids from the run's pocket
// cache (see c_pocket_cache).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "src/bpc.h"
#include "src/quor.h"
#include "src/quor_use.h"

namespace {

// One pocket region being decomposed: the region's ring (copies of the
// pocket chain), the way back from the copies to the boundary vertices, the
// child decomposer and how far the child has got through its own pockets.
struct bridge_level {
    c_BPC* node = nullptr;  // the pocket that receives the kids
    c_ply ring{c_ply::POUT};
    // Every copy with the boundary vertex it stands for and its position in
    // the ring, sorted by the copy's address.
    struct copy_entry {
        const ply_vertex* copy;
        ply_vertex* vertex;
        int position;
    };
    std::vector<copy_entry> copyOf;
    double tau = 0;
    bool cache = false;            // store the cuts when the level closes
    uint64_t keyHash = 0;          // the region's key hash when it opened
    unsigned long linesAtOpen = 0; // the run's message count when it opened
    bool quiet = true;             // nothing was written for it or a level below
    bool nested = false;           // a level was opened below it
    std::unique_ptr<c_polygon> region;
    std::unique_ptr<c_quor> child;
    std::vector<std::pair<ply_vertex*, ply_vertex*>> bridges;  // of the child's ring
    size_t next = 0;            // next bridge the child tries
    c_BPC* pending = nullptr;   // child's pocket whose own region is being decomposed
};

// True when some pocket of the bridges' ring has a vertex at tau or more
// from its bridge (measured as the pocket's minima are). Pockets that are
// built the way the child builds them are probed and dropped again.
bool hasDeepPocket(const std::vector<std::pair<ply_vertex*, ply_vertex*>>& bridges, float ftau) {
    for (const std::pair<ply_vertex*, ply_vertex*>& br : bridges) {
        c_BPC probe;
        if (!probe.build(br.first, br.second)) continue;
        for (ply_vertex* v = probe.bridge_start;; v = v->getNext()) {
            if (!(probe.dist2Bridge(v->getPos()) < ftau)) return true;
            if (v == probe.bridge_end) break;
        }
    }
    return false;
}

// A pocket region smaller than tau across holds no vertex at tau or more
// from any bridge of its own (every such distance is at most the diagonal
// of its bounding box), so its decomposition finds no notch and no cut: the
// node gets no kids, and the region need not be built. The margin keeps the
// distances' rounding to float on the safe side.
bool tooSmall(const c_BPC* node, double tau) {
    ply_vertex* start = node->bridge_start;
    ply_vertex* end = node->bridge_end;
    const Point2d& p0 = end->getPos();
    double lo[2] = {p0[0], p0[1]}, hi[2] = {p0[0], p0[1]};
    for (ply_vertex* v = end; v != start;) {
        v = v->getPre();
        const Point2d& p = v->getPos();
        for (int c = 0; c < 2; ++c) {
            if (p[c] < lo[c]) lo[c] = p[c];
            if (p[c] > hi[c]) hi[c] = p[c];
        }
    }
    return std::hypot(hi[0] - lo[0], hi[1] - lo[1]) < 0.99 * tau;
}

// The region of `node` as the pocket cache knows it: the pocket chain from
// bridge_end back to bridge_start (the region's ring order) and tau.
void regionKey(const c_BPC* node, double tau, c_pocket_cache::key& k) {
    k.tau = tau;
    k.xy.clear();
    k.xy.reserve(2 * (std::size_t)node->chain_size);
    for (ply_vertex* v = node->bridge_end;; v = v->getPre()) {
        k.xy.push_back(v->getPos()[0]);
        k.xy.push_back(v->getPos()[1]);
        if (v == node->bridge_start) break;
    }
    k.seal();
}

// The kid of `node` for a cut of its region between boundary vertices t1
// and t2 (null: an end that stands for no boundary vertex, no kid).
void addKid(c_BPC* node, ply_vertex* t1, ply_vertex* t2) {
    c_BPC* kid = new c_BPC();
    if (t1 != nullptr && t2 != nullptr && kid->build(t2, t1) && kid->bridge_start->getNext() != kid->bridge_end) {
        node->kids.push_back(kid);
        kid->parent = node;
    } else {
        delete kid;
    }
}

// Gives `node` the kids of cuts found for the same region before (their
// ends are positions in the chain from bridge_end back to bridge_start).
void replayKids(c_BPC* node, const c_pocket_cache::cuts& cuts) {
    if (cuts.empty()) return;
    std::vector<ply_vertex*> chain;
    chain.reserve((std::size_t)node->chain_size);
    for (ply_vertex* v = node->bridge_end;; v = v->getPre()) {
        chain.push_back(v);
        if (v == node->bridge_start) break;
    }
    auto at = [&chain](int i) { return i >= 0 && (size_t)i < chain.size() ? chain[i] : nullptr; };
    for (const std::pair<int, int>& c : cuts) addKid(node, at(c.first), at(c.second));
}

// Starts the decomposition of the region of `node` at tolerance tau: builds
// the region and the child and finds the child's bridges. Returns null when
// the region cannot yield a cut (the node then gets no kids). `quiet` tells
// whether building the region wrote nothing.
std::unique_ptr<bridge_level> openLevel(c_BPC* node, double tau, Draw_Decoration& run, bool& quiet) {
    ply_vertex* start = node->bridge_start;
    ply_vertex* end = node->bridge_end;
    quiet = true;

    std::unique_ptr<bridge_level> L(new bridge_level());
    L->node = node;
    L->linesAtOpen = run.log.lines;

    // The pocket chain in reverse order: counter-clockwise once closed. An
    // orientation warning goes to the standard error stream as it always
    // did; it is only counted here.
    c_ply& ring = L->ring;
    ring.beginPoly();
    for (ply_vertex* v = end;; v = v->getPre()) {
        ring.addVertex(v->getPos()[0], v->getPos()[1], false);
        if (v == start) break;
    }
    c_run_log orientation;
    ring.endPoly(false, &orientation);
    quiet = orientation.lines == 0;
    L->quiet = quiet;

    const Point2d& first = ring.getHead()->getPos();
    const Point2d& e = end->getPos();
    if (!(std::fabs(first[0] - e[0]) <= 1e-10 && std::fabs(first[1] - e[1]) <= 1e-10))
        QUOR_ASSERT(false, "src/quor");

    {
        ply_vertex* c = ring.getHead();
        ply_vertex* v = end;
        int position = 0;
        do {
            L->copyOf.push_back(bridge_level::copy_entry{c, v, position++});
            c = c->getNext();
            v = v->getPre();
        } while (c != ring.getHead());
        std::sort(L->copyOf.begin(), L->copyOf.end(),
                  [](const bridge_level::copy_entry& a, const bridge_level::copy_entry& b) {
                      return std::less<const ply_vertex*>()(a.copy, b.copy);
                  });
    }

    L->region.reset(new c_polygon());
    L->region->push_back(ring);
    L->region->build_all();

    // The child's build, up to its pockets: the region's only ring is its
    // outer boundary, whose bridges the child now takes one by one.
    L->child.reset(new c_quor(run));
    L->child->cuts_only = true;
    L->child->tau = tau;
    L->child->findBridges(L->region->front(), L->bridges);

    // A pocket keeps as its minima only vertices of its own chain at tau or
    // more from its bridge, whatever kids it has. When no pocket of the
    // region has such a vertex, the child finds no notch and chooses no cut,
    // so the node gets no kids: the pockets' own regions, however deep they
    // nest, need not be decomposed. (A comb whose shallow teeth end on one
    // line nests one level per tooth, each level a copy of almost the whole
    // comb.)
    if (!hasDeepPocket(L->bridges, (float)tau)) {
        L->child.reset();
        L->region.reset();
        L->ring.destroy();
        return nullptr;
    }
    return L;
}

// The entry of a copy in the region's ring (null for any other vertex).
const bridge_level::copy_entry* copyEntry(const bridge_level& L, const ply_vertex* c) {
    auto it = std::lower_bound(L.copyOf.begin(), L.copyOf.end(), c,
                               [](const bridge_level::copy_entry& a, const ply_vertex* key) {
                                   return std::less<const ply_vertex*>()(a.copy, key);
                               });
    return (it != L.copyOf.end() && it->copy == c) ? &*it : nullptr;
}

// Ends the decomposition of a region once the child has analysed all its
// pockets: the rest of the child's build, then one kid per cut. The cuts
// go to the pocket cache when the level and every level below it wrote
// nothing (a region answered from the cache writes nothing either).
void closeLevel(bridge_level& L, Draw_Decoration& run) {
    c_quor& child = *L.child;
    child.finishBuild(*L.region, false);

    c_BPC* node = L.node;
    c_pocket_cache::cuts found;
    for (const c_diagonal& cut : child.cuts) {
        const bridge_level::copy_entry* e1 = copyEntry(L, cut.getV1());
        const bridge_level::copy_entry* e2 = copyEntry(L, cut.getV2());
        found.push_back(std::make_pair(e1 != nullptr ? e1->position : -1, e2 != nullptr ? e2->position : -1));
        addKid(node, e1 != nullptr ? e1->vertex : nullptr, e2 != nullptr ? e2->vertex : nullptr);
    }
    if (L.cache && (L.nested || !run.pocket_cache.nested_only) && L.quiet && run.log.lines == L.linesAtOpen) {
        // The region's geometry from its ring, which holds the chain's
        // positions in the order the key takes them.
        c_pocket_cache::key key;
        key.tau = L.tau;
        key.xy.reserve(2 * L.copyOf.size());
        ply_vertex* v = L.ring.getHead();
        do {
            key.xy.push_back(v->getPos()[0]);
            key.xy.push_back(v->getPos()[1]);
            v = v->getNext();
        } while (v != L.ring.getHead());
        key.seal();
        // (The child leaves its region's ring as it found it; the check
        // keeps a changed ring out of the cache all the same.)
        if (key.hash == L.keyHash) run.pocket_cache.store(std::move(key), std::move(found));
    }
    // The kids refer to boundary vertices only: the child, the region and
    // the ring's vertices go.
    L.child.reset();
    L.region.reset();
    L.ring.destroy();
}

// Gives `node` its kids from the pocket cache when its region was
// decomposed before (true), or opens its level (false; `opened` is null
// when the region yields no cut, and `quiet` tells whether opening wrote
// nothing).
bool kidsFromCache(c_BPC* node, double tau, Draw_Decoration& run, std::unique_ptr<bridge_level>& opened,
                   bool& quiet) {
    opened.reset();
    quiet = true;
    if (tooSmall(node, tau)) return true;
    c_pocket_cache::key key;
    const bool useCache = run.pocket_cache.enabled && node->chain_size >= run.pocket_cache.min_chain;
    if (useCache) {
        regionKey(node, tau, key);
        if (const c_pocket_cache::cuts* cuts = run.pocket_cache.find(key)) {
            replayKids(node, *cuts);
            return true;
        }
    }
    const unsigned long lines = run.log.lines;
    opened = openLevel(node, tau, run, quiet);
    if (opened != nullptr) {
        if (useCache) run.pocket_cache.opened(key);
        opened->cache = useCache;
        opened->tau = tau;
        opened->keyHash = key.hash;
    } else if (useCache && !run.pocket_cache.nested_only && quiet && run.log.lines == lines) {
        run.pocket_cache.store(std::move(key), c_pocket_cache::cuts());
    }
    return false;
}

}  // namespace

void c_quor::decompose_bridge(c_BPC* top) {
    std::vector<std::unique_ptr<bridge_level>> levels;
    {
        std::unique_ptr<bridge_level> L;
        bool quiet = true;
        kidsFromCache(top, tau, *m_run, L, quiet);
        if (L != nullptr) levels.push_back(std::move(L));
    }

    while (!levels.empty()) {
        bridge_level& L = *levels.back();
        c_quor& child = *L.child;
        // A pocket of the child whose region is done: finish its analysis.
        if (L.pending != nullptr) {
            child.closePocket(L.pending);
            L.pending = nullptr;
        }
        if (L.next < L.bridges.size()) {
            const std::pair<ply_vertex*, ply_vertex*>& br = L.bridges[L.next++];
            c_BPC* pocket = child.openPocket(br.first, br.second);
            if (pocket == nullptr) continue;
            L.pending = pocket;
            // Decompose the pocket's region one level down (nothing to do
            // when it is too small or known); the pocket is finished when
            // this level is on top again.
            std::unique_ptr<bridge_level> down;
            bool quiet = true;
            kidsFromCache(pocket, child.tau, *m_run, down, quiet);
            if (!quiet) L.quiet = false;
            if (down != nullptr) {
                L.nested = true;
                levels.push_back(std::move(down));
            }
            continue;
        }
        closeLevel(L, *m_run);
        const bool quiet = L.quiet;
        levels.pop_back();
        if (!quiet && !levels.empty()) levels.back()->quiet = false;
    }
}
