// Bridge decomposition: the region of a pocket (between its boundary chain
// and its bridge) is decomposed by a child decomposer, and every cut the
// child chooses becomes the bridge of a kid pocket.
//
// The child's own pockets get their kids the same way, so the analysis nests
// as deep as the pockets do: a comb whose teeth end on one line, or a zigzag
// under one hull edge, nests about one level per tooth. The levels are
// therefore kept on an explicit stack, not on the call stack; each level runs
// exactly the steps the child's build would run, in the same order. A region
// that cannot yield a cut is not decomposed at all (see openLevel).
#include <algorithm>
#include <cmath>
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
    // (copy, boundary vertex) pairs sorted by the copy's address.
    std::vector<std::pair<const ply_vertex*, ply_vertex*>> copyOf;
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

// Starts the decomposition of the region of `node` at tolerance tau: builds
// the region and the child and finds the child's bridges. Returns null when
// the region cannot yield a cut (the node then gets no kids).
std::unique_ptr<bridge_level> openLevel(c_BPC* node, double tau, Draw_Decoration& run) {
    ply_vertex* start = node->bridge_start;
    ply_vertex* end = node->bridge_end;

    // A pocket region smaller than tau across holds no vertex at tau or more
    // from any bridge of its own (every such distance is at most the
    // diagonal of its bounding box), so its decomposition finds no notch and
    // no cut: the node gets no kids, and the region need not be built. The
    // margin keeps the distances' rounding to float on the safe side.
    {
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
        if (std::hypot(hi[0] - lo[0], hi[1] - lo[1]) < 0.99 * tau) return nullptr;
    }

    std::unique_ptr<bridge_level> L(new bridge_level());
    L->node = node;

    // The pocket chain in reverse order: counter-clockwise once closed.
    c_ply& ring = L->ring;
    ring.beginPoly();
    for (ply_vertex* v = end;; v = v->getPre()) {
        ring.addVertex(v->getPos()[0], v->getPos()[1], false);
        if (v == start) break;
    }
    ring.endPoly(false);

    const Point2d& first = ring.getHead()->getPos();
    const Point2d& e = end->getPos();
    if (!(std::fabs(first[0] - e[0]) <= 1e-10 && std::fabs(first[1] - e[1]) <= 1e-10))
        QUOR_ASSERT(false, "src/quor");

    {
        ply_vertex* c = ring.getHead();
        ply_vertex* v = end;
        do {
            L->copyOf.push_back(std::make_pair(c, v));
            c = c->getNext();
            v = v->getPre();
        } while (c != ring.getHead());
        std::sort(L->copyOf.begin(), L->copyOf.end(),
                  [](const std::pair<const ply_vertex*, ply_vertex*>& a,
                     const std::pair<const ply_vertex*, ply_vertex*>& b) {
                      return std::less<const ply_vertex*>()(a.first, b.first);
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

// The boundary vertex a copy in the region's ring stands for (null for any
// other vertex).
ply_vertex* copiedFrom(const bridge_level& L, const ply_vertex* c) {
    auto it = std::lower_bound(L.copyOf.begin(), L.copyOf.end(), c,
                               [](const std::pair<const ply_vertex*, ply_vertex*>& a, const ply_vertex* key) {
                                   return std::less<const ply_vertex*>()(a.first, key);
                               });
    return (it != L.copyOf.end() && it->first == c) ? it->second : nullptr;
}

// Ends the decomposition of a region once the child has analysed all its
// pockets: the rest of the child's build, then one kid per cut.
void closeLevel(bridge_level& L) {
    c_quor& child = *L.child;
    child.finishBuild(*L.region, false);

    c_BPC* node = L.node;
    for (const c_diagonal& cut : child.cuts) {
        ply_vertex* t1 = copiedFrom(L, cut.getV1());
        ply_vertex* t2 = copiedFrom(L, cut.getV2());
        c_BPC* kid = new c_BPC();
        if (t1 != nullptr && t2 != nullptr && kid->build(t2, t1) &&
            kid->bridge_start->getNext() != kid->bridge_end) {
            node->kids.push_back(kid);
            kid->parent = node;
        } else {
            delete kid;
        }
    }
    // The kids refer to boundary vertices only: the child, the region and
    // the ring's vertices go.
    L.child.reset();
    L.region.reset();
    L.ring.destroy();
}

}  // namespace

void c_quor::decompose_bridge(c_BPC* top) {
    std::vector<std::unique_ptr<bridge_level>> levels;
    if (std::unique_ptr<bridge_level> L = openLevel(top, tau, *m_run)) levels.push_back(std::move(L));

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
            // when it is too small); the pocket is finished when this level
            // is on top again.
            if (std::unique_ptr<bridge_level> down = openLevel(pocket, child.tau, *m_run))
                levels.push_back(std::move(down));
            continue;
        }
        closeLevel(L);
        levels.pop_back();
    }
}
