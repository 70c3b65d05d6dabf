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
//
// Such a nest is as deep as the comb has teeth, and each level's region is a
// copy of almost the whole comb. A level that descends into a pocket holding
// half its ring or more is therefore taken down while that pocket is
// decomposed, and built again from its positions afterwards (see
// suspendLevel, rebuildLevel): the levels that stay built hold less than
// half of their parent's ring each, a geometric sum, and a level has at most
// two such pockets, so it is built at most three times.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "src/bpc.h"
#include "src/quor.h"
#include "src/run_state.h"

namespace quor2d::detail {

namespace {

// One pocket region being decomposed: the region's ring (copies of the
// pocket chain), the way back from the copies to the pocket chain, the
// child decomposer and how far the child has got through its own pockets.
struct bridge_level {
    // The pocket that receives the kids (a pocket of the parent level's
    // child: gone while the parent level is taken down).
    c_BPC* node = nullptr;
    c_ply ring{c_ply::POUT};
    // Every copy with its position in the ring, sorted by the copy's
    // address. Position i stands for the i-th vertex of the pocket chain
    // from bridge_end back to bridge_start.
    struct copy_entry {
        const ply_vertex* copy;
        int position;
    };
    std::vector<copy_entry> copyOf;
    double tau = 0;
    bool cache = false;             // store the cuts when the level closes
    uint64_t keyHash = 0;           // the region's key hash when it opened
    unsigned long linesAtOpen = 0;  // the run's message count when it opened
    bool quiet = true;              // nothing was written for it or a level below
    bool nested = false;            // a level was opened below it
    std::unique_ptr<c_polygon> region;
    std::unique_ptr<c_quor> child;
    std::vector<std::pair<ply_vertex*, ply_vertex*>> bridges;  // of the child's ring
    size_t next = 0;                                           // next bridge the child tries
    c_BPC* pending = nullptr;                                  // child's pocket whose own region is being decomposed

    // Where the ring's positions are found in the first level's ring: its
    // position i is the first ring's vertex (base + dir * i) mod size there,
    // for `count` positions. `placed`: this holds, checked position by
    // position, for this level and every level above it.
    bool placed = false;
    long base = 0;
    int dir = 1;
    int count = 0;
    // For a placed level below the first, what it takes to build it again:
    // the hash of its ring's positions, its bridge count and the kids given
    // so far to the pockets of its child, by bridge number (cuts as the
    // pocket cache keeps them; pockets without kids are left out).
    bool recording = false;
    uint64_t ringHash = 0;
    size_t bridgeCount = 0;
    std::vector<std::pair<size_t, c_pocket_cache::cuts>> given;
    bool suspended = false;  // ring, region and child taken down

    bridge_level() {}
    bridge_level(const bridge_level&) = delete;
    bridge_level& operator=(const bridge_level&) = delete;
    // The ring's vertices go with the level, however the level ends (the
    // child and the region, which refer to them, go first).
    ~bridge_level() {
        child.reset();
        region.reset();
        ring.destroy();
    }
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

// The same key read from a region's ring, from its head on.
void ringKey(const c_ply& ring, double tau, std::size_t size, c_pocket_cache::key& k) {
    k.tau = tau;
    k.xy.clear();
    k.xy.reserve(2 * size);
    ply_vertex* v = ring.getHead();
    do {
        k.xy.push_back(v->getPos()[0]);
        k.xy.push_back(v->getPos()[1]);
        v = v->getNext();
    } while (v != ring.getHead());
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
    if (cuts.size() == 1) {
        addKid(node, at(cuts[0].first), at(cuts[0].second));
        return;
    }
    // Many kids of one chain: their sides come from the chain's prefix sums
    // (and the rest of the ring's, read once), not from a walk each, which
    // for a cut near the bridge's end is a walk round the whole ring.
    const int C = (int)chain.size();
    std::vector<ply_vertex*> forward(chain.rbegin(), chain.rend());  // from bridge_start along next
    c_BPC::ring_sides sides(forward);
    for (const std::pair<int, int>& c : cuts) {
        ply_vertex* t1 = at(c.first);
        ply_vertex* t2 = at(c.second);
        c_BPC* kid = new c_BPC();
        if (t1 != nullptr && t2 != nullptr && kid->build(t2, t1, sides, C - 1 - c.second, C - 1 - c.first) &&
            kid->bridge_start->getNext() != kid->bridge_end) {
            node->kids.push_back(kid);
            kid->parent = node;
        } else {
            delete kid;
        }
    }
}

// The rest of a level once its ring is closed and its first vertex checked:
// the copies' positions, the region, the child, and the child's bridges.
void buildLevel(bridge_level& L, double tau, RunState& run) {
    {
        ply_vertex* c = L.ring.getHead();
        int position = 0;
        do {
            L.copyOf.push_back(bridge_level::copy_entry{c, position++});
            c = c->getNext();
        } while (c != L.ring.getHead());
        std::sort(L.copyOf.begin(), L.copyOf.end(),
                  [](const bridge_level::copy_entry& a, const bridge_level::copy_entry& b) {
                      return std::less<const ply_vertex*>()(a.copy, b.copy);
                  });
    }
    L.count = (int)L.copyOf.size();

    L.region.reset(new c_polygon());
    L.region->push_back(L.ring);
    L.region->build_all();

    // The child's build, up to its pockets: the region's only ring is its
    // outer boundary, whose bridges the child now takes one by one.
    L.child.reset(new c_quor(run));
    L.child->cuts_only = true;
    L.child->tau = tau;
    L.child->findBridges(L.region->front(), L.bridges);
}

// Starts the decomposition of the region of `node` at tolerance tau: builds
// the region and the child and finds the child's bridges. Returns null when
// the region cannot yield a cut (the node then gets no kids). `quiet` tells
// whether building the region wrote nothing.
std::unique_ptr<bridge_level> openLevel(c_BPC* node, double tau, RunState& run, bool& quiet) {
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
    if (!(std::fabs(first[0] - e[0]) <= 1e-10 && std::fabs(first[1] - e[1]) <= 1e-10)) QUOR_ASSERT(false, "src/quor");

    buildLevel(*L, tau, run);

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

// The positions of the first level's ring in ring order: every placed
// level's ring is a run of them (see bridge_level::base). Kept apart from
// the ring, so that the first level too can be taken down.
struct first_ring {
    std::vector<Point2d> at;
    const Point2d& position(const bridge_level& L, int i) const {
        const long n = (long)at.size();
        long k = (L.base + (long)L.dir * i) % n;
        if (k < 0) k += n;
        return at[(size_t)k];
    }
};

// Ends the decomposition of a region once the child has analysed all its
// pockets: the rest of the child's build, then one kid per cut, unless the
// node is gone with its level (`giveKids` false; its parent level gives them
// when it is built again). Returns the cuts as positions in the ring. The
// cuts go to the pocket cache when the level and every level below it wrote
// nothing (a region answered from the cache writes nothing either).
c_pocket_cache::cuts closeLevel(bridge_level& L, RunState& run, bool giveKids) {
    c_quor& child = *L.child;
    child.finishBuild(*L.region, false);

    c_pocket_cache::cuts found;
    for (const c_diagonal& cut : child.cuts) {
        const bridge_level::copy_entry* e1 = copyEntry(L, cut.getV1());
        const bridge_level::copy_entry* e2 = copyEntry(L, cut.getV2());
        found.push_back(std::make_pair(e1 != nullptr ? e1->position : -1, e2 != nullptr ? e2->position : -1));
    }
    // Position i of the ring stands for the i-th chain vertex from
    // bridge_end back, which is how the kids of cached cuts are given too.
    if (giveKids) replayKids(L.node, found);
    if (L.cache && (L.nested || !run.pocket_cache.nested_only) && L.quiet && run.log.lines == L.linesAtOpen) {
        // The region's geometry from its ring, which holds the chain's
        // positions in the order the key takes them.
        c_pocket_cache::key key;
        ringKey(L.ring, L.tau, L.copyOf.size(), key);
        // (The child leaves its region's ring as it found it; the check
        // keeps a changed ring out of the cache all the same.)
        if (key.hash == L.keyHash) run.pocket_cache.store(std::move(key), c_pocket_cache::cuts(found));
    }
    // The kids refer to boundary vertices only: the child, the region and
    // the ring's vertices go.
    L.child.reset();
    L.region.reset();
    L.ring.destroy();
    return found;
}

bool sameBits(const Point2d& a, const Point2d& b) {
    return std::memcmp(&a[0], &b[0], sizeof(double)) == 0 && std::memcmp(&a[1], &b[1], sizeof(double)) == 0;
}

// Places the level `down`, opened for the pocket P of L's child, in the
// first ring. Its ring takes the chain from P's bridge_end back to
// bridge_start, the positions pe, pe - 1, ..., ps of L's ring; that is a
// run of the first ring when it does not wrap around L's ring, and the ring
// built is checked against it position by position (closing a ring may
// reverse or change it).
void placeLevel(const bridge_level& L, const c_BPC* P, bridge_level& down, const first_ring& first) {
    down.placed = false;
    if (!L.placed) return;
    const bridge_level::copy_entry* e = copyEntry(L, P->bridge_end);
    const bridge_level::copy_entry* s = copyEntry(L, P->bridge_start);
    if (e == nullptr || s == nullptr || s->position > e->position) return;
    if (down.count != e->position - s->position + 1) return;
    down.base = L.base + (long)L.dir * e->position;
    down.dir = -L.dir;
    ply_vertex* v = down.ring.getHead();
    for (int i = 0; i < down.count; ++i, v = v->getNext())
        if (!sameBits(v->getPos(), first.position(down, i))) return;
    c_pocket_cache::key key;
    ringKey(down.ring, down.tau, (size_t)down.count, key);
    down.ringHash = key.hash;
    down.bridgeCount = down.bridges.size();
    down.placed = true;
    down.recording = true;
}

// Takes down a placed level while the pocket it is descending into is
// decomposed: only what builds it again stays (its place, its progress, its
// flags and the kids given so far). The level below keeps its own ring; its
// node, a pocket of this level's child, is gone with the child.
void suspendLevel(bridge_level& L) {
    L.child.reset();
    L.region.reset();
    L.ring.destroy();
    std::vector<bridge_level::copy_entry>().swap(L.copyOf);
    std::vector<std::pair<ply_vertex*, ply_vertex*>>().swap(L.bridges);
    L.pending = nullptr;
    L.suspended = true;
}

// Builds a suspended level again once the level below it has closed with
// the cuts `found`: the ring from the first ring, then what openLevel did,
// then the child's pockets tried so far, each given the kids it was given
// before and closed, except the last, which is pending again and gets
// `found`. None of this writes anything: it wrote nothing the first time.
void rebuildLevel(bridge_level& L, const first_ring& first, RunState& run, c_pocket_cache::cuts&& found) {
    c_ply& ring = L.ring;
    ring.beginPoly();
    for (int i = 0; i < L.count; ++i) {
        const Point2d& p = first.position(L, i);
        ring.addVertex(p[0], p[1], false);
    }
    c_run_log orientation;
    ring.endPoly(false, &orientation);
    QUOR_ASSERT(orientation.lines == 0, "src/quor");
    {
        c_pocket_cache::key key;
        ringKey(ring, L.tau, (size_t)L.count, key);
        QUOR_ASSERT(key.hash == L.ringHash, "src/quor");
    }
    buildLevel(L, L.tau, run);
    QUOR_ASSERT(L.bridges.size() == L.bridgeCount && L.next >= 1, "src/quor");
    L.suspended = false;
    ++run.bridge_levels.rebuilt;

    c_quor& child = *L.child;
    const size_t last = L.next - 1;
    size_t k = 0;  // the next record of kids
    for (size_t j = 0; j < last; ++j) {
        c_BPC* pocket = child.openPocket(L.bridges[j].first, L.bridges[j].second);
        if (pocket == nullptr) continue;
        if (k < L.given.size() && L.given[k].first == j) replayKids(pocket, L.given[k++].second);
        child.closePocket(pocket);
    }
    QUOR_ASSERT(k == L.given.size(), "src/quor");
    c_BPC* pocket = child.openPocket(L.bridges[last].first, L.bridges[last].second);
    QUOR_ASSERT(pocket != nullptr, "src/quor");
    replayKids(pocket, found);
    L.pending = pocket;
    if (!found.empty()) L.given.push_back(std::make_pair(last, std::move(found)));
}

// Gives `node` its kids from the pocket cache when its region was
// decomposed before (true), or opens its level (false; `opened` is null
// when the region yields no cut, and `quiet` tells whether opening wrote
// nothing). `given`: the cuts whose kids the node got (none while a level
// is open).
bool kidsFromCache(c_BPC* node, double tau, RunState& run, std::unique_ptr<bridge_level>& opened, bool& quiet,
                   c_pocket_cache::cuts& given) {
    opened.reset();
    quiet = true;
    given.clear();
    if (tooSmall(node, tau)) return true;
    c_pocket_cache::key key;
    const bool useCache = run.pocket_cache.enabled && node->chain_size >= run.pocket_cache.min_chain;
    if (useCache) {
        regionKey(node, tau, key);
        if (const c_pocket_cache::cuts* cuts = run.pocket_cache.find(key)) {
            replayKids(node, *cuts);
            given = *cuts;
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
    RunState& run = *m_run;
    std::vector<std::unique_ptr<bridge_level>> levels;
    first_ring first;
    {
        std::unique_ptr<bridge_level> L;
        bool quiet = true;
        c_pocket_cache::cuts given;
        kidsFromCache(top, tau, run, L, quiet, given);
        if (L != nullptr) {
            // Every other level is a run of the first level's ring, whose
            // positions are kept for the whole nest. The first level is
            // placed there from position 0 on and, like the levels below,
            // records what it takes to build it again.
            first.at.reserve((size_t)L->count);
            ply_vertex* v = L->ring.getHead();
            do {
                first.at.push_back(v->getPos());
                v = v->getNext();
            } while (v != L->ring.getHead());
            L->placed = true;
            c_pocket_cache::key key;
            ringKey(L->ring, L->tau, (size_t)L->count, key);
            L->ringHash = key.hash;
            L->bridgeCount = L->bridges.size();
            L->recording = true;
            levels.push_back(std::move(L));
        }
    }
    const RunState::level_setting& setting = run.bridge_levels;

    while (!levels.empty()) {
        run.limit.check();
        bridge_level& L = *levels.back();
        c_quor& child = *L.child;
        // A pocket of the child whose region is done: finish its analysis.
        if (L.pending != nullptr) {
            child.closePocket(L.pending);
            L.pending = nullptr;
        }
        if (L.next < L.bridges.size()) {
            const size_t j = L.next++;
            const std::pair<ply_vertex*, ply_vertex*>& br = L.bridges[j];
            c_BPC* pocket = child.openPocket(br.first, br.second);
            if (pocket == nullptr) continue;
            L.pending = pocket;
            // Decompose the pocket's region one level down (nothing to do
            // when it is too small or known); the pocket is finished when
            // this level is on top again.
            std::unique_ptr<bridge_level> down;
            bool quiet = true;
            c_pocket_cache::cuts given;
            kidsFromCache(pocket, child.tau, run, down, quiet, given);
            if (!quiet) L.quiet = false;
            if (down == nullptr) {
                if (L.recording && !given.empty()) L.given.push_back(std::make_pair(j, std::move(given)));
                continue;
            }
            L.nested = true;
            placeLevel(L, pocket, *down, first);
            // A level that has written nothing is built again exactly as it
            // was (the first level too, its positions being kept apart, when
            // it is big enough for that to pay: a small one is kept).
            if (setting.suspend && L.placed && (levels.size() > 1 || L.count >= setting.first_min) &&
                (double)pocket->chain_size >= setting.share * L.count && L.quiet && run.log.lines == L.linesAtOpen)
                suspendLevel(L);
            levels.push_back(std::move(down));
            continue;
        }
        const bool parentSuspended = levels.size() > 1 && levels[levels.size() - 2]->suspended;
        c_pocket_cache::cuts found = closeLevel(L, run, !parentSuspended);
        const bool quiet = L.quiet;
        levels.pop_back();
        if (levels.empty()) break;
        bridge_level& up = *levels.back();
        if (!quiet) up.quiet = false;
        if (up.suspended) rebuildLevel(up, first, run, std::move(found));
        else if (up.recording && !found.empty()) up.given.push_back(std::make_pair(up.next - 1, std::move(found)));
    }
}

}  // namespace quor2d::detail
