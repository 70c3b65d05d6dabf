// Feature points and pocket minima: the pockets of the outer boundary, the
// notches they hold, the few vertices that carry the shape, and the
// simplified and reduced polygons on which candidate cuts are found.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "src/bpc.h"
#include "src/chull.h"
#include "src/poly_approx.h"
#include "src/quor.h"
#include "src/run_state.h"

namespace quor2d::detail {

namespace {
typedef std::set<ply_vertex*, quor_vertex_less> vertex_set;

// Simplifies the chain of the positions of `run` with the chain method at
// `tol` and appends the run vertices it keeps to `out`, in order.
void simplifyAndMapBack(const std::vector<ply_vertex*>& run, double tol, std::list<ply_vertex*>& out,
                        c_approx_scratch& scratch) {
    std::vector<Point2d>& pts = scratch.pts;
    pts.clear();
    for (ply_vertex* v : run) pts.push_back(v->getPos());
    std::vector<int>& kept = scratch.kept;
    approximatePoints(pts, tol, kept, scratch);
    for (int i : kept) out.push_back(run[(size_t)i]);
}

bool isIn(const std::vector<ply_vertex*>& list, const ply_vertex* v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}
}  // namespace

void c_quor::buildBPC(c_polygon& polygon) {
    bool removed = false;
    for (auto it = polygon.begin(); it != polygon.end();) {
        m_run->limit.check();
        if (it->getType() == c_ply::POUT) {
            buildBPC_from_ext(*it);
            ++it;
            continue;
        }
        // A hole marked tiny already (by the caller) is dropped without
        // being decomposed: notches found on it would name vertices of a
        // ring that leaves the polygon, and have no cut candidates.
        if (!it->is_tiny) decompose_hole(*it, inner_pms, inner_features);
        if (it->is_tiny) {
            // The ring leaves the polygon; this decomposer takes it over and
            // releases its vertices when it is destroyed.
            auto next = std::next(it);
            m_owned_rings.splice(m_owned_rings.end(), polygon, it);
            it = next;
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        // Keep the polygon-wide vertex table and the triangulation cache in
        // line with the ring list, so that point location stays correct.
        polygon.all_vertices.clear();
        polygon.triangles.clear();
        polygon.build_all();
    }
}

void c_quor::buildBPC_from_ext(c_ply& ring) {
    std::vector<std::pair<ply_vertex*, ply_vertex*>> bridges;
    findBridges(ring, bridges);
    for (auto& br : bridges) {
        c_BPC* node = openPocket(br.first, br.second);
        if (node == nullptr) continue;
        decompose_bridge(node);
        closePocket(node);
    }
}

void c_quor::findBridges(c_ply& ring, std::vector<std::pair<ply_vertex*, ply_vertex*>>& bridges) {
    if (ring.vertices.empty()) ring.build_all();
    if (ring.vertices.size() <= 3) return;

    hull_list h;
    hull2d(ring.getHead(), ring.getHead(), h);
    const size_t n = h.size();
    bridges.reserve(bridges.size() + n);

    for (size_t i = 0; i < n;) {
        ply_vertex* u = h[i];
        size_t j = i + 1;
        while (j < n && h[j] == u) ++j;
        if (j == n) {
            if (h[0] != u) bridges.push_back({u, h[0]});
            break;
        }
        bridges.push_back({u, h[j]});
        i = j;
    }
}

c_BPC* c_quor::openPocket(ply_vertex* u, ply_vertex* w) {
    c_BPC* node = new c_BPC();
    if (!node->build(u, w)) {
        delete node;
        return nullptr;
    }
    m_owned_pockets.push_back(node);
    return node;
}

void c_quor::closePocket(c_BPC* node) {
    const float ftau = (float)tau;
    node->reorganize_kids_f();
    node->determineConcavity(ftau, false, m_run->flags, m_run->approx_scratch);
    node->determine_PM(ftau);
    bpcs.push_back(node);
}

void c_quor::collectPMs(std::list<c_BPC*>& nodes) {
    vertex_set all(pms.begin(), pms.end());
    for (c_BPC* node : nodes) all.insert(node->getConcavities().begin(), node->getConcavities().end());
    pms.assign(all.begin(), all.end());
}

void c_quor::collectConvexFeatPnts(c_polygon& polygon, std::list<ply_vertex*>& out) {
    bridge_starts.clear();
    bridge_ends.clear();
    for (c_BPC* node : bpcs) {
        bridge_starts.push_back(node->bridge_start);
        bridge_ends.push_back(node->bridge_end);
    }
    const int m = m_run->flags.getTMPFLAG();
    for (c_BPC* node : bpcs)
        for (ply_vertex* v = node->bridge_start->getNext(); v != node->bridge_end && v != node->bridge_start;
             v = v->getNext())
            v->extra.flag = m;

    for (c_ply& ring : polygon) {
        if (ring.getType() == c_ply::PIN) continue;
        if (bpcs.empty() && polygon.size() > 1) {
            collectOutConvexFeatPnts(ring, out);
            return;
        }
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;

        // Unmarked vertices in ring order, starting right after the first
        // pocket start and ending with it.
        std::vector<ply_vertex*> A, B;
        bool metStart = false;
        ply_vertex* v = head;
        do {
            if (v->extra.flag != m) {
                if (!metStart) {
                    B.push_back(v);
                    if (isIn(bridge_starts, v)) metStart = true;
                } else {
                    A.push_back(v);
                }
            }
            v = v->getNext();
        } while (v != nullptr && v != head);
        std::vector<ply_vertex*> U(A);
        U.insert(U.end(), B.begin(), B.end());

        // Runs between pocket starts: a pocket's end and the convex
        // boundary after it.
        std::vector<ply_vertex*> run;
        for (ply_vertex* u : U) {
            if (isIn(bridge_starts, u)) {
                if (run.size() > 2) simplifyAndMapBack(run, tau - 0.25 * tau, out, m_run->approx_scratch);
                run.clear();
            } else {
                run.push_back(u);
            }
        }
        if (run.size() > 2) simplifyAndMapBack(run, tau - 0.25 * tau, out, m_run->approx_scratch);
    }
}

void c_quor::collectOutConvexFeatPnts(c_ply& ring, std::list<ply_vertex*>& out) {
    ply_vertex *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
    determineConcavityForConvexHole(ring, m1, m2, m3);
    m1->extra.concavity = 0;
    m2->extra.concavity = 0;

    std::list<ply_vertex*> kept1, kept2;
    simplifyConvexHalves(m1, m2, tau, kept1, kept2, m_run->approx_scratch);
    out.push_back(m1);
    out.push_back(m2);
    for (ply_vertex* v : kept1)
        if (v != m1 && v != m2) out.push_back(v);
    for (ply_vertex* v : kept2)
        if (v != m1 && v != m2) out.push_back(v);
}

void simplifyConvexHalves(ply_vertex* m1, ply_vertex* m2, double tol, std::list<ply_vertex*>& kept1,
                          std::list<ply_vertex*>& kept2, c_approx_scratch& scratch) {
    // The two halves of the ring between the diameter poles, both included:
    // from m1 to m2 and from m2 back to m1.
    auto simplifyHalf = [tol, &scratch](ply_vertex* from, ply_vertex* to, std::list<ply_vertex*>& kept) {
        std::vector<ply_vertex*> half;
        ply_vertex* curPnt = from;
        do {
            half.push_back(curPnt);
            curPnt = curPnt->getNext();
        } while (curPnt != to && curPnt != from);
        QUOR_ASSERT(curPnt == to, "src/quor");
        half.push_back(to);
        simplifyAndMapBack(half, tol, kept, scratch);
    };
    simplifyHalf(m1, m2, kept1);
    simplifyHalf(m2, m1, kept2);
}

void c_quor::collectListFeatPnts(std::list<ply_vertex*>& run, std::list<ply_vertex*>& out) {
    std::vector<ply_vertex*> v(run.begin(), run.end());
    simplifyAndMapBack(v, tau - 0.25 * tau, out, m_run->approx_scratch);
}

void c_quor::collectOutBoundFeatPnts() {
    outbound_features.clear();
    vertex_set all;
    for (c_BPC* node : bpcs) {
        all.insert(node->bridge_start);
        all.insert(node->bridge_end);
        all.insert(node->getConcavities().begin(), node->getConcavities().end());
        all.insert(node->kid_endpoints.begin(), node->kid_endpoints.end());
    }
    all.insert(convex_features.begin(), convex_features.end());
    outbound_features.assign(all.begin(), all.end());
}

void c_quor::collectTotalFeatPnts() {
    vertex_set all(outbound_features.begin(), outbound_features.end());
    all.insert(inner_features.begin(), inner_features.end());
    total_features.insert(total_features.end(), all.begin(), all.end());
}

void c_quor::create_simplified_and_reduced(c_polygon& polygon) {
    feature_flag = m_run->flags.getFlagID();
    for (ply_vertex* v : total_features) v->extra.flag = feature_flag;

    for (c_ply& ring : polygon) {
        // The simplified ring is owned by this decomposer whether or not it
        // is used, since the input vertices point to its vertices.
        m_owned_rings.emplace_back();
        c_ply& T = m_owned_rings.back();
        T.type = ring.type;
        buildSimpliedPly(ring, T);
        if (T.getHead() == nullptr) continue;
        if (T.vertices.empty()) T.build_all();
        if (T.vertices.size() < 3) continue;
        simplified_polygon.push_back(T);
        simplified_polygon.all_vertices.clear();
        simplified_polygon.build_all();
        reduced_polygon.push_back(ring);
        reduced_polygon.all_vertices.clear();
        reduced_polygon.build_all();
    }
}

void c_quor::buildSimpliedPly(c_ply& src, c_ply& dst) {
    dst.beginPoly();
    ply_vertex* head = src.getHead();
    if (head == nullptr) return;
    ply_vertex* v = head;
    do {
        if (v->extra.flag == feature_flag) {
            ply_vertex* c = dst.addVertex(v->getPos()[0], v->getPos()[1], false);
            v->extra.other_v = c;
            c->extra.other_v = v;
            if (src.getType() == c_ply::PIN) {
                v->extra.linked_ply = &src;
                c->extra.linked_ply = &dst;
            }
        }
        v = v->getNext();
    } while (v != nullptr && v != head);
    if (dst.getHead() == nullptr) return;
    // The copies follow the source ring's order, so the simplified ring has
    // the source's orientation by construction; a wrong-signed area only
    // means that the few feature points make a self-crossing ring. Reversing
    // it would swap every feature's simplified neighbours, so the ring is
    // closed without the orientation repair (a ring without type is left as
    // it is) and gets its type back afterwards.
    const int type = dst.type;
    dst.type = c_ply::UNKNOWN;
    dst.endPoly(false);
    dst.type = type;
}

namespace {

// Farthest vertex of u by the diameter search's own measure: the square root,
// in single precision, of the squared distance rounded to float; the first of
// equal candidates from u's successor around the ring wins.
void farthestFrom(ply_vertex* u, float& best, ply_vertex*& far) {
    best = 0;
    far = u->getNext();  // any vertex, for a ring collapsed to one point
    for (ply_vertex* w = u->getNext(); w != u; w = w->getNext()) {
        float d = std::sqrt((float)(u->getPos() - w->getPos()).normsqr());
        if (d > best) {
            best = d;
            far = w;
        }
    }
}

// Largest squared distance from every point to any other point of a set,
// each squared distance computed exactly as (p - q).normsqr(). A k-d tree
// with a bounding box per node; a node is skipped when no point in its box
// can give a larger computed value than the best found so far. The bound is
// exact, not approximate: the rounded difference p - q is monotone in q's
// coordinate, so the box corner farthest from p bounds every rounded
// difference from above, and the rounded squares and sum are monotone too.
// The largest value is therefore the one the all-pairs loop finds.
class FarthestSearch {
public:
    explicit FarthestSearch(const std::vector<Point2d>& pts) : m_pts(pts) {
        const int n = (int)pts.size();
        m_order.resize(n);
        for (int i = 0; i < n; ++i) m_order[i] = i;
        // Nodes are built breadth-first from an explicit work list.
        m_nodes.push_back(Node{0, n});
        for (size_t k = 0; k < m_nodes.size(); ++k) {
            Node& nd = m_nodes[k];
            nd.lo[0] = nd.lo[1] = std::numeric_limits<double>::infinity();
            nd.hi[0] = nd.hi[1] = -std::numeric_limits<double>::infinity();
            for (int i = nd.begin; i < nd.end; ++i) {
                const Point2d& p = m_pts[m_order[i]];
                for (int c = 0; c < 2; ++c) {
                    nd.lo[c] = std::min(nd.lo[c], p[c]);
                    nd.hi[c] = std::max(nd.hi[c], p[c]);
                }
            }
            orient(m_nodes[k]);
            if (nd.end - nd.begin <= kLeafSize) continue;
            const int axis = (nd.hi[0] - nd.lo[0] >= nd.hi[1] - nd.lo[1]) ? 0 : 1;
            const int b = nd.begin, e = nd.end, mid = b + (e - b) / 2;
            std::nth_element(m_order.begin() + b, m_order.begin() + mid, m_order.begin() + e,
                             [this, axis](int x, int y) { return m_pts[x][axis] < m_pts[y][axis]; });
            const int left = (int)m_nodes.size();
            m_nodes[k].child = left;  // nd may move when the vector grows
            m_nodes.push_back(Node{b, mid});
            m_nodes.push_back(Node{mid, e});
        }
    }

    // Largest computed squared distance from point i to any other point
    // (not to itself); `hint` is a point to start from (or -1).
    double farthest(int i, int& hint) const {
        const Point2d& p = m_pts[i];
        double best = -1;
        int bestIdx = -1;
        if (hint >= 0 && hint != i) {
            best = (p - m_pts[hint]).normsqr();
            bestIdx = hint;
        }
        std::vector<int>& stack = m_stack;
        stack.clear();
        stack.push_back(0);
        while (!stack.empty()) {
            const Node& nd = m_nodes[stack.back()];
            stack.pop_back();
            if (bound(p, nd) <= best) continue;
            if (orientedBound(p, nd) <= best) continue;
            if (nd.child < 0) {
                for (int k = nd.begin; k < nd.end; ++k) {
                    const int j = m_order[k];
                    if (j == i) continue;
                    double d = (p - m_pts[j]).normsqr();
                    if (d > best) {
                        best = d;
                        bestIdx = j;
                    }
                }
                continue;
            }
            // Visit the child with the larger bound first (pushed last).
            const int a = nd.child, c = nd.child + 1;
            if (bound(p, m_nodes[a]) > bound(p, m_nodes[c])) {
                stack.push_back(c);
                stack.push_back(a);
            } else {
                stack.push_back(a);
                stack.push_back(c);
            }
        }
        hint = bestIdx;
        return best;
    }

private:
    static constexpr int kLeafSize = 8;
    struct Node {
        int begin, end;
        int child = -1;  // index of the first of two children, -1 for a leaf
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        // A box along the node's main direction: center c, unit axes e1 and
        // e2 = e1 turned left, extents [a[i], b[i]] along axis i.
        double c[2] = {0, 0}, e1[2] = {1, 0};
        double a[2] = {0, 0}, b[2] = {0, 0};
    };

    // Points along a curve fill a thin box turned along the curve, much
    // tighter than the axis box where the curve runs slantwise.
    void orient(Node& nd) const {
        const int m = nd.end - nd.begin;
        double cx = 0, cy = 0;
        for (int i = nd.begin; i < nd.end; ++i) {
            cx += m_pts[m_order[i]][0];
            cy += m_pts[m_order[i]][1];
        }
        cx /= m;
        cy /= m;
        double sxx = 0, syy = 0, sxy = 0;
        for (int i = nd.begin; i < nd.end; ++i) {
            double dx = m_pts[m_order[i]][0] - cx, dy = m_pts[m_order[i]][1] - cy;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
        nd.c[0] = cx;
        nd.c[1] = cy;
        nd.e1[0] = std::cos(angle);
        nd.e1[1] = std::sin(angle);
        nd.a[0] = nd.a[1] = std::numeric_limits<double>::infinity();
        nd.b[0] = nd.b[1] = -std::numeric_limits<double>::infinity();
        for (int i = nd.begin; i < nd.end; ++i) {
            double x, y;
            local(m_pts[m_order[i]], nd, x, y);
            nd.a[0] = std::min(nd.a[0], x);
            nd.b[0] = std::max(nd.b[0], x);
            nd.a[1] = std::min(nd.a[1], y);
            nd.b[1] = std::max(nd.b[1], y);
        }
    }

    static void local(const Point2d& p, const Node& nd, double& x, double& y) {
        double dx = p[0] - nd.c[0], dy = p[1] - nd.c[1];
        x = dx * nd.e1[0] + dy * nd.e1[1];
        y = -dx * nd.e1[1] + dy * nd.e1[0];
    }

    // Bound from the turned box, with a margin far above the rounding of
    // the turn and of the squared distance itself (a few units of 1e-16
    // relative each), so that it too is never below a computed value.
    static double orientedBound(const Point2d& p, const Node& nd) {
        double x, y;
        local(p, nd, x, y);
        double dx = std::max(std::fabs(x - nd.a[0]), std::fabs(x - nd.b[0]));
        double dy = std::max(std::fabs(y - nd.a[1]), std::fabs(y - nd.b[1]));
        return (dx * dx + dy * dy) * (1 + 1e-9) + 1e-300;
    }

    static double bound(const Point2d& p, const Node& nd) {
        Vector2d v;
        for (int c = 0; c < 2; ++c) {
            double a = std::fabs(p[c] - nd.lo[c]);
            double b = std::fabs(p[c] - nd.hi[c]);
            v[c] = std::max(a, b);
        }
        return v.normsqr();
    }

    const std::vector<Point2d>& m_pts;
    std::vector<int> m_order;
    std::vector<Node> m_nodes;
    mutable std::vector<int> m_stack;
};

// Below this many vertices the all-pairs loop is as fast as the tree.
constexpr int kDiameterTreeMin = 64;

}  // namespace

double determineConcavityForConvexHole(c_ply& ring, ply_vertex*& m1, ply_vertex*& m2, ply_vertex*& m3) {
    ply_vertex* head = ring.getHead();
    m1 = m2 = m3 = nullptr;
    if (head == nullptr) return 0;

    // The diameter m1-m2: m1 is the first vertex in ring order whose farthest
    // vertex is at the largest distance, m2 the first vertex at that distance
    // from m1 (counting from m1's successor). Both measured in single
    // precision as sqrt(float(squared distance)).
    std::vector<ply_vertex*> verts;
    std::vector<Point2d> pts;
    bool finite = true;
    {
        ply_vertex* u = head;
        do {
            verts.push_back(u);
            pts.push_back(u->getPos());
            finite = finite && std::isfinite(u->getPos()[0]) && std::isfinite(u->getPos()[1]);
            u = u->getNext();
        } while (u != head);
    }
    const int n = (int)verts.size();
    if (n < kDiameterTreeMin || !finite) {
        // Farthest vertex of every vertex (farthestFrom's answer for each);
        // quadratic in the ring size. Every pair is measured once: its two
        // orders give the same value, since their differences are negations
        // of each other and so are their squares' operands. The walk from a
        // vertex's successor meets the later vertices of the list first, then
        // the earlier ones; each part keeps its own first largest distance,
        // and the earlier part's wins only when it is strictly larger.
        std::vector<float> bestLater(n, 0), bestEarlier(n, 0);
        std::vector<int> farLater(n, -1), farEarlier(n, -1);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                float d = std::sqrt((float)(pts[i] - pts[j]).normsqr());
                if (d > bestLater[i]) {
                    bestLater[i] = d;
                    farLater[i] = j;
                }
                if (d > bestEarlier[j]) {
                    bestEarlier[j] = d;
                    farEarlier[j] = i;
                }
            }
        for (int i = 0; i < n; ++i) {
            ply_vertex* u = verts[i];
            float best = bestLater[i];
            int far = farLater[i];
            if (bestEarlier[i] > best) {
                best = bestEarlier[i];
                far = farEarlier[i];
            }
            if (m1 == nullptr || best > m1->extra.concavity) m1 = u;
            u->extra.concavity = best;
            u->extra.other_v = far >= 0 ? verts[far] : u->getNext();  // none farther than 0: the successor
        }
    } else {
        // The farthest distance of a vertex, sqrt(float(max squared
        // distance)), is the largest of its single-precision distances since
        // rounding to float and the square root are monotone; so the search
        // only needs the largest computed squared distance of every vertex,
        // which the tree gives exactly. The farthest vertices of m1 and m2
        // themselves come from the plain loop, which settles their ties.
        FarthestSearch search(pts);
        float diameter = -1;
        int first = 0, hint = -1;
        for (int i = 0; i < n; ++i) {
            float d = std::sqrt((float)search.farthest(i, hint));
            if (d > diameter) {
                diameter = d;
                first = i;
            }
        }
        m1 = verts[first];
        float best;
        ply_vertex* far;
        farthestFrom(m1, best, far);
        m1->extra.concavity = best;
        m1->extra.other_v = far;
        ply_vertex* o = far;
        if (o != m1) {
            farthestFrom(o, best, far);
            o->extra.concavity = best;
            o->extra.other_v = far;
        }
    }

    m2 = m1->extra.other_v;
    m2->extra.concavity = m1->extra.concavity;

    float width = -1;
    m3 = m1;
    ply_vertex* u = head;
    do {
        float d = (float)distToSeg(m1->getPos(), m2->getPos(), u->getPos());
        if (d > width) {
            width = d;
            m3 = u;
        }
        u = u->getNext();
    } while (u != head);

    u = head;
    do {
        if (u != m1 && u != m2) {
            u->extra.concavity = 0;
            u->extra.other_v = nullptr;
        }
        u = u->getNext();
    } while (u != head);

    double w = distToSeg(m1->getPos(), m2->getPos(), m3->getPos());
    return std::min(2 * w, (double)m1->extra.concavity);
}

}  // namespace quor2d::detail
