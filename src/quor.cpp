// The decomposer core: the build pipeline, cut sets and their selection, the
// repair of chosen cuts that cross the boundary, and the candidate filter and
// store used by the triangulation.
#include "src/quor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <set>

#include "src/bpc.h"
#include "src/cdt2.h"
#include "src/holediag.h"
#include "src/knapsack.h"
#include "src/run_state.h"
#include "src/triangle_locator.h"

namespace quor2d::detail {

namespace {

// True when `p` is the decomposer's simplified polygon: recognised by the
// first vertex of its vertex table (both tables are built when empty).
bool isSimplifiedPolygon(c_polygon& p, c_polygon& simplified) {
    if (p.all_vertices.empty()) p.build_all();
    if (simplified.all_vertices.empty()) simplified.build_all();
    if (p.all_vertices.empty() || simplified.all_vertices.empty()) return false;
    return p.all_vertices.front() == simplified.all_vertices.front();
}

// Walks the chain of `node` from the successor of its bridge start up to and
// including its bridge end; true when `x` is met.
bool onPocketChain(const c_BPC* node, const ply_vertex* x) {
    const ply_vertex* start = node->bridge_start;
    const ply_vertex* end = node->bridge_end;
    if (start == nullptr || end == nullptr) return false;
    for (const ply_vertex* v = start->getNext(); v != nullptr; v = v->getNext()) {
        if (v == x) return true;
        if (v == end || v == start) break;  // the start guards against a broken chain
    }
    return false;
}

float fdist(const Point2d& p, const Point2d& q) { return std::sqrt((float)(p - q).normsqr()); }
}  // namespace

namespace {
// The triangulation's own edge order follows heap addresses: its flip
// propagation keeps edges in containers ordered by face address, so the order
// and the orientation in which it reports its unconstrained edges change with
// the allocator. Taken as they come, the candidates make the cuts, "eid.txt"
// and even the number of pieces differ from run to run (with address-space
// randomization switched off, MALLOC_PERTURB_ or other glibc malloc tunables,
// most corpus shapes get another "eid.txt"). So the candidates a pass added
// (from `from` on) are put in creation order: each runs from the end created
// first, and they are sorted by the creation serials of their ends; every
// vertex's candidate list is rebuilt in that order (earlier passes first).
// Results then depend on the input alone (see tests/allocator_test.py).
void orderCandidates(std::vector<c_diagonal>& all, size_t from) {
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].getV2()->serial < all[i].getV1()->serial) all[i].setEndPoints(all[i].getV2(), all[i].getV1());
    std::stable_sort(all.begin() + from, all.end(), [](const c_diagonal& x, const c_diagonal& y) {
        if (x.getV1()->serial != y.getV1()->serial) return x.getV1()->serial < y.getV1()->serial;
        return x.getV2()->serial < y.getV2()->serial;
    });
    for (const c_diagonal& d : all) {
        d.getV1()->extra.diagonals.clear();
        d.getV2()->extra.diagonals.clear();
    }
    for (const c_diagonal& d : all) {
        d.getV1()->extra.diagonals.push_back(d);
        d.getV2()->extra.diagonals.push_back(d);
    }
}
}  // namespace

bool quor_vertex_less::operator()(const ply_vertex* a, const ply_vertex* b) const {
    if (a->serial != b->serial) return a->serial < b->serial;
    // Only a vertex copied member by member shares a serial with another one;
    // keep the two apart all the same.
    return std::less<const ply_vertex*>()(a, b);
}

c_quor::c_quor() : feature_flag(0), tau(0), m_own_run(new RunState()), m_run(m_own_run.get()) {}

c_quor::c_quor(RunState& run) : feature_flag(0), tau(0), m_run(&run) {}

c_quor::~c_quor() {
    for (c_quor* child : m_hole_children) delete child;
    m_hole_children.clear();
    for (c_BPC* node : m_owned_pockets) c_BPC::destroyTree(node);
    m_owned_pockets.clear();
    for (c_ply& ring : m_owned_rings) ring.destroy();
    m_owned_rings.clear();
}

void c_quor::build(c_polygon& polygon, double t, bool resolveCuts) {
    tau = t;
    buildBPC(polygon);
    finishBuild(polygon, resolveCuts);
}

void c_quor::finishBuild(c_polygon& polygon, bool resolveCuts) {
    if (bpcs.empty() && polygon.size() == 1) return;  // convex: nothing to cut

    collectPMs(bpcs);
    // Without a notch the knapsack has no cut set to choose from, so the
    // build ends without cuts. Stopping here skips the feature points and
    // the triangulations, whose only lasting trace is on the vertices'
    // annotations: harmless for a caller that reads the cuts alone, and for
    // a polygon without holes, whose later builds find no notch either and
    // whose annotations are reset once it is final.
    if (pms.empty() && inner_pms.empty() && (cuts_only || polygon.size() == 1)) return;
    collectConvexFeatPnts(polygon, convex_features);
    collectOutBoundFeatPnts();
    collectTotalFeatPnts();
    // The simplifications of this build are done; a long chain's arrays
    // need not stay through the triangulations and the cut selection.
    m_run->approx_scratch.releaseLarge();

    for (c_ply& ring : polygon) {
        ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            v->extra.cutsets.clear();
            v->extra.diagonals.clear();
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
    }

    create_simplified_and_reduced(polygon);
    if (simplified_polygon.all_vertices.empty()) simplified_polygon.build_all();
    if (simplified_polygon.all_vertices.empty()) return;

    // The rings stay as they are while the candidates are tested.
    struct chains_on {
        c_quor& q;
        explicit chains_on(c_quor& quor) : q(quor) {
            q.clearPocketChains();
            q.m_pocketChainsOn = true;
        }
        ~chains_on() {
            q.m_pocketChainsOn = false;
            q.clearPocketChains();
        }
    };
    std::unique_ptr<chains_on> chainsOn(new chains_on(*this));
    // Most chains are answered from the positions of the rings of `polygon`
    // (see onPocketChainIndexed); the sorted chains serve the rest.
    m_chain_polygon = &polygon;
    {
        c_cdt cdt;
        cdt.build(*this, simplified_polygon, polygon);
    }
    const size_t firstPass = all_diagonals.size();
    orderCandidates(all_diagonals, 0);
    {
        c_cdt cdt;
        cdt.build(*this, reduced_polygon, polygon);
    }
    chainsOn.reset();
    m_chain_polygon = nullptr;
    m_ring_pos = std::unordered_map<const ply_vertex*, ring_pos>();
    m_ring_sizes.clear();
    orderCandidates(all_diagonals, firstPass);

    combineMinimumPnts(pms, inner_pms, minimum_points);
    buildCutSets(minimum_points);
    keepKBest(minimum_points, cuts);
    if (resolveCuts) resolveIntersectedCuts(polygon);
}

void c_quor::buildCutSets(std::list<ply_vertex*>& notches) {
    for (ply_vertex* v : notches) {
        ply_vertex_extra& x = v->extra;
        if (x.diagonals.empty()) continue;
        c_cutset::build_cutsets(v, x.getDihedralPre()->getPos(), x.getDihedralNext()->getPos(), x.diagonals, tau,
                                x.cutsets, &m_run->limit);
        all_cutsets.insert(all_cutsets.end(), x.cutsets.begin(), x.cutsets.end());
    }
}

double c_quor::keepKBest(std::list<ply_vertex*>& notches, std::vector<c_diagonal>& out) {
    c_knapsack knapsack(all_cutsets);
    knapsack.limit = &m_run->limit;
    knapsack.build();
    return knapsack.getOptimalCuts(notches, tau, out);
}

void c_quor::combineMinimumPnts(std::list<ply_vertex*>& first, std::list<ply_vertex*>& second,
                                std::list<ply_vertex*>& out) {
    std::set<ply_vertex*, quor_vertex_less> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    out.insert(out.end(), all.begin(), all.end());
}

namespace {
struct crossing {
    Point2d p;
    ply_vertex* s;
    ply_vertex* e;
};

// Gives `polygon` the point-location triangles of `same` when the
// triangulator would get the very same input from both (the same rings, in
// the same order, with the same vertex lists and the same vertex table, the
// first ring outer and the others holes): its result would be the same. The
// order of the triangles does not matter to point location. Nothing happens
// when `polygon` has triangles already or `same` has none.
void shareTriangles(c_polygon& polygon, c_polygon& same) {
    if (!polygon.triangles.empty() || same.triangles.empty()) return;
    if (polygon.size() != same.size() || polygon.empty()) return;
    if (polygon.all_vertices.empty() || polygon.all_vertices != same.all_vertices) return;
    bool first = true;
    for (auto a = polygon.begin(), b = same.begin(); a != polygon.end(); ++a, ++b) {
        if (a->type != b->type || a->type != (first ? c_ply::POUT : c_ply::PIN)) return;
        if (a->head != b->head || a->head == nullptr) return;
        first = false;
    }
    // The vertex lists as the triangulation would take them: built (in ring
    // order, as it builds them) where empty.
    for (c_ply& ring : polygon)
        if (ring.vertices.empty()) ring.build_all();
    for (auto a = polygon.begin(), b = same.begin(); a != polygon.end(); ++a, ++b)
        if (a->vertices != b->vertices) return;
    polygon.triangles = same.triangles;
    forgetTriangleList(&polygon.triangles);
}

// Snaps a numerator to 0 or to the denominator when it is within 1e-10.
double snap(double num, double den) {
    if (std::fabs(num) < 1e-10) return 0;
    if (std::fabs(num - den) < 1e-10) return den;
    return num;
}
}  // namespace

void c_quor::resolveIntersectedCuts(c_polygon& polygon) {
    // Phase 1: a chosen cut that crosses a ring edge keeps the end whose
    // stretch up to the first crossing lies inside and is redirected to the
    // nearer vertex of the crossed edge. The redirected cut is not tested
    // again: on a wiggly boundary it can cross another edge, and next to a
    // small notch it can bridge the notch outside the polygon. The driver
    // skips such cuts.
    for (c_diagonal& r : cuts) {
        m_run->limit.check();
        const Point2d a = r.getV1()->getPos();
        const Point2d b = r.getV2()->getPos();
        std::vector<crossing> found;
        for (c_ply& ring : polygon) {
            if (ring.is_tiny) continue;
            ply_vertex* s = ring.getHead();
            if (s == nullptr) continue;
            do {
                ply_vertex* ev = s->getNext();
                if (ev == nullptr) break;
                const Point2d sp = s->getPos();
                const Point2d ep = ev->getPos();
                ply_vertex* cur = s;
                s = ev;
                if (a == sp || a == ep || b == sp || b == ep) continue;
                double den =
                    a[0] * (ep[1] - sp[1]) + b[0] * (sp[1] - ep[1]) + ep[0] * (b[1] - a[1]) + sp[0] * (a[1] - b[1]);
                if (den == 0) continue;
                double num = a[0] * (ep[1] - sp[1]) + sp[0] * (a[1] - ep[1]) + ep[0] * (sp[1] - a[1]);
                num = snap(num, den);
                double t1 = num / den;
                if (t1 < 0 || t1 > 1) continue;
                double num2 = -(a[0] * (sp[1] - b[1]) + b[0] * (a[1] - sp[1]) + sp[0] * (b[1] - a[1]));
                num2 = snap(num2, den);
                double t2 = num2 / den;
                if (t2 < 0 || t2 > 1) continue;
                Point2d p = a + (b - a) * t1;
                if (fdist(p, a) < 1e-8 || fdist(p, b) < 1e-8) continue;
                found.push_back({p, cur, ev});
            } while (s != ring.getHead());
        }
        if (found.empty()) continue;

        const crossing* c1 = &found.front();
        const crossing* c2 = &found.front();
        float best1 = fdist(c1->p, a), best2 = fdist(c2->p, b);
        for (const crossing& c : found) {
            float d1 = fdist(c.p, a), d2 = fdist(c.p, b);
            if (d1 < best1) {
                best1 = d1;
                c1 = &c;
            }
            if (d2 < best2) {
                best2 = d2;
                c2 = &c;
            }
        }
        float da = best1, db = best2;
        Point2d m1((c1->p[0] + a[0]) * 0.5, (c1->p[1] + a[1]) * 0.5);
        Point2d m2((c2->p[0] + b[0]) * 0.5, (c2->p[1] + b[1]) * 0.5);
        // The reduced polygon holds the same rings as a rule; its triangles
        // were made for the candidate test.
        shareTriangles(polygon, reduced_polygon);
        bool in1 = polygon.enclosed(m1, &m_run->log);
        bool in2 = polygon.enclosed(m2, &m_run->log);
        ply_vertex* w1 = (fdist(c1->e->getPos(), a) < fdist(c1->s->getPos(), a)) ? c1->e : c1->s;
        ply_vertex* w2 = (fdist(c2->e->getPos(), b) < fdist(c2->s->getPos(), b)) ? c2->e : c2->s;
        if (in1 && (!in2 || da > db)) {
            r.setEndPoints(r.getV1(), w1);
        } else if (in2) {
            r.setEndPoints(w2, r.getV2());
        } else {
            m_run->log.warning("", "error in resolving intersected cuts...");
        }
    }

    // Phase 2: drop ring edges, degenerate cuts, duplicates and skinny cuts.
    for (size_t i = 0; i < cuts.size();) {
        ply_vertex* a = cuts[i].getV1();
        ply_vertex* b = cuts[i].getV2();
        // A repair can turn a cut into a ring edge, or (with coincident
        // vertices) into a cut from a vertex to itself: neither cuts anything.
        if (a == b || a->getNext() == b || b->getNext() == a) {
            cuts.erase(cuts.begin() + i);
            continue;
        }
        if (i + 1 == cuts.size()) break;
        bool duplicate = false;
        for (size_t j = i + 1; j < cuts.size() && !duplicate; ++j) duplicate = (cuts[j] == cuts[i]);
        if (duplicate || checkCutSkinny(a, b, tau)) {
            cuts.erase(cuts.begin() + i);
            continue;
        }
        ++i;
    }
}

bool c_quor::is_bridge_breaking(const ply_vertex* a, const ply_vertex* b) {
    const c_BPC* pa = a->extra.bpc;
    const c_BPC* pb = b->extra.bpc;
    const c_ply* la = a->extra.linked_ply;
    const c_ply* lb = b->extra.linked_ply;
    if (pa == nullptr && pb == nullptr) {
        if (la == nullptr && lb == nullptr) return false;
        if (la == lb) return false;
        return true;
    }
    if (pa == pb && la == lb) return false;
    if (pa != nullptr && pb == nullptr) return !onPocketChainCached(pa, b);
    if (pa == nullptr && pb != nullptr) return !onPocketChainCached(pb, a);
    return true;
}

bool c_quor::onPocketChainCached(const c_BPC* node, const ply_vertex* x) {
    if (!m_pocketChainsOn) return onPocketChain(node, x);
    bool decided = false;
    const bool on = onPocketChainIndexed(node, x, decided);
    if (decided) return on;
    pocket_chain* entry = nullptr;
    for (pocket_chain& c : m_pocketChains)
        if (c.node == node) entry = &c;
    if (entry == nullptr) {
        // The vertices the walk of onPocketChain visits, each of which it
        // would answer true for: from the successor of the bridge start up
        // to the first that is the bridge end or the start itself.
        entry = &m_pocketChains[m_pocketChainNext];
        m_pocketChainNext = (m_pocketChainNext + 1) % POCKET_CHAINS;
        entry->node = node;
        entry->vertices.clear();
        const ply_vertex* start = node->bridge_start;
        const ply_vertex* end = node->bridge_end;
        if (start != nullptr && end != nullptr)
            for (const ply_vertex* v = start->getNext(); v != nullptr; v = v->getNext()) {
                entry->vertices.push_back(v);
                if (v == end || v == start) break;
            }
        std::sort(entry->vertices.begin(), entry->vertices.end(), std::less<const ply_vertex*>());
    }
    return std::binary_search(entry->vertices.begin(), entry->vertices.end(), x, std::less<const ply_vertex*>());
}

bool c_quor::onPocketChainIndexed(const c_BPC* node, const ply_vertex* x, bool& decided) {
    decided = false;
    if (m_chain_polygon == nullptr) return false;
    if (m_ring_pos.empty()) {
        int r = 0;
        for (c_ply& ring : *m_chain_polygon) {
            ply_vertex* h = ring.getHead();
            int n = 0;
            if (h != nullptr) {
                ply_vertex* v = h;
                do {
                    // A vertex met twice would make positions ambiguous: no
                    // index then, the walk decides.
                    if (!m_ring_pos.emplace(v, ring_pos{r, n}).second) {
                        m_ring_pos.clear();
                        m_ring_sizes.clear();
                        m_chain_polygon = nullptr;
                        return false;
                    }
                    ++n;
                    v = v->getNext();
                } while (v != nullptr && v != h);
                if (v == nullptr) {  // an open ring: positions would not wrap
                    m_ring_pos.clear();
                    m_ring_sizes.clear();
                    m_chain_polygon = nullptr;
                    return false;
                }
            }
            m_ring_sizes.push_back(n);
            ++r;
        }
        if (m_ring_pos.empty()) {
            m_chain_polygon = nullptr;
            return false;
        }
    }
    const ply_vertex* start = node->bridge_start;
    const ply_vertex* end = node->bridge_end;
    if (start == nullptr || end == nullptr) {
        decided = true;
        return false;
    }
    auto s = m_ring_pos.find(start);
    if (s == m_ring_pos.end()) return false;  // not on these rings: walk
    decided = true;
    // The walk from the start's successor along its closed ring meets every
    // vertex of the ring at distance 1, 2, ... from the start, and stops at
    // the end (or back at the start when the end is not on the ring): x is
    // met when it is on the ring no farther than that.
    auto xi = m_ring_pos.find(x);
    if (xi == m_ring_pos.end() || xi->second.ring != s->second.ring) return false;
    const int n = m_ring_sizes[(size_t)s->second.ring];
    auto ei = m_ring_pos.find(end);
    int limit = n - 1;
    if (ei != m_ring_pos.end() && ei->second.ring == s->second.ring)
        limit = ((ei->second.pos - s->second.pos - 1) % n + n) % n;
    const int dx = ((xi->second.pos - s->second.pos - 1) % n + n) % n;
    return dx <= limit;
}

void c_quor::clearPocketChains() {
    for (pocket_chain& c : m_pocketChains) {
        c.node = nullptr;
        std::vector<const ply_vertex*>().swap(c.vertices);
    }
    m_pocketChainNext = 0;
}

bool c_quor::isDiagonal(ply_vertex* a, ply_vertex* b, c_polygon& first, c_polygon& second) {
    if (a == nullptr || b == nullptr) return false;
    if (isSimplifiedPolygon(first, simplified_polygon)) {
        a = a->extra.other_v;
        b = b->extra.other_v;
        if (a == nullptr || b == nullptr) return false;
    }
    if (!isHoleDiagonalValid(a, b)) return false;
    if (!is_bridge_breaking(a, b)) return false;
    const Point2d pa = a->getPos(), pb = b->getPos();
    Point2d m((pa[0] + pb[0]) * 0.5, (pa[1] + pb[1]) * 0.5);
    // A simplified or reduced polygon may have lost its outer ring; the
    // triangulation then says so in this run's log.
    if (!first.enclosed(m, &m_run->log)) return false;
    return &second == &first || second.enclosed(m, &m_run->log);
}

void c_quor::addDiagonal(ply_vertex* a, ply_vertex* b, c_polygon& polygon) {
    if (isSimplifiedPolygon(polygon, simplified_polygon)) {
        a = a ? a->extra.other_v : nullptr;
        b = b ? b->extra.other_v : nullptr;
    }
    if (a == nullptr || b == nullptr) return;
    c_diagonal d(a, b);
    all_diagonals.push_back(d);
    a->extra.diagonals.push_back(d);
    b->extra.diagonals.push_back(d);
}

void c_quor::clear() {
    bpcs.clear();
    reduced_polygon.clear();
    reduced_polygon.all_vertices.clear();
    reduced_polygon.triangles.clear();
    simplified_polygon.clear();
    simplified_polygon.all_vertices.clear();
    simplified_polygon.triangles.clear();
    pms.clear();
    all_cutsets.clear();
    all_diagonals.clear();
    cuts.clear();
    inner_pms.clear();
    inner_features.clear();
    convex_features.clear();
    outbound_features.clear();
    total_features.clear();
    minimum_points.clear();
    bridge_starts.clear();
    bridge_ends.clear();
}

}  // namespace quor2d::detail
