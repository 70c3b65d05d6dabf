// Input validation and clean-up (see input_check.h).
//
// The check runs in phases, chained in checkKeptRings after the holes
// without area are dropped (dropCollapsedHoles); each phase relies on the
// ones before it, and the first refusal ends the check:
// - repairRings: per ring, remove repeated vertices and spike tips (linear,
//   worklist); a ring with fewer than 3 vertices left, or more than one
//   outer ring: refuse;
// - joinNearRings: vertices within the join distance of another ring are
//   moved onto it (joinNearContacts);
// - checkEdgeContacts: sort all vertices (checkRepeatedPoints: a position
//   used twice by one ring means a ring that passes a point twice: refuse; a
//   position shared by several rings is a point where they touch), then a
//   sweep over all edges (exact predicates) stops at the first pair of
//   edges that meet other than at a shared vertex. A vertex of one ring
//   lying on an edge of another is a touch too: the edge gets a vertex
//   there. All such vertices are found and added in one pass before the
//   first sweep, and both checks run again. Any other meeting is refused,
//   naming the rings of the two edges;
// - checkTouchPoints: at every touch point, each ring's edges must bound a
//   wedge that holds no edge of another ring (otherwise they cross or lie
//   inside each other), and the touches must not close a loop of rings
//   (which would cut the region apart);
// - checkNearSelfContact: no ring may come closer to itself than the join
//   distance of near contacts, except along a short stretch of itself;
// - checkAreas: a ring whose area sums to 0 is refused;
// - checkHoleNesting: the rings now meet at most at touch points; a second
//   sweep finds, for the leftmost vertex of every ring, the edge right below
//   it (below the ring's lower edge there, when other rings touch at that
//   vertex), which gives the ring that immediately encloses it. Every hole
//   must be enclosed by the outer ring itself.
#include "src/input_check.h"

#include "src/run_limit.h"
#include "src/union_find.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace quor2d::detail {

namespace {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;

std::string at(double x, double y) {
    std::ostringstream s;
    s << "(" << x << ", " << y << ")";
    return s.str();
}

std::string ringName(int r) { return "ring " + std::to_string(r + 1); }

using Code = quor2d::InvalidInput::Code;

// Fills in a refusal (rings as positions among the rings checked); returns
// false, for the phases to return.
bool refuse(c_input_problem& problem, Code code, const std::string& text, std::vector<int> rings) {
    problem.code = code;
    problem.text = text;
    problem.rings = std::move(rings);
    problem.has_point = false;
    return false;
}

// The same for a refusal that names the point (x, y).
bool refuseAt(c_input_problem& problem, Code code, const std::string& text, std::vector<int> rings, double x,
              double y) {
    refuse(problem, code, text, std::move(rings));
    problem.has_point = true;
    problem.point = Point2d(x, y);
    return false;
}

// The check points of a caller's limit in the loops of the check: one in
// INPUT_CHECK_STEPS steps, counted over the whole check. Without a limit a
// step costs one test.
class c_pacer {
public:
    explicit c_pacer(c_run_limit* limit = nullptr) : m_limit(limit) {}
    void step() {
        if (m_limit != nullptr && ++m_steps == INPUT_CHECK_STEPS) {
            m_steps = 0;
            m_limit->check();
        }
    }

private:
    c_run_limit* m_limit;
    unsigned m_steps = 0;
};

// One vertex of the polygon, for the sorted checks.
struct VertexRef {
    double x, y;
    int ring;
    int index;  // position in the ring
};

// Twice the signed area of a ring (positive: counter-clockwise), summed
// about the first vertex.
double signedArea2(const std::vector<Point2d>& pts) {
    double a = 0;
    const Point2d& o = pts[0];
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        const Point2d& p = pts[i];
        const Point2d& q = pts[i + 1];
        a += (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
    }
    return a;
}

std::vector<Point2d> ringPoints(const c_ply& ring) {
    std::vector<Point2d> pts;
    ply_vertex* v = ring.head;
    if (v == nullptr) return pts;
    do {
        pts.push_back(v->pos);
        v = v->next;
    } while (v != nullptr && v != ring.head);
    return pts;
}

// ---------------------------------------------------------------------------
// Nesting sweep over disjoint simple rings.

struct NestSeg {
    Epick::Point_2 L, R;  // left and right end (L.x < R.x)
    int ring;
    bool interiorAbove;  // the ring's enclosed region lies above the edge
    int index = 0;       // position of the edge's first vertex in its ring
};

// Where a ring starts in the nesting sweep: its leftmost (then lowest)
// vertex q and the far end w of its lower edge at q. A point of the ring's
// region just above that edge asks for the edge right below it, so that
// rings touching at q are ordered by the angle of their edges there.
struct NestQuery {
    Epick::Point_2 q, w;
};

// Orders edges that span the current sweep position from bottom to top. Only
// valid for edges that do not cross or touch except at a shared end, which
// the earlier checks guarantee. Points compare with the edges they lie on as
// equal, so lower_bound(point) skips every edge below it.
struct NestLess {
    using is_transparent = void;
    bool operator()(const NestSeg* a, const NestSeg* b) const {
        if (a == b) return false;
        CGAL::Orientation o;
        // An end shared with the other edge is on its line: that case is
        // decided by the other end, without the slow exact fallback of a
        // predicate on collinear points.
        if (a->L.x() <= b->L.x()) {
            bool shared = b->L == a->L || b->L == a->R;
            o = shared ? CGAL::COLLINEAR : CGAL::orientation(a->L, a->R, b->L);
            if (o == CGAL::COLLINEAR) o = CGAL::orientation(a->L, a->R, b->R);
        } else {
            bool shared = a->L == b->L || a->L == b->R;
            o = shared ? CGAL::COLLINEAR : -CGAL::orientation(b->L, b->R, a->L);
            if (o == CGAL::COLLINEAR) o = -CGAL::orientation(b->L, b->R, a->R);
        }
        if (o != CGAL::COLLINEAR) return o == CGAL::LEFT_TURN;  // b above a
        // On one line (consecutive edges of a straight run, meeting at their
        // shared end; or overlapping edges): left to right.
        CGAL::Comparison_result c = CGAL::compare_xy(a->L, b->L);
        if (c == CGAL::EQUAL) c = CGAL::compare_xy(a->R, b->R);
        return c == CGAL::SMALLER;
    }
    bool operator()(const NestSeg* s, const Epick::Point_2& q) const {
        return CGAL::orientation(s->L, s->R, q) == CGAL::LEFT_TURN;
    }
    bool operator()(const Epick::Point_2& q, const NestSeg* s) const {
        return CGAL::orientation(s->L, s->R, q) == CGAL::RIGHT_TURN;
    }
    // Edges starting at the query vertex compare by their direction.
    bool operator()(const NestSeg* s, const NestQuery& k) const {
        return CGAL::orientation(s->L, s->R, s->L == k.q ? k.w : k.q) == CGAL::LEFT_TURN;
    }
    bool operator()(const NestQuery& k, const NestSeg* s) const {
        return CGAL::orientation(s->L, s->R, s->L == k.q ? k.w : k.q) == CGAL::RIGHT_TURN;
    }
};

// parent[r] = the ring that immediately encloses ring r, or -1.
std::vector<int> ringParents(const std::vector<std::vector<Point2d>>& rings, const std::vector<bool>& ccw,
                             c_pacer& pace) {
    const int nr = (int)rings.size();
    std::vector<NestSeg> segs;
    std::vector<NestQuery> query(nr);
    for (int r = 0; r < nr; ++r) {
        const std::vector<Point2d>& pts = rings[r];
        size_t best = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point2d& p = pts[i];
            const Point2d& q = pts[(i + 1) % pts.size()];
            if (p[0] < pts[best][0] || (p[0] == pts[best][0] && p[1] < pts[best][1])) best = i;
            if (p[0] == q[0]) continue;  // vertical edges never hold a point strictly above them
            bool right = q[0] > p[0];
            NestSeg s;
            s.L = right ? Epick::Point_2(p[0], p[1]) : Epick::Point_2(q[0], q[1]);
            s.R = right ? Epick::Point_2(q[0], q[1]) : Epick::Point_2(p[0], p[1]);
            s.ring = r;
            s.interiorAbove = (right == ccw[r]);
            segs.push_back(s);
        }
        const size_t n = pts.size();
        const Point2d& a = pts[(best + n - 1) % n];
        const Point2d& b = pts[(best + 1) % n];
        NestQuery k;
        k.q = Epick::Point_2(pts[best][0], pts[best][1]);
        Epick::Point_2 pa(a[0], a[1]), pb(b[0], b[1]);
        // Both neighbours lie to the right of q (or straight above it): the
        // lower edge is the one turned clockwise from the other.
        k.w = CGAL::orientation(k.q, pa, pb) == CGAL::LEFT_TURN ? pa : pb;
        query[r] = k;
    }

    // Events: kind 0 removes an edge, 1 inserts one, 2 queries a ring; at
    // equal x in that order (queries by rising y), so that an edge ending at
    // x is gone and one starting there is present when a point at x asks.
    struct Event {
        double x, y;
        int kind;
        int id;
    };
    std::vector<Event> events;
    events.reserve(2 * segs.size() + nr);
    for (int i = 0; i < (int)segs.size(); ++i) {
        events.push_back({segs[i].R.x(), 0, 0, i});
        events.push_back({segs[i].L.x(), 0, 1, i});
    }
    for (int r = 0; r < nr; ++r) events.push_back({query[r].q.x(), query[r].q.y(), 2, r});
    // Rings starting at one vertex: the one with the lowest edge there first,
    // since a ring above may find that one's edge right below it.
    std::sort(events.begin(), events.end(), [&query](const Event& a, const Event& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.kind == 2) {
            if (a.y != b.y) return a.y < b.y;
            const NestQuery& ka = query[a.id];
            const NestQuery& kb = query[b.id];
            CGAL::Orientation o = CGAL::orientation(ka.q, ka.w, kb.w);
            if (o != CGAL::COLLINEAR) return o == CGAL::LEFT_TURN;
        }
        return a.id < b.id;
    });

    std::vector<int> parent(nr, -1);
    std::vector<bool> known(nr, false);
    std::set<const NestSeg*, NestLess> status;
    std::vector<std::set<const NestSeg*, NestLess>::iterator> where(segs.size(), status.end());
    for (const Event& e : events) {
        pace.step();
        if (e.kind == 0) {
            if (where[e.id] != status.end()) status.erase(where[e.id]);
        } else if (e.kind == 1) {
            where[e.id] = status.insert(&segs[e.id]).first;
        } else {
            auto it = status.lower_bound(query[e.id]);
            if (it != status.begin()) {
                const NestSeg* below = *std::prev(it);
                int r = below->ring;
                // The ring owning the edge right below is known already: its
                // leftmost vertex comes earlier in the sweep.
                parent[e.id] = below->interiorAbove ? r : (known[r] ? parent[r] : -1);
            }
            known[e.id] = true;
        }
    }
    return parent;
}

// Whether two edges meet other than at a shared end. Edges sharing an end
// (the two edges at a vertex, or edges of rings touching there) meet wrongly
// only when they run over each other.
bool improper(const NestSeg& a, const NestSeg& b) {
    const Epick::Point_2* v = nullptr;
    const Epick::Point_2 *ao = nullptr, *bo = nullptr;
    if (a.L == b.L) {
        v = &a.L;
        ao = &a.R;
        bo = &b.R;
    } else if (a.L == b.R) {
        v = &a.L;
        ao = &a.R;
        bo = &b.L;
    } else if (a.R == b.L) {
        v = &a.R;
        ao = &a.L;
        bo = &b.R;
    } else if (a.R == b.R) {
        v = &a.R;
        ao = &a.L;
        bo = &b.L;
    }
    if (v != nullptr) {
        if (CGAL::orientation(*v, *ao, *bo) != CGAL::COLLINEAR) return false;
        return CGAL::compare_xy(*ao, *v) == CGAL::compare_xy(*bo, *v);
    }
    return CGAL::do_intersect(Epick::Segment_2(a.L, a.R), Epick::Segment_2(b.L, b.R));
}

// The sign of the orientation of (p, q, r) when rounding cannot change it,
// else 0. The floating-point determinant l - m (the differences, the
// products and the subtraction each rounded once) is off by less than
// 3.4e-16 (|l| + |m|); 1e-15 leaves a margin. Sums near the subnormal range,
// where that relative bound fails, and overflows (inf, NaN) give no sign.
int sureOrientation(const Epick::Point_2& p, const Epick::Point_2& q, const Epick::Point_2& r) {
    const double l = (q.x() - p.x()) * (r.y() - p.y());
    const double m = (q.y() - p.y()) * (r.x() - p.x());
    const double det = l - m;
    const double bound = 1e-15 * (std::fabs(l) + std::fabs(m));
    if (det > bound && bound >= 1e-290) return 1;
    if (det < -bound && bound >= 1e-290) return -1;
    return 0;
}

// Whether two edges surely have no common point: the ends of one lie
// strictly on one side of the other's line, by signs that rounding cannot
// change. False when unsure.
bool surelyApart(const NestSeg& a, const NestSeg& b) {
    int s = sureOrientation(a.L, a.R, b.L);
    if (s != 0 && s == sureOrientation(a.L, a.R, b.R)) return true;
    s = sureOrientation(b.L, b.R, a.L);
    return s != 0 && s == sureOrientation(b.L, b.R, a.R);
}

// A quick exhaustive test for valid input: false proves that the sweep below
// (sweepContact) finds no pair, true leaves the answer to it. It tests every
// pair of edges whose closed bounding boxes meet with
//   Q(a, b) = improper(a, b) || (a and b vertical, overlapping in y),
// where for a pair without a shared end "not surelyApart(a, b)" stands in
// for improper(a, b) (see below).
// The sweep reports a pair only in one of these ways, each implying Q for
// that pair and a meeting of their boxes:
// - improper(a, b) for status neighbours or for a vertical edge and a status
//   edge: improper is true only for edges with a common point (a shared end,
//   or do_intersect), which lies in both boxes. improper is symmetric (the
//   shared end of two distinct edges is unique, or both ends are shared and
//   the edges are equal), so the order of the pair does not matter. Without
//   a shared end it is do_intersect, false for edges surely apart.
// - an edge entering the status finds an element equivalent under NestLess:
//   for two non-vertical edges a, b with a.L.x <= b.L.x, a non-collinear
//   orientation in less(a, b) is the exact opposite of the one less(b, a)
//   computes (the same predicate with b as the line when both start at one x,
//   where the left ends lie one above the other or coincide), so one of them
//   holds; a collinear one puts all four ends on one line and leaves
//   compare_xy, equivalent only for equal ends. Equal edges are improper.
// - two vertical edges at one x, the later one in the sweep (by lower end)
//   starting below the top of the earlier: a.L.y <= b.L.y < a.R.y, which
//   for edges of positive length is max(L.y) < min(R.y); Q takes every
//   pair of vertical edges at one x with that overlap or of zero length.
// The pairs with meeting boxes are found from the edges sorted by their
// left x. For a pair without a shared end, "not surely apart" holds
// whenever improper does and needs no exact arithmetic: a pair close to
// touching leaves the answer to the sweep. The test is for small inputs:
// beyond a few thousand edges, or after a number of pair steps proportional
// to the edge count (long edges over many others, as in a star), it gives up
// and the sweep decides.
bool mayHaveContact(const std::vector<NestSeg>& edges, c_pacer& pace) {
    const size_t maxEdges = 4096;
    if (edges.size() > maxEdges) return true;
    struct Box {
        double x0, x1, y0, y1;
        int id;
    };
    std::vector<Box> boxes;
    boxes.reserve(edges.size());
    for (int i = 0; i < (int)edges.size(); ++i) {
        const NestSeg& e = edges[i];
        Box b{e.L.x(), e.R.x(), std::min(e.L.y(), e.R.y()), std::max(e.L.y(), e.R.y()), i};
        if (!(std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1))) return true;
        boxes.push_back(b);
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        if (a.x0 != b.x0) return a.x0 < b.x0;
        return a.id < b.id;
    });
    size_t steps = 8 * boxes.size() + 512;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& bi = boxes[i];
        for (size_t j = i + 1; j < boxes.size() && boxes[j].x0 <= bi.x1; ++j) {
            if (--steps == 0) return true;
            pace.step();
            const Box& bj = boxes[j];
            if (bj.y0 > bi.y1 || bj.y1 < bi.y0) continue;
            const NestSeg& a = edges[bi.id];
            const NestSeg& b = edges[bj.id];
            if (a.L.x() == a.R.x() && b.L.x() == b.R.x() &&
                (std::max(a.L.y(), b.L.y()) < std::min(a.R.y(), b.R.y()) || a.L == a.R || b.L == b.R))
                return true;
            if (a.L == b.L || a.L == b.R || a.R == b.L || a.R == b.R) {
                if (improper(a, b)) return true;
            } else if (!surelyApart(a, b)) {
                return true;
            }
        }
    }
    return false;
}

// Sweep from left to right over the edges (L the lexicographically smaller
// end). Edges that are not vertical live in a status ordered bottom to top;
// each is tested against its neighbours when it enters and its two
// neighbours against each other when it leaves, which finds a meeting pair
// before the sweep passes the leftmost meeting point. A vertical edge is
// tested against the status edges within its y range at its x, and against
// the vertical edges before it at the same x. Stops at the first pair found.
bool sweepContact(const std::vector<NestSeg>& edges, int& ea, int& eb, c_pacer& pace) {
    struct Event {
        double x, y;
        int kind;  // 0 enter, 1 vertical edge, 2 leave: the order at equal x
        int id;
    };
    std::vector<Event> events;
    events.reserve(2 * edges.size());
    for (int i = 0; i < (int)edges.size(); ++i) {
        const NestSeg& e = edges[i];
        if (e.L.x() == e.R.x()) {
            events.push_back({e.L.x(), e.L.y(), 1, i});
        } else {
            events.push_back({e.L.x(), 0, 0, i});
            events.push_back({e.R.x(), 0, 2, i});
        }
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.y != b.y) return a.y < b.y;
        return a.id < b.id;
    });
    using Status = std::set<const NestSeg*, NestLess>;
    Status status;
    NestLess less;
    std::vector<Status::iterator> where(edges.size(), status.end());
    auto found = [&](const NestSeg* a, const NestSeg* b) {
        ea = (int)(a - edges.data());
        eb = (int)(b - edges.data());
        return true;
    };
    double vx = 0;
    int topVertical = -1;  // the vertical edge at x = vx reaching highest so far
    for (const Event& ev : events) {
        pace.step();
        const NestSeg* e = &edges[ev.id];
        if (ev.kind == 0) {
            auto ins = status.insert(e);
            if (!ins.second) return found(e, *ins.first);  // collinear overlap
            Status::iterator it = ins.first;
            where[ev.id] = it;
            if (it != status.begin() && improper(*e, **std::prev(it))) return found(e, *std::prev(it));
            if (std::next(it) != status.end() && improper(*e, **std::next(it))) return found(e, *std::next(it));
        } else if (ev.kind == 2) {
            Status::iterator it = where[ev.id];
            Status::iterator next = std::next(it);
            if (it != status.begin() && next != status.end()) {
                const NestSeg* p = *std::prev(it);
                const NestSeg* n = *next;
                status.erase(it);
                if (improper(*p, *n)) return found(p, n);
            } else {
                status.erase(it);
            }
        } else {
            if (topVertical >= 0 && vx == ev.x && e->L.y() < edges[topVertical].R.y())
                return found(e, &edges[topVertical]);
            if (topVertical < 0 || vx != ev.x || e->R.y() > edges[topVertical].R.y()) topVertical = ev.id;
            vx = ev.x;
            for (Status::iterator it = status.lower_bound(e->L); it != status.end() && !less(e->R, *it); ++it) {
                pace.step();
                if (improper(*e, **it)) return found(e, *it);
            }
        }
    }
    return false;
}

// Whether two edges meet other than at a shared end; then ea, eb name the
// pair the sweep finds first.
bool findContact(const std::vector<NestSeg>& edges, int& ea, int& eb, c_pacer& pace) {
    if (!mayHaveContact(edges, pace)) return false;
    return sweepContact(edges, ea, eb, pace);
}

// The refusal for two edges that meet: where, and whether they cross or a
// vertex of one lies on the other.
bool refuseContact(const NestSeg& a, const NestSeg& b, c_input_problem& problem) {
    Epick::Segment_2 sa(a.L, a.R), sb(b.L, b.R);
    const Epick::Point_2* touch = nullptr;
    for (const Epick::Point_2* p : {&a.L, &a.R})
        if (touch == nullptr && sb.has_on(*p)) touch = p;
    for (const Epick::Point_2* p : {&b.L, &b.R})
        if (touch == nullptr && sa.has_on(*p)) touch = p;
    double x, y;
    if (touch != nullptr) {
        x = touch->x();
        y = touch->y();
    } else {
        // A crossing: the point where the lines meet, in double precision.
        double ux = a.R.x() - a.L.x(), uy = a.R.y() - a.L.y();
        double wx = b.R.x() - b.L.x(), wy = b.R.y() - b.L.y();
        double d = ux * wy - uy * wx;
        double t = d != 0 ? ((b.L.x() - a.L.x()) * wy - (b.L.y() - a.L.y()) * wx) / d : 0;
        x = a.L.x() + t * ux;
        y = a.L.y() + t * uy;
    }
    std::string verb = touch != nullptr ? " touches " : " crosses ";
    std::string where = (touch != nullptr ? " at " : " near ") + at(x, y);
    if (a.ring == b.ring)
        return refuseAt(problem, touch != nullptr ? Code::SelfTouch : Code::SelfCrossing,
                        ringName(a.ring) + verb + "itself" + where, {a.ring}, x, y);
    // Different rings whose edges touch other than at a vertex of one inside
    // the other's edge (which is split there) run along each other.
    return refuseAt(problem, touch != nullptr ? Code::RingsOverlap : Code::RingsCross,
                    ringName(std::max(a.ring, b.ring)) + verb + ringName(std::min(a.ring, b.ring)) + where,
                    {std::min(a.ring, b.ring), std::max(a.ring, b.ring)}, x, y);
}

// Vertex ids number all vertices polygon-wide, ring after ring.
void renumber(c_polygon& P) {
    int k = 0;
    for (c_ply& ring : P) {
        ply_vertex* v = ring.head;
        do {
            v->vid = k++;
            v = v->next;
        } while (v != ring.head);
    }
    P.all_vertices.clear();
}

// Refreshes a ring whose vertices were relinked.
void refreshRing(c_ply& ring, c_run_log* log) {
    ring.vertices.clear();
    ring.triangles.clear();
    ring.build_all();
    ring.resetCache();
    ring.doInit(log);
}

// Two edges of different rings that meet at one point only, which is an end
// of one edge and lies inside the other: a ring touching another's edge.
// Gives the ring and position of the edge to split and the point.
bool vertexOnEdge(const NestSeg& a, const NestSeg& b, int& ring, int& index, Epick::Point_2& q) {
    if (a.ring == b.ring) return false;
    if (CGAL::orientation(a.L, a.R, b.L) == CGAL::COLLINEAR && CGAL::orientation(a.L, a.R, b.R) == CGAL::COLLINEAR)
        return false;  // on one line: they overlap
    auto inside = [](const NestSeg& e, const Epick::Point_2& p) {
        return p != e.L && p != e.R && Epick::Segment_2(e.L, e.R).has_on(p);
    };
    for (const Epick::Point_2* p : {&a.L, &a.R})
        if (inside(b, *p)) {
            ring = b.ring;
            index = b.index;
            q = *p;
            return true;
        }
    for (const Epick::Point_2* p : {&b.L, &b.R})
        if (inside(a, *p)) {
            ring = a.ring;
            index = a.index;
            q = *p;
            return true;
        }
    return false;
}

// New vertices of one ring: after[i] lists, in ring order, the positions to
// insert after the vertex at position i (as the ring is before inserting).
typedef std::map<int, std::vector<Point2d>> RingInserts;

// Inserts the new vertices of ring r in one walk along it, then refreshes the
// ring once and updates its position list.
void insertVertices(c_polygon& P, std::vector<std::vector<Point2d>>& rings, int r, const RingInserts& after,
                    c_run_log* log) {
    if (after.empty()) return;
    auto it = P.begin();
    std::advance(it, r);
    c_ply& ring = *it;
    std::vector<Point2d> pts;
    pts.reserve(rings[r].size());
    ply_vertex* v = ring.head;
    const int n = (int)rings[r].size();
    for (int i = 0; i < n; ++i) {
        ply_vertex* next = v->next;
        pts.push_back(rings[r][i]);
        auto at = after.find(i);
        if (at != after.end()) {
            ply_vertex* last = v;
            for (const Point2d& q : at->second) {
                ply_vertex* added = new ply_vertex(q);
                added->next = next;
                added->pre = last;
                last->next = added;
                last = added;
                pts.push_back(q);
            }
            next->pre = last;
            if (ring.tail == v) ring.tail = last;
        }
        v = next;
    }
    rings[r].swap(pts);
    refreshRing(ring, log);
}

// Closed axis-aligned boxes, for the direct scan of vertex-edge pairs below.
struct PlainBox {
    double x0, y0, x1, y1;
};

bool boxesMeet(const PlainBox& a, const PlainBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

PlainBox pointBox(const Point2d& p, double grow) { return {p[0] - grow, p[1] - grow, p[0] + grow, p[1] + grow}; }

PlainBox edgeBox(const Point2d& p, const Point2d& q) {
    return {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[0], q[0]), std::max(p[1], q[1])};
}

// A vertex, or the edge from that vertex to the next, of ring `ring`.
struct RingItem {
    int ring, index;
};
typedef CGAL::Box_intersection_d::Box_with_handle_d<double, 2, const RingItem*> RingItemBox;

// The boxes of the vertices (grown by `grow` on every side) and of the edges
// given, in their order, each holding its item, for the box intersection.
void ringItemBoxes(const std::vector<std::vector<Point2d>>& rings, const std::vector<RingItem>& vertices,
                   const std::vector<RingItem>& edges, double grow, std::vector<RingItemBox>& vertexBoxes,
                   std::vector<RingItemBox>& edgeBoxes) {
    vertexBoxes.reserve(vertices.size());
    edgeBoxes.reserve(edges.size());
    for (const RingItem& it : vertices) {
        const PlainBox b = pointBox(rings[it.ring][it.index], grow);
        vertexBoxes.push_back(RingItemBox(CGAL::Bbox_2(b.x0, b.y0, b.x1, b.y1), &it));
    }
    for (const RingItem& it : edges) {
        const std::vector<Point2d>& pts = rings[it.ring];
        const PlainBox b = edgeBox(pts[it.index], pts[(it.index + 1) % pts.size()]);
        edgeBoxes.push_back(RingItemBox(CGAL::Bbox_2(b.x0, b.y0, b.x1, b.y1), &it));
    }
}

// Up to this many vertex-edge pairs between different rings, the pairs whose
// boxes meet are found by a direct scan, which for small inputs costs a
// fraction of setting up the box intersection. The bound keeps the scan's
// worst case (every box meeting every other) near what the box
// intersection costs for inputs of that size.
const long long INPUT_SCAN_PAIRS = 60000;

// Whether the rings are few and small enough for the direct scan.
bool fewPairs(const std::vector<std::vector<Point2d>>& rings) {
    long long n = 0, same = 0;
    for (const std::vector<Point2d>& pts : rings) {
        n += (long long)pts.size();
        same += (long long)pts.size() * (long long)pts.size();
    }
    return n * n - same <= INPUT_SCAN_PAIRS;
}

// Calls seen(r, i, s, j) for every vertex i of a ring r and edge j (from
// vertex j to the next) of another ring s (of the same ring, s = r, with
// sameRing) whose closed boxes meet, the vertex box grown by grow on every
// side: the same pairs as the box intersection reports, in another order. A vertex is tested against the
// box of a whole ring first, then against boxes of runs of consecutive
// edges (which lie close together), and only then against single edges.
template <class Seen>
void scanVertexEdgePairs(const std::vector<std::vector<Point2d>>& rings, double grow, Seen seen,
                         bool sameRing = false) {
    const int RUN = 8;
    const int nr = (int)rings.size();
    auto join = [](const PlainBox& a, const PlainBox& b) {
        return PlainBox{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    const PlainBox none = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::vector<std::vector<PlainBox>> vertexBoxes(nr), edgeBoxes(nr), runBoxes(nr);
    std::vector<PlainBox> vertexHull(nr, none), edgeHull(nr, none);
    for (int r = 0; r < nr; ++r) {
        const std::vector<Point2d>& pts = rings[r];
        const size_t n = pts.size();
        vertexBoxes[r].reserve(n);
        edgeBoxes[r].reserve(n);
        runBoxes[r].reserve((n + RUN - 1) / RUN);
        for (size_t i = 0; i < n; ++i) {
            const PlainBox v = pointBox(pts[i], grow), e = edgeBox(pts[i], pts[(i + 1) % n]);
            vertexBoxes[r].push_back(v);
            edgeBoxes[r].push_back(e);
            vertexHull[r] = join(vertexHull[r], v);
            edgeHull[r] = join(edgeHull[r], e);
            if (i % RUN == 0) runBoxes[r].push_back(e);
            else runBoxes[r].back() = join(runBoxes[r].back(), e);
        }
    }
    for (int r = 0; r < nr; ++r)
        for (int s = 0; s < nr; ++s) {
            if ((s == r) != sameRing || !boxesMeet(vertexHull[r], edgeHull[s])) continue;
            const std::vector<PlainBox>& es = edgeBoxes[s];
            const std::vector<PlainBox>& runs = runBoxes[s];
            const int ne = (int)es.size();
            for (int i = 0; i < (int)vertexBoxes[r].size(); ++i) {
                const PlainBox& v = vertexBoxes[r][i];
                if (!boxesMeet(v, edgeHull[s])) continue;
                for (int k = 0; k < (int)runs.size(); ++k) {
                    if (!boxesMeet(v, runs[k])) continue;
                    const int to = std::min(ne, (k + 1) * RUN);
                    for (int j = k * RUN; j < to; ++j)
                        if (boxesMeet(v, es[j])) seen(r, i, s, j);
                }
            }
        }
}

// Every vertex of one ring lying inside an edge of another ring becomes a
// vertex of that edge too, all in one pass: candidate pairs come from a box
// intersection of the vertices with the edges, O(n log n) plus the pairs
// found (a direct scan for few vertices), and are confirmed with exact
// predicates. Along an edge the new vertices follow each other in the edge's
// direction; a position found several times is inserted once. A vertex whose own ring runs along the
// edge there (an overlap, which the sweep refuses) is left to the sweep.
// Returns the number of vertices inserted.
int splitAtVerticesOnEdges(c_polygon& P, std::vector<std::vector<Point2d>>& rings, c_run_log* log, c_pacer& pace) {
    const int nr = (int)rings.size();
    if (nr < 2) return 0;
    auto point = [&](int r, int i) {
        const Point2d& p = rings[r][i];
        return Epick::Point_2(p[0], p[1]);
    };
    // (ring, edge) -> the positions inside it.
    std::map<std::pair<int, int>, std::vector<Epick::Point_2>> found;
    // Vertex vi of ring vr against edge ei of ring er.
    auto consider = [&](int vr, int vi, int er, int ei) {
        pace.step();
        if (vr == er) return;
        const int n = (int)rings[er].size();
        const Epick::Point_2 a = point(er, ei), b = point(er, (ei + 1) % n);
        const Epick::Point_2 x = point(vr, vi);
        if (x == a || x == b || !Epick::Segment_2(a, b).has_on(x)) return;
        const int m = (int)rings[vr].size();
        const Epick::Point_2 before = point(vr, (vi + m - 1) % m), after = point(vr, (vi + 1) % m);
        if (CGAL::orientation(a, b, before) == CGAL::COLLINEAR || CGAL::orientation(a, b, after) == CGAL::COLLINEAR)
            return;
        found[std::make_pair(er, ei)].push_back(x);
    };
    bool scanned = false;
    if (fewPairs(rings)) {
        scanVertexEdgePairs(rings, 0.0, consider);
        scanned = true;
        // The positions on one edge are sorted and made unique below; only
        // with two or more on one edge could the order in which they were
        // found show (positions that compare equal but differ in the sign
        // of a zero): then they are found again as the box intersection
        // finds them.
        for (const auto& f : found)
            if (f.second.size() > 1) scanned = false;
        if (!scanned) found.clear();
    }
    if (!scanned) {
        std::vector<RingItem> items;
        for (int r = 0; r < nr; ++r)
            for (int i = 0; i < (int)rings[r].size(); ++i) items.push_back({r, i});
        std::vector<RingItemBox> vertexBoxes, edgeBoxes;
        ringItemBoxes(rings, items, items, 0.0, vertexBoxes, edgeBoxes);
        auto seen = [&](const RingItemBox& vb, const RingItemBox& eb) {
            const RingItem* v = vb.handle();
            const RingItem* e = eb.handle();
            consider(v->ring, v->index, e->ring, e->index);
        };
        CGAL::box_intersection_d(vertexBoxes.begin(), vertexBoxes.end(), edgeBoxes.begin(), edgeBoxes.end(), seen);
    }
    if (found.empty()) return 0;

    int made = 0;
    std::vector<RingInserts> inserts(nr);
    for (auto& f : found) {
        const int r = f.first.first, i = f.first.second;
        const int n = (int)rings[r].size();
        const Epick::Point_2 a = point(r, i), b = point(r, (i + 1) % n);
        const bool rising = CGAL::compare_xy(a, b) == CGAL::SMALLER;
        std::vector<Epick::Point_2>& xs = f.second;
        std::sort(xs.begin(), xs.end(), [rising](const Epick::Point_2& p, const Epick::Point_2& q) {
            return CGAL::compare_xy(p, q) == (rising ? CGAL::SMALLER : CGAL::LARGER);
        });
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::vector<Point2d>& to = inserts[r][i];
        for (const Epick::Point_2& x : xs) to.push_back(Point2d(x.x(), x.y()));
        made += (int)xs.size();
    }
    for (int r = 0; r < nr; ++r) insertVertices(P, rings, r, inserts[r], log);
    return made;
}

// A vertex of one ring closer than tol to another ring, which real data has
// where a hole meets the boundary at a point computed in floating point: the
// contact is made exact, so that it counts as a touch rather than as a
// crossing or a gap too thin for the cutting to keep apart. A vertex within
// tol of a vertex of the other ring moves onto it; otherwise the other
// ring's edge gets a vertex at the vertex's position (the edge bends by at
// most tol). Candidates come from a box intersection, O(n log n) plus the
// pairs found. Returns the number of contacts made exact.
int joinNearContacts(c_polygon& P, std::vector<std::vector<Point2d>>& rings, double tol, c_run_log* log,
                     c_pacer& pace) {
    if (!(tol > 0)) return 0;
    typedef RingItem Item;
    const int nr = (int)rings.size();
    std::vector<Item> vertexItems, edgeItems;
    for (int r = 0; r < nr; ++r)
        for (int i = 0; i < (int)rings[r].size(); ++i) {
            vertexItems.push_back({r, i});
            edgeItems.push_back({r, i});
        }
    if (nr < 2) return 0;
    // Rings that touch already, exactly, and the points where they touch: a
    // join between two rings of one group at a new point would make a second
    // contact between them, which either shares an edge or closes a loop of
    // touching rings; such a near contact is left as it is (the polygon is
    // valid without it).
    std::set<std::pair<double, double>> contacts;
    std::vector<int> group(nr);
    for (int g = 0; g < nr; ++g) group[g] = g;
    auto find = [&group](int g) { return groupRoot(group, g); };
    auto unite = [&](int a, int b) { group[find(a)] = find(b); };
    {
        std::vector<const Item*> byPos;
        byPos.reserve(vertexItems.size());
        for (const Item& it : vertexItems) byPos.push_back(&it);
        auto pos = [&](const Item* it) -> const Point2d& { return rings[it->ring][it->index]; };
        std::sort(byPos.begin(), byPos.end(), [&](const Item* a, const Item* b) {
            const Point2d &p = pos(a), &q = pos(b);
            if (p[0] != q[0]) return p[0] < q[0];
            if (p[1] != q[1]) return p[1] < q[1];
            return a < b;
        });
        for (size_t i = 1; i < byPos.size(); ++i)
            if (pos(byPos[i])[0] == pos(byPos[i - 1])[0] && pos(byPos[i])[1] == pos(byPos[i - 1])[1]) {
                unite(byPos[i]->ring, byPos[i - 1]->ring);
                contacts.insert(std::make_pair(pos(byPos[i])[0], pos(byPos[i])[1]));
            }
    }
    std::vector<const Item*> onEdge;  // vertices exactly on another ring's edge
    std::vector<int> onEdgeRing;

    // The nearest edge of another ring within tol, per vertex. Of edges
    // equally near, the one found first counts: tie records whether that
    // happened, which makes the result depend on the order of the pairs.
    std::vector<std::pair<double, const Item*>> nearest(vertexItems.size(), std::make_pair(HUGE_VAL, nullptr));
    bool tie = false;
    auto consider = [&](const Item* v, const Item* e) {
        pace.step();
        if (v->ring == e->ring) return;
        const std::vector<Point2d>& pts = rings[e->ring];
        const Point2d& a = pts[e->index];
        const Point2d& b = pts[(e->index + 1) % pts.size()];
        const Point2d& x = rings[v->ring][v->index];
        if ((x[0] == a[0] && x[1] == a[1]) || (x[0] == b[0] && x[1] == b[1])) return;  // already exact
        double d = distToSeg(a, b, x);
        if (d <= tol && Epick::Segment_2(Epick::Point_2(a[0], a[1]), Epick::Point_2(b[0], b[1]))
                            .has_on(Epick::Point_2(x[0], x[1]))) {
            onEdge.push_back(v);
            onEdgeRing.push_back(e->ring);
            return;  // exactly on the edge: a touch as it stands
        }
        size_t k = (size_t)(v - vertexItems.data());
        if (d <= tol && d == nearest[k].first && nearest[k].second != nullptr) tie = true;
        if (d <= tol && d < nearest[k].first) nearest[k] = std::make_pair(d, e);
    };
    bool scanned = false;
    if (fewPairs(rings)) {
        std::vector<size_t> first(nr);  // where each ring starts in the item lists
        for (int r = 1; r < nr; ++r) first[r] = first[r - 1] + rings[r - 1].size();
        scanVertexEdgePairs(rings, tol, [&](int vr, int vi, int er, int ei) {
            consider(&vertexItems[first[vr] + vi], &edgeItems[first[er] + ei]);
        });
        // Equally near edges: found again in the box intersection's order.
        scanned = !tie;
        if (!scanned) {
            onEdge.clear();
            onEdgeRing.clear();
            nearest.assign(vertexItems.size(), std::make_pair(HUGE_VAL, nullptr));
        }
    }
    if (!scanned) {
        std::vector<RingItemBox> vertexBoxes, edgeBoxes;
        ringItemBoxes(rings, vertexItems, edgeItems, tol, vertexBoxes, edgeBoxes);
        auto seen = [&](const RingItemBox& vb, const RingItemBox& eb) { consider(vb.handle(), eb.handle()); };
        CGAL::box_intersection_d(vertexBoxes.begin(), vertexBoxes.end(), edgeBoxes.begin(), edgeBoxes.end(), seen);
    }
    for (size_t i = 0; i < onEdge.size(); ++i) {
        unite(onEdge[i]->ring, onEdgeRing[i]);
        const Point2d& x = rings[onEdge[i]->ring][onEdge[i]->index];
        contacts.insert(std::make_pair(x[0], x[1]));
    }

    // Moves onto vertices first, then new vertices on edges, per ring from
    // its last edge back (so that earlier positions stay valid), along an
    // edge from its far end back.
    struct Insert {
        int ring, index;
        double t;
        Point2d at;
    };
    std::vector<Insert> inserts;
    std::vector<bool> moved(nr, false);
    int made = 0;
    for (size_t k = 0; k < vertexItems.size(); ++k) {
        const Item* e = nearest[k].second;
        if (e == nullptr) continue;
        const Item& v = vertexItems[k];
        const std::vector<Point2d>& pts = rings[e->ring];
        const Point2d& a = pts[e->index];
        const Point2d& b = pts[(e->index + 1) % pts.size()];
        Point2d& x = rings[v.ring][v.index];
        const Point2d* onto = nullptr;
        if (std::fabs(x[0] - a[0]) <= tol && std::fabs(x[1] - a[1]) <= tol) onto = &a;
        else if (std::fabs(x[0] - b[0]) <= tol && std::fabs(x[1] - b[1]) <= tol) onto = &b;
        const Point2d& where = onto != nullptr ? *onto : x;
        const std::pair<double, double> point(where[0], where[1]);
        if (find(v.ring) == find(e->ring) && contacts.count(point) == 0) continue;  // a second contact: left apart
        unite(v.ring, e->ring);
        contacts.insert(point);
        ++made;
        if (onto != nullptr) {
            x = *onto;
            moved[v.ring] = true;
            continue;
        }
        double len2 = (b - a).normsqr();
        double t = len2 > 0 ? ((x - a) * (b - a)) / len2 : 0;
        inserts.push_back({e->ring, e->index, t, x});
    }
    std::sort(inserts.begin(), inserts.end(), [](const Insert& p, const Insert& q) {
        if (p.ring != q.ring) return p.ring < q.ring;
        if (p.index != q.index) return p.index > q.index;
        return p.t > q.t;
    });
    // Vertices of several rings at one point near the edge (holes meeting
    // there) are joined to it by one new vertex: the edge passes the point
    // once.
    inserts.erase(std::unique(inserts.begin(), inserts.end(),
                              [](const Insert& p, const Insert& q) {
                                  return p.ring == q.ring && p.index == q.index && p.at[0] == q.at[0] &&
                                         p.at[1] == q.at[1];
                              }),
                  inserts.end());
    // Rings whose vertices moved: the ply vertices follow the positions.
    int r = 0;
    for (c_ply& ring : P) {
        if (moved[r]) {
            ply_vertex* v = ring.head;
            for (size_t i = 0; i < rings[r].size(); ++i, v = v->next) v->pos = rings[r][i];
            refreshRing(ring, log);
        }
        ++r;
    }
    // Applied one by one in that order, each insert would go right after
    // its edge's first vertex, so the inserts of one edge end up in the
    // reverse of their order here: built that way, one walk per ring.
    std::vector<RingInserts> perRing(nr);
    for (const Insert& in : inserts) {
        std::vector<Point2d>& to = perRing[in.ring][in.index];
        to.insert(to.begin(), in.at);
    }
    for (int g = 0; g < nr; ++g) insertVertices(P, rings, g, perRing[g], log);
    return made;
}

// ---------------------------------------------------------------------------
// Edges of one ring that meet small boxes round its own vertices, found
// without taking every edge whose bounding box meets a vertex's box: a long
// slanted edge (a spike of a star) has a bounding box that holds many
// vertices it passes far from, so those pairs grow about quadratically.

// The vertical segment from (x, y0) to (x, y1), a side of the query box
// round vertex `box`.
struct BoxSide {
    double x, y0, y1;
    int box;
};

// Calls cross(box, edge) for every side and every edge of the ring that is
// not vertical and has a point on the side (a side is found by each such
// edge at least once). The ring's points are given in the frame the sides
// use, with `order` listing them by x; `sides` holds lists of sides, each
// sorted by x. A sweep from left to right keeps the edges that the sweep
// line meets in their order from bottom to top; a side takes those that
// pass between its ends. The ring must be simple (its edges meet only where
// consecutive edges share a vertex), so that the order along the sweep line
// never changes. O((n + sides) log n) plus the pairs reported. Two things
// keep the usual step short: an edge enters next to the other edge at its
// vertex when that one is in the sweep (the two are neighbours there), and
// a side is searched from an edge of its vertex when one is in the sweep
// (the side lies close to it), walking a few steps before it falls back to
// a search from the top of the tree.
template <class Cross>
void edgesCrossingSides(const std::vector<Epick::Point_2>& pts, const std::vector<int>& order,
                        const std::vector<std::vector<BoxSide>>& sides, Cross cross, c_pacer& pace) {
    const int n = (int)pts.size();
    std::vector<NestSeg> segs((size_t)n);  // edge j, when it is not vertical
    for (int j = 0; j < n; ++j) {
        const Epick::Point_2& p = pts[(size_t)j];
        const Epick::Point_2& q = pts[(size_t)((j + 1) % n)];
        NestSeg& e = segs[(size_t)j];
        e.L = p.x() < q.x() ? p : q;
        e.R = p.x() < q.x() ? q : p;
        e.ring = 0;
        e.interiorAbove = false;
        e.index = j;
    }
    auto vertical = [&](int j) { return segs[(size_t)j].L.x() == segs[(size_t)j].R.x(); };
    using Status = std::set<const NestSeg*, NestLess>;
    Status status;
    NestLess less;
    std::vector<Status::iterator> where((size_t)n, status.end());
    std::vector<char> in((size_t)n, 0);
    const int LOCAL = 8;  // steps of a side's walk from an edge of its vertex
    auto side = [&](const BoxSide& s) {
        pace.step();
        const Epick::Point_2 bottom(s.x, s.y0), top(s.x, s.y1);
        const int mine[2] = {(s.box + n - 1) % n, s.box};
        Status::iterator it = status.end();
        for (int j : mine)
            if (in[(size_t)j]) {
                it = where[(size_t)j];
                break;
            }
        bool walked = it != status.end();
        if (walked) {
            int steps = 0;
            if (less(*it, bottom)) {
                do ++it;
                while (it != status.end() && less(*it, bottom) && ++steps <= LOCAL);
            } else {
                while (it != status.begin() && !less(*std::prev(it), bottom) && ++steps <= LOCAL) --it;
            }
            walked = steps <= LOCAL;
        }
        if (!walked) it = status.lower_bound(bottom);
        for (; it != status.end() && !less(top, *it); ++it) {
            pace.step();
            cross(s.box, (*it)->index);
        }
    };
    std::vector<size_t> next(sides.size(), 0);
    // The sides before x (or at x, with atX), in x order over all lists.
    auto sidesUpTo = [&](double x, bool atX) {
        for (;;) {
            int best = -1;
            for (size_t k = 0; k < sides.size(); ++k) {
                if (next[k] == sides[k].size()) continue;
                const double sx = sides[k][next[k]].x;
                if (!(sx < x || (atX && sx == x))) continue;
                if (best < 0 || sx < sides[(size_t)best][next[(size_t)best]].x) best = (int)k;
            }
            if (best < 0) return;
            side(sides[(size_t)best][next[(size_t)best]++]);
        }
    };
    size_t g = 0;
    while (g < order.size()) {
        const double x = pts[(size_t)order[g]].x();
        size_t h = g;
        while (h < order.size() && pts[(size_t)order[h]].x() == x) ++h;
        sidesUpTo(x, false);
        // Edges starting at the vertices at x enter, next to the other edge
        // of their vertex when that one is in.
        for (size_t k = g; k < h; ++k) {
            const int v = order[k];
            const int mine[2] = {(v + n - 1) % n, v};
            for (int a = 0; a < 2; ++a) {
                const int j = mine[a], o = mine[1 - a];
                if (vertical(j) || in[(size_t)j] || !(segs[(size_t)j].L == pts[(size_t)v])) continue;
                pace.step();
                where[(size_t)j] = in[(size_t)o] ? status.insert(where[(size_t)o], &segs[(size_t)j])
                                                 : status.insert(&segs[(size_t)j]).first;
                in[(size_t)j] = 1;
            }
        }
        sidesUpTo(x, true);
        for (size_t k = g; k < h; ++k) {
            const int v = order[k];
            const int mine[2] = {(v + n - 1) % n, v};
            for (int j : mine)
                if (in[(size_t)j] && segs[(size_t)j].R == pts[(size_t)v]) {
                    pace.step();
                    status.erase(where[(size_t)j]);
                    in[(size_t)j] = 0;
                }
        }
        g = h;
    }
    sidesUpTo(HUGE_VAL, true);
}

// Calls inside(box, vertex) for every vertex of the ring that lies in the
// closed box of the same number (boxes[i] is the box round vertex i): a
// sweep over the vertices in x order (`order`) keeps those within the x
// range of the current box ordered by y. The boxes' ends x0 and x1 must both
// grow along `order`.
template <class Inside>
void verticesInBoxes(const std::vector<Point2d>& pts, const std::vector<PlainBox>& boxes, const std::vector<int>& order,
                     Inside inside, c_pacer& pace) {
    std::set<std::pair<double, int>> window;  // (y, vertex)
    size_t add = 0, drop = 0;
    for (int b : order) {
        pace.step();
        const PlainBox& box = boxes[(size_t)b];
        for (; add < order.size() && pts[(size_t)order[add]][0] <= box.x1; ++add)
            window.insert(std::make_pair(pts[(size_t)order[add]][1], order[add]));
        for (; drop < add && pts[(size_t)order[drop]][0] < box.x0; ++drop)
            window.erase(std::make_pair(pts[(size_t)order[drop]][1], order[drop]));
        for (auto it = window.lower_bound(std::make_pair(box.y0, -1)); it != window.end() && it->first <= box.y1;
             ++it) {
            pace.step();
            inside(b, it->second);
        }
    }
}

// Calls near(i, j) for every vertex i and edge j (from vertex j to the next)
// of one simple ring where the edge has a point within `reach` of the
// vertex on both axes, and for some more pairs (some twice). Such an edge
// has an end in the box of half-width reach round the vertex, or it meets
// two of the box's sides (a corner counts for both), one of which is among
// any three sides: left and right sides are found by a sweep in x over the
// edges that are not vertical, bottom and top sides by the same sweep with
// the axes swapped over the edges that are not horizontal. Per vertex, the
// side left out is one that no edge of the vertex reaches past, if there is
// one (a side that an edge of the vertex reaches past is searched from that
// edge, a short walk). O(n log n) plus the pairs.
template <class Near>
void edgesNearVertices(const std::vector<Point2d>& pts, double reach, Near near, c_pacer& pace) {
    const int n = (int)pts.size();
    std::vector<PlainBox> boxes;
    boxes.reserve((size_t)n);
    for (const Point2d& p : pts) boxes.push_back(pointBox(p, reach));
    std::vector<int> order((size_t)n);
    for (int i = 0; i < n; ++i) order[(size_t)i] = i;
    std::sort(order.begin(), order.end(), [&pts](int a, int b) { return pts[(size_t)a][0] < pts[(size_t)b][0]; });
    verticesInBoxes(
        pts, boxes, order,
        [&](int i, int v) {
            near(i, (v + n - 1) % n);
            near(i, v);
        },
        pace);
    // The side of each box left out: 0 left, 1 right, 2 bottom, 3 top.
    std::vector<char> without((size_t)n, 3);
    for (int i = 0; i < n; ++i) {
        const PlainBox& b = boxes[(size_t)i];
        const Point2d& u = pts[(size_t)((i + n - 1) % n)];
        const Point2d& w = pts[(size_t)((i + 1) % n)];
        const bool past[4] = {u[0] <= b.x0 || w[0] <= b.x0, u[0] >= b.x1 || w[0] >= b.x1, u[1] <= b.y0 || w[1] <= b.y0,
                              u[1] >= b.y1 || w[1] >= b.y1};
        for (char k = 0; k < 4; ++k)
            if (!past[(size_t)k]) {
                without[(size_t)i] = k;
                break;
            }
    }
    std::vector<Epick::Point_2> frame;
    std::vector<std::vector<BoxSide>> sides(2);
    frame.reserve((size_t)n);
    for (const Point2d& p : pts) frame.push_back(Epick::Point_2(p[0], p[1]));
    for (int i : order) {
        const PlainBox& b = boxes[(size_t)i];
        if (without[(size_t)i] != 0) sides[0].push_back({b.x0, b.y0, b.y1, i});
        if (without[(size_t)i] != 1) sides[1].push_back({b.x1, b.y0, b.y1, i});
    }
    edgesCrossingSides(frame, order, sides, near, pace);
    // Bottom and top sides: the same with the axes swapped.
    frame.clear();
    for (const Point2d& p : pts) frame.push_back(Epick::Point_2(p[1], p[0]));
    std::sort(order.begin(), order.end(), [&pts](int a, int b) { return pts[(size_t)a][1] < pts[(size_t)b][1]; });
    sides[0].clear();
    sides[1].clear();
    for (int i : order) {
        const PlainBox& b = boxes[(size_t)i];
        if (without[(size_t)i] != 2) sides[0].push_back({b.y0, b.x0, b.x1, i});
        if (without[(size_t)i] != 3) sides[1].push_back({b.y1, b.x0, b.x1, i});
    }
    edgesCrossingSides(frame, order, sides, near, pace);
}

// A vertex closer than tol to an edge of its own ring, where the ring between
// the vertex and the nearest point of the edge is longer than
// INPUT_SELF_PATH * tol: the ring nearly touches itself (a pinch, a slit or
// a flat part narrower than tol). Other rings that close are joined to it;
// a ring joined to itself passes a point twice or touches itself, which is
// refused, and the pieces cut at such a place would be narrower than any
// written coordinate can show. Short stretches of the ring (vertices a hair
// apart, which the reader's rule keeps) are no contact. A pair counts when
// the vertex's box (grown by tol) meets the edge's box and the distance is
// at most tol; the pairs come from a direct scan for small rings, else per
// ring from a search of the edges near each vertex (edgesNearVertices, which
// needs simple rings: the rings as checked by then). Of the contacts found,
// the one with the lowest ring, then vertex, then edge is reported, whatever
// the order of the pairs. A hole flat at that distance (its doubled area at
// most tol times its perimeter; any ring but `outer`) is not searched. The
// tests choose how the pairs are found (`how`).
enum class NearSelfPairs { AS_CHECKED, SEARCHED, ALL_PAIRS, BOXED };
bool findNearSelfContact(const std::vector<std::vector<Point2d>>& rings, int outer, double tol, int& ringOut,
                         Point2d& where, c_pacer& pace, NearSelfPairs how = NearSelfPairs::AS_CHECKED) {
    if (!(tol > 0)) return false;
    const int nr = (int)rings.size();
    // Length along the ring from its first vertex to each vertex, and the
    // ring's perimeter.
    std::vector<std::vector<double>> along(nr);
    std::vector<double> perimeter(nr, 0.0);
    for (int r = 0; r < nr; ++r) {
        const std::vector<Point2d>& pts = rings[r];
        const size_t n = pts.size();
        along[r].resize(n);
        double len = 0;
        for (size_t i = 0; i < n; ++i) {
            along[r][i] = len;
            len += (pts[(i + 1) % n] - pts[i]).norm();
        }
        perimeter[r] = len;
    }
    std::vector<bool> skip(nr, false);
    for (int r = 0; r < nr; ++r) skip[r] = r != outer && std::fabs(signedArea2(rings[r])) <= tol * perimeter[r];
    bool found = false;
    RingItem best = {0, 0};
    int bestEdge = 0;
    // Vertex vi and edge ei of one ring.
    auto seen = [&](int ring, int vi, int ei) {
        pace.step();
        if (skip[ring]) return;
        const std::vector<Point2d>& pts = rings[ring];
        const int n = (int)pts.size();
        if (ei == vi || ei == (vi + n - 1) % n) return;  // the vertex's own edges
        const Point2d& a = pts[ei];
        const Point2d& b = pts[(ei + 1) % n];
        const Point2d& x = pts[vi];
        const double len2 = (b - a).normsqr();
        double t = len2 > 0 ? ((x - a) * (b - a)) / len2 : 0;
        t = std::min(1.0, std::max(0.0, t));
        const Point2d near(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
        if (!((x - near).norm() <= tol)) return;
        const double onEdge = along[ring][ei] + t * (b - a).norm();
        const double apart = std::fabs(onEdge - along[ring][vi]);
        const double path = std::min(apart, perimeter[ring] - apart);
        if (!(path > INPUT_SELF_PATH * tol)) return;
        if (found && std::make_tuple(ring, vi, ei) >= std::make_tuple(best.ring, best.index, bestEdge)) return;
        found = true;
        best = {ring, vi};
        bestEdge = ei;
    };
    // Small rings are scanned directly, which costs less than setting up
    // the box intersection; the contact reported does not depend on the
    // order of the pairs.
    long long samePairs = 0;
    for (const std::vector<Point2d>& pts : rings) samePairs += (long long)pts.size() * (long long)pts.size();
    if (samePairs <= INPUT_SCAN_PAIRS && how == NearSelfPairs::AS_CHECKED) {
        scanVertexEdgePairs(
            rings, tol, [&](int r, int i, int, int j) { seen(r, i, j); }, true);
    } else {
        // Ring by ring: the first ring with a contact holds the one reported.
        // A small ring is scanned pair by pair. The search reaches a little
        // farther than tol (rounding in the distance, relative to the
        // largest coordinate M of the ring, stays far below 1e-14 M), so
        // that it finds every pair whose computed distance is at most tol.
        const int RING_SCAN = 32;
        for (int r = 0; r < nr && !found; ++r) {
            if (skip[(size_t)r]) continue;
            const std::vector<Point2d>& pts = rings[(size_t)r];
            const int n = (int)pts.size();
            auto near = [&](int vi, int ei) {
                pace.step();
                if (boxesMeet(pointBox(pts[(size_t)vi], tol), edgeBox(pts[(size_t)ei], pts[(size_t)((ei + 1) % n)])))
                    seen(r, vi, ei);
            };
            if ((n <= RING_SCAN && how != NearSelfPairs::SEARCHED) || how == NearSelfPairs::ALL_PAIRS) {
                for (int vi = 0; vi < n; ++vi)
                    for (int ei = 0; ei < n; ++ei) near(vi, ei);
                continue;
            }
            // Where the boxes meet few others (short edges, as on most
            // rings), a box intersection finds the pairs fastest; where long
            // edges pass over many vertices (a star), the search does. The
            // box intersection is tried first and given up after a number
            // of pairs proportional to the ring; the pairs it saw are among
            // those the search finds, so the contact kept is the same.
            if (how == NearSelfPairs::BOXED || how == NearSelfPairs::AS_CHECKED) {
                struct TooManyPairs {};
                const long long budget = how == NearSelfPairs::BOXED ? -1 : 16LL * n + 4096;
                long long pairs = 0;
                std::vector<RingItem> items((size_t)n);
                for (int i = 0; i < n; ++i) items[(size_t)i] = {r, i};
                std::vector<RingItemBox> vertexBoxes, edgeBoxes;
                ringItemBoxes(rings, items, items, tol, vertexBoxes, edgeBoxes);
                try {
                    CGAL::box_intersection_d(vertexBoxes.begin(), vertexBoxes.end(), edgeBoxes.begin(), edgeBoxes.end(),
                                             [&](const RingItemBox& vb, const RingItemBox& eb) {
                                                 if (budget >= 0 && ++pairs > budget) throw TooManyPairs();
                                                 seen(r, vb.handle()->index, eb.handle()->index);
                                             });
                    continue;
                } catch (const TooManyPairs&) {
                }
            }
            double M = 0;
            for (const Point2d& p : pts) M = std::max(M, std::max(std::fabs(p[0]), std::fabs(p[1])));
            edgesNearVertices(pts, 2 * tol + 1e-14 * M, near, pace);
        }
    }
    if (found) {
        ringOut = best.ring;
        where = rings[best.ring][best.index];
    }
    return found;
}

// At a point where rings touch, every ring's two edges must bound a wedge of
// the ring's outside (the part of the plane its region does not cover) that
// holds no edge of another ring. The region lies to the left of an outer ring
// run counter-clockwise and of a hole run clockwise; going round the point
// counter-clockwise, the wedge runs from the edge to the vertex before to the
// edge to the vertex after.
bool checkWedges(const std::vector<int>& type, const std::vector<std::vector<Point2d>>& rings,
                 const std::vector<double>& areas, const std::vector<VertexRef>& at_p, c_input_problem& problem) {
    struct Ray {
        Epick::Point_2 to;
        int ring;
        bool opens;  // the edge to the vertex before (in region-left order)
    };
    const Epick::Point_2 p(at_p[0].x, at_p[0].y);
    std::vector<Ray> rays;
    for (const VertexRef& v : at_p) {
        const std::vector<Point2d>& pts = rings[v.ring];
        const size_t n = pts.size();
        const Point2d& b = pts[(v.index + n - 1) % n];
        const Point2d& a = pts[(v.index + 1) % n];
        bool regionLeft = (type[v.ring] == c_ply::POUT) == (areas[v.ring] > 0);
        const Point2d& before = regionLeft ? b : a;
        const Point2d& after = regionLeft ? a : b;
        rays.push_back({Epick::Point_2(before[0], before[1]), v.ring, true});
        rays.push_back({Epick::Point_2(after[0], after[1]), v.ring, false});
    }
    // Counter-clockwise from the direction of +x.
    auto upper = [&p](const Epick::Point_2& t) { return t.y() > p.y() || (t.y() == p.y() && t.x() > p.x()); };
    std::sort(rays.begin(), rays.end(), [&](const Ray& s, const Ray& t) {
        bool us = upper(s.to), ut = upper(t.to);
        if (us != ut) return us;
        return CGAL::orientation(p, s.to, t.to) == CGAL::LEFT_TURN;
    });
    const size_t m = rays.size();
    for (size_t i = 0; i < m; ++i) {
        const Ray& s = rays[i];
        const Ray& t = rays[(i + 1) % m];
        bool sameDirection = upper(s.to) == upper(t.to) && CGAL::orientation(p, s.to, t.to) == CGAL::COLLINEAR;
        if (sameDirection && s.ring != t.ring)
            return refuseAt(problem, Code::RingsOverlap,
                            ringName(std::max(s.ring, t.ring)) + " touches " + ringName(std::min(s.ring, t.ring)) +
                                " along an edge at " + at(p.x(), p.y()),
                            {std::min(s.ring, t.ring), std::max(s.ring, t.ring)}, p.x(), p.y());
        if (!s.opens || t.ring == s.ring) continue;
        // A ray of another ring inside s.ring's wedge: count that ring's rays there.
        int inside = 0;
        for (size_t k = (i + 1) % m; rays[k].ring != s.ring; k = (k + 1) % m)
            if (rays[k].ring == t.ring) ++inside;
        const int r = s.ring, o = t.ring;
        const std::vector<int> both = {std::min(r, o), std::max(r, o)};
        if (inside == 2 && type[r] == c_ply::POUT)
            return refuseAt(problem, Code::HoleOutside,
                            ringName(o) + " (a hole) lies outside the outer ring (" + ringName(r) + ")", both, p.x(),
                            p.y());
        if (inside == 2 && type[o] == c_ply::PIN)
            return refuseAt(problem, Code::HoleInHole,
                            ringName(o) + " (a hole) lies inside " + ringName(r) + ", another hole", both, p.x(),
                            p.y());
        return refuseAt(problem, Code::RingsCross,
                        ringName(std::max(r, o)) + " crosses " + ringName(std::min(r, o)) + " at " + at(p.x(), p.y()),
                        both, p.x(), p.y());
    }
    return true;
}

}  // namespace

namespace {

// What removing repeated vertices and spike tips leaves of a ring: the
// vertices kept (alive), their links among each other, and the counts of
// removals. Stops once fewer than 3 vertices are left. Returns the number
// kept.
struct RingRepair {
    std::vector<ply_vertex*> vs;
    std::vector<int> prev, next;
    std::vector<char> alive;
    int dups = 0, spikes = 0;
};

int simulateRepair(const c_ply& ring, double tol, RingRepair& rr, c_pacer& pace) {
    std::vector<ply_vertex*>& vs = rr.vs;
    ply_vertex* h = ring.head;
    if (h == nullptr) return 0;
    for (ply_vertex* v = h;;) {
        vs.push_back(v);
        v = v->next;
        if (v == nullptr || v == h) break;
    }
    const int n = (int)vs.size();
    std::vector<int>& prev = rr.prev;
    std::vector<int>& next = rr.next;
    std::vector<char>& alive = rr.alive;
    prev.resize(n);
    next.resize(n);
    alive.assign(n, 1);
    for (int i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    int count = n;
    int& dups = rr.dups;
    int& spikes = rr.spikes;
    auto same = [&](int a, int b) {
        const Point2d& p = vs[a]->pos;
        const Point2d& q = vs[b]->pos;
        return std::fabs(p[0] - q[0]) <= tol && std::fabs(p[1] - q[1]) <= tol;
    };
    // The tip of a zero-width spike: the edges into and out of v are
    // (nearly) collinear and point in opposite directions.
    auto spike = [&](int p, int v, int q) {
        const Point2d& a = vs[p]->pos;
        const Point2d& b = vs[v]->pos;
        const Point2d& c = vs[q]->pos;
        double ux = b[0] - a[0], uy = b[1] - a[1], wx = c[0] - b[0], wy = c[1] - b[1];
        if (ux * wx + uy * wy >= 0) return false;
        if (CGAL::orientation(Epick::Point_2(a[0], a[1]), Epick::Point_2(b[0], b[1]), Epick::Point_2(c[0], c[1])) ==
            CGAL::COLLINEAR)
            return true;
        double cross = std::fabs(ux * wy - uy * wx);
        return cross <= INPUT_SPIKE_SIN * std::hypot(ux, uy) * std::hypot(wx, wy);
    };
    std::vector<int> work(n);
    for (int i = 0; i < n; ++i) work[i] = n - 1 - i;
    while (!work.empty() && count >= 3) {
        pace.step();
        int i = work.back();
        work.pop_back();
        if (!alive[i]) continue;
        int p = prev[i], q = next[i];
        bool dup = same(i, p);
        if (!dup && !spike(p, i, q)) continue;
        // Of two equal neighbours the one later in the ring as read goes, so
        // that a closing repeat of the first vertex is the one removed and
        // the ring keeps its start.
        int gone = (dup && p > i) ? p : i;
        int before = prev[gone], after = next[gone];
        alive[gone] = 0;
        next[before] = after;
        prev[after] = before;
        --count;
        ++(dup ? dups : spikes);
        work.push_back(after);
        work.push_back(before);
    }
    return count;
}

}  // namespace

namespace {

bool ringCollapsesUnderRepair(const c_ply& ring, double tol, c_pacer& pace) {
    RingRepair rr;
    return simulateRepair(ring, tol, rr, pace) < 3;
}

bool repairRing(c_ply& ring, double tol, c_input_repair& done, c_pacer& pace) {
    RingRepair rr;
    const int count = simulateRepair(ring, tol, rr, pace);
    const int n = (int)rr.vs.size();
    std::vector<ply_vertex*>& vs = rr.vs;
    const std::vector<int>& prev = rr.prev;
    const std::vector<int>& next = rr.next;
    const std::vector<char>& alive = rr.alive;
    if (count < 3) return false;
    if (count == n) return true;

    // Relink the remaining vertices in their order and free the others.
    int first = alive[0] ? 0 : -1;
    for (int i = 0; first < 0 && i < n; ++i)
        if (alive[i]) first = i;
    for (int i = 0; i < n; ++i)
        if (!alive[i]) delete vs[i];
    ring.vertices.clear();
    ring.triangles.clear();
    int i = first;
    do {
        vs[i]->next = vs[next[i]];
        vs[i]->pre = vs[prev[i]];
        i = next[i];
    } while (i != first);
    ring.head = vs[first];
    ring.tail = vs[prev[first]];
    ring.build_all();
    ring.resetCache();
    ring.doInit(done.log);
    done.duplicates += rr.dups;
    done.spikes += rr.spikes;
    return true;
}

}  // namespace

bool ringCollapsesUnderRepair(const c_ply& ring, double tol) {
    c_pacer none;
    return ringCollapsesUnderRepair(ring, tol, none);
}

bool repairRing(c_ply& ring, double tol, c_input_repair& done) {
    c_pacer none;
    return repairRing(ring, tol, done, none);
}

namespace {

// The rings under check and what the phases learn of them. Each phase relies
// on what the phases before it established (see the chain in
// checkKeptRings).
struct KeptRings {
    KeptRings(c_polygon& polygon, c_pacer& pacer) : P(polygon), pace(pacer), nr((int)polygon.size()) {}
    c_polygon& P;
    c_pacer& pace;
    const int nr;
    c_input_repair done;
    std::vector<std::vector<Point2d>> rings;  // every ring's positions, kept in step with P
    std::vector<double> areas;                // twice each ring's signed area, as repaired
    int outer = -1;                           // the outer ring, if any
    double tol = 0;                           // the join distance of near contacts
    std::vector<VertexRef> all;               // every vertex, by position (then ring, index)
    std::vector<bool> ccw;                    // each ring turns counter-clockwise
};

// Removes repeated vertices and spike tips from every ring; refuses a ring
// that keeps no area and a second outer ring.
bool repairRings(KeptRings& k, c_input_problem& problem) {
    // Repeated vertices follow the reader's rule, so that what the reader
    // keeps as two vertices stays two: only a last vertex repeating the
    // first, and repeats that a removed spike leaves, are removed here.
    const double same = k.P.empty() ? 0 : samePositionTolerance(ringPoints(k.P.front()));
    int r = 0;
    for (c_ply& ring : k.P) {
        if (!repairRing(ring, same, k.done, k.pace))
            return refuse(problem, Code::NoArea, ringName(r) + " has no area (its vertices lie on one line)", {r});
        k.rings.push_back(ringPoints(ring));
        k.areas.push_back(signedArea2(k.rings.back()));
        if (ring.getType() == c_ply::POUT) {
            if (k.outer >= 0)
                return refuse(problem, Code::SecondOuterRing,
                              ringName(r) + " is a second outer ring (" + ringName(k.outer) +
                                  " is the first); a file holds one polygon: one outer ring and its holes",
                              {k.outer, r});
            k.outer = r;
        }
        ++r;
    }
    if (k.done.duplicates + k.done.spikes > 0) renumber(k.P);
    return true;
}

// Near contacts between rings become exact ones. The join distance is
// relative to the extent of the repaired outer ring, which holds every hole
// of a valid polygon: a spike tip just removed (which may lie far out) must
// not widen it, nor a hole that reaches far outside the outer ring (which is
// refused later), whose joins would otherwise move the outer ring's vertices
// by far more than its own scale allows.
void joinNearRings(KeptRings& k) {
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t r = 0; r < k.rings.size(); ++r) {
        if (k.outer >= 0 && (int)r != k.outer) continue;
        for (const Point2d& p : k.rings[r]) {
            x0 = std::min(x0, p[0]);
            x1 = std::max(x1, p[0]);
            y0 = std::min(y0, p[1]);
            y1 = std::max(y1, p[1]);
        }
    }
    double extent = std::max(x1 - x0, y1 - y0);
    k.tol = (std::isfinite(extent) && extent > 0) ? INPUT_DUP_TOL * extent : 0;
    k.done.near_contacts = joinNearContacts(k.P, k.rings, k.tol, k.done.log, k.pace);
    if (k.done.near_contacts > 0) renumber(k.P);
}

// Sorts every vertex by position, then ring and index.
void sortVertices(KeptRings& k) {
    k.all.clear();
    for (int r = 0; r < k.nr; ++r)
        for (int i = 0; i < (int)k.rings[r].size(); ++i) k.all.push_back({k.rings[r][i][0], k.rings[r][i][1], r, i});
    std::sort(k.all.begin(), k.all.end(), [](const VertexRef& a, const VertexRef& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        if (a.ring != b.ring) return a.ring < b.ring;
        return a.index < b.index;
    });
}

// A ring that uses a position twice passes that point twice.
bool checkRepeatedPoints(KeptRings& k, c_input_problem& problem) {
    for (size_t i = 1; i < k.all.size(); ++i) {
        k.pace.step();
        const VertexRef& a = k.all[i - 1];
        const VertexRef& b = k.all[i];
        if (a.x == b.x && a.y == b.y && a.ring == b.ring)
            return refuseAt(problem, Code::RepeatedPoint,
                            ringName(a.ring) + " passes the point " + at(a.x, a.y) + " twice", {a.ring}, a.x, a.y);
    }
    return true;
}

// Every edge of every ring, its ends ordered left to right.
std::vector<NestSeg> ringEdges(const std::vector<std::vector<Point2d>>& rings) {
    std::vector<NestSeg> edges;
    for (int r = 0; r < (int)rings.size(); ++r) {
        const std::vector<Point2d>& pts = rings[r];
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point2d& p = pts[i];
            const Point2d& q = pts[(i + 1) % pts.size()];
            bool forward = p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
            NestSeg e;
            e.L = forward ? Epick::Point_2(p[0], p[1]) : Epick::Point_2(q[0], q[1]);
            e.R = forward ? Epick::Point_2(q[0], q[1]) : Epick::Point_2(p[0], p[1]);
            e.ring = r;
            e.interiorAbove = false;
            e.index = (int)i;
            edges.push_back(e);
        }
    }
    return edges;
}

// Positions used twice, then edges that meet other than at a shared vertex.
// A vertex on another ring's edge becomes a vertex of that edge (all of
// them at once first, then any the sweep still finds one at a time), and
// both checks run again; any other meeting is refused. Leaves k.all sorted
// for the touch points.
bool checkEdgeContacts(KeptRings& k, c_input_problem& problem) {
    int splits = 0, restarts = 0;
    bool splitAll = true;
    for (;;) {
        sortVertices(k);
        if (!checkRepeatedPoints(k, problem)) return false;
        if (splitAll) {
            splitAll = false;
            int made = splitAtVerticesOnEdges(k.P, k.rings, k.done.log, k.pace);
            splits += made;
            if (made > 0) continue;
        }
        std::vector<NestSeg> edges = ringEdges(k.rings);
        int a = -1, b = -1;
        if (!findContact(edges, a, b, k.pace)) break;
        int ring = -1, index = -1;
        Epick::Point_2 q;
        if (!vertexOnEdge(edges[a], edges[b], ring, index, q)) return refuseContact(edges[a], edges[b], problem);
        // Left by the pass above (its ring also runs along the edge there,
        // which a later sweep refuses): one at a time, a bounded number.
        if (restarts >= INPUT_MAX_EDGE_SPLITS)
            return refuse(
                problem, Code::TooManyEdgeTouches,
                "more than " + std::to_string(INPUT_MAX_EDGE_SPLITS) + " vertices lie on edges of other rings", {});
        RingInserts one;
        one[index].push_back(Point2d(q.x(), q.y()));
        insertVertices(k.P, k.rings, ring, one, k.done.log);
        ++splits;
        ++restarts;
    }
    if (splits > 0) renumber(k.P);
    k.done.edge_splits = splits;
    return true;
}

// At every point where rings touch, each ring's edges bound a wedge that
// holds no edge of another ring, and the touches close no loop of rings
// (which would cut the region apart).
bool checkTouchPoints(KeptRings& k, c_input_problem& problem) {
    std::vector<int> group(k.nr);
    for (int r = 0; r < k.nr; ++r) group[r] = r;
    std::vector<int> type;  // each ring's type, for the wedges at every touch point
    for (const c_ply& r : k.P) type.push_back(r.getType());
    auto find = [&group](int r) { return groupRoot(group, r); };
    const std::vector<VertexRef>& all = k.all;
    size_t i = 0;
    while (i < all.size()) {
        k.pace.step();
        size_t j = i + 1;
        while (j < all.size() && all[j].x == all[i].x && all[j].y == all[i].y) ++j;
        if (j - i > 1) {
            ++k.done.touch_points;
            std::vector<VertexRef> at_p(all.begin() + i, all.begin() + j);
            if (!checkWedges(type, k.rings, k.areas, at_p, problem)) return false;
            for (size_t m = 1; m < at_p.size(); ++m) {
                int g0 = find(at_p[0].ring), gm = find(at_p[m].ring);
                if (g0 == gm)
                    return refuseAt(problem, Code::TouchLoop,
                                    ringName(at_p[m].ring) + " touches " + ringName(at_p[0].ring) + " at " +
                                        at(at_p[0].x, at_p[0].y) +
                                        ", closing a loop of touching rings that cuts the polygon apart",
                                    {std::min(at_p[0].ring, at_p[m].ring), std::max(at_p[0].ring, at_p[m].ring)},
                                    at_p[0].x, at_p[0].y);
                group[gm] = g0;
            }
        }
        i = j;
    }
    return true;
}

// A ring that comes closer to itself than other rings are joined at. A hole
// that is flat at that distance (its doubled area at most tol times its
// perimeter) is left to the decomposition, which fills such a hole as too
// small to matter, as it fills holes whose vertices lie exactly on one line.
bool checkNearSelfContact(KeptRings& k, c_input_problem& problem) {
    int r = -1;
    Point2d where;
    if (findNearSelfContact(k.rings, k.outer, k.tol, r, where, k.pace))
        return refuseAt(problem, Code::NearSelfTouch,
                        ringName(r) + " nearly touches itself near " + at(where[0], where[1]), {r}, where[0], where[1]);
    return true;
}

// A simple ring of 3 or more vertices has area; a sum that still comes out
// as 0 is refused rather than trusted. Records each ring's orientation.
bool checkAreas(KeptRings& k, c_input_problem& problem) {
    for (int r = 0; r < k.nr; ++r) {
        if (k.areas[r] == 0) return refuse(problem, Code::NoArea, ringName(r) + " has no area", {r});
        k.ccw.push_back(k.areas[r] > 0);
    }
    return true;
}

// The leftmost (then lowest) vertex of a ring.
const Point2d& leftmostVertex(const std::vector<Point2d>& pts) {
    size_t best = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i][0] < pts[best][0] || (pts[i][0] == pts[best][0] && pts[i][1] < pts[best][1])) best = i;
    return pts[best];
}

// The rings now meet at most at touch points: every hole must lie directly
// inside the outer ring. A sweep finds, for the leftmost vertex of every
// ring, the edge right below it (below the ring's lower edge there, when
// other rings touch at that vertex), which gives the ring that immediately
// encloses it.
bool checkHoleNesting(KeptRings& k, c_input_problem& problem) {
    if (k.nr <= 1 || k.outer < 0) return true;
    std::vector<int> parent = ringParents(k.rings, k.ccw, k.pace);
    for (int r = 0; r < k.nr; ++r) {
        if (r == k.outer || parent[r] == k.outer) continue;
        const Point2d& q = leftmostVertex(k.rings[r]);
        if (parent[r] < 0 || parent[r] == r)
            return refuseAt(problem, Code::HoleOutside,
                            ringName(r) + " (a hole) lies outside the outer ring (" + ringName(k.outer) + ")",
                            {std::min(r, k.outer), std::max(r, k.outer)}, q[0], q[1]);
        return refuseAt(problem, Code::HoleInHole,
                        ringName(r) + " (a hole) lies inside " + ringName(parent[r]) + ", another hole",
                        {std::min(r, parent[r]), std::max(r, parent[r])}, q[0], q[1]);
    }
    return true;
}

// The phases in order, each on what the ones before leave: the first
// refusal ends the check. doneOut gets the repairs so far after the joins
// and after the touch points.
bool checkKeptRings(c_polygon& P, c_input_problem& problem, c_input_repair* doneOut, c_pacer& pace) {
    KeptRings k(P, pace);
    if (doneOut != nullptr) k.done.log = doneOut->log;
    if (!repairRings(k, problem)) return false;
    joinNearRings(k);
    if (doneOut != nullptr) *doneOut = k.done;
    if (!checkEdgeContacts(k, problem)) return false;
    if (!checkTouchPoints(k, problem)) return false;
    if (doneOut != nullptr) *doneOut = k.done;
    return checkNearSelfContact(k, problem) && checkAreas(k, problem) && checkHoleNesting(k, problem);
}

// Drops the holes that the repairs would collapse to fewer than 3 vertices
// (repeats and spikes only: every vertex on one line, or at one point). The
// region is the same without them. The first ring fixes the unit scale and
// an outer ring bounds the region: those stay, to be refused by the check.
// fileRing gets the position as read of every ring kept.
int dropCollapsedHoles(c_polygon& P, std::vector<int>& fileRing, c_pacer& pace) {
    fileRing.clear();
    if (P.empty()) return 0;
    const double same = samePositionTolerance(ringPoints(P.front()));
    int dropped = 0, r = 0;
    for (auto it = P.begin(); it != P.end(); ++r) {
        if (r > 0 && it->getType() == c_ply::PIN && ringCollapsesUnderRepair(*it, same, pace)) {
            it->destroy();
            it = P.erase(it);
            ++dropped;
        } else {
            fileRing.push_back(r);
            ++it;
        }
    }
    if (dropped > 0) renumber(P);
    return dropped;
}

// Rewrites "ring K" (K counted among the rings kept) as the ring's number as
// read.
std::string nameRingsAsRead(const std::string& text, const std::vector<int>& fileRing) {
    const std::string word = "ring ";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t k = text.find(word, i);
        if (k == std::string::npos) break;
        size_t d = k + word.size(), e = d;
        while (e < text.size() && std::isdigit((unsigned char)text[e])) ++e;
        out.append(text, i, d - i);
        if (e > d) {
            size_t kept = std::stoul(text.substr(d, e - d));
            out +=
                kept >= 1 && kept <= fileRing.size() ? std::to_string(fileRing[kept - 1] + 1) : text.substr(d, e - d);
        }
        i = e;
    }
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace

bool checkInput(c_polygon& P, c_input_problem& problem, c_input_repair* doneOut, c_run_limit* limit) {
    problem = c_input_problem();
    c_pacer pace(limit);
    std::vector<int> fileRing;
    const int dropped = dropCollapsedHoles(P, fileRing, pace);
    bool ok = checkKeptRings(P, problem, doneOut, pace);
    if (doneOut != nullptr) doneOut->dropped_holes = dropped;
    if (!ok && dropped > 0) {
        problem.text = nameRingsAsRead(problem.text, fileRing);
        for (int& r : problem.rings) r = fileRing[(size_t)r];
    }
    return ok;
}

bool checkInput(c_polygon& P, std::string& problem, c_input_repair* doneOut, c_run_limit* limit) {
    c_input_problem refusal;
    bool ok = checkInput(P, refusal, doneOut, limit);
    problem = refusal.text;
    return ok;
}

bool findEdgeContactForTest(const std::vector<std::array<double, 4>>& edges, bool quick, int& a, int& b,
                            bool* quickCleared) {
    std::vector<NestSeg> segs;
    for (const std::array<double, 4>& c : edges) {
        bool forward = c[0] < c[2] || (c[0] == c[2] && c[1] < c[3]);
        NestSeg e;
        e.L = forward ? Epick::Point_2(c[0], c[1]) : Epick::Point_2(c[2], c[3]);
        e.R = forward ? Epick::Point_2(c[2], c[3]) : Epick::Point_2(c[0], c[1]);
        e.ring = 0;
        e.interiorAbove = false;
        e.index = (int)segs.size();
        segs.push_back(e);
    }
    if (quickCleared != nullptr) *quickCleared = false;
    c_pacer none;
    if (!quick) return sweepContact(segs, a, b, none);
    bool met = findContact(segs, a, b, none);
    if (quickCleared != nullptr) *quickCleared = !mayHaveContact(segs, none);
    return met;
}

bool findNearSelfContactForTest(const std::vector<std::vector<Point2d>>& rings, int outer, double tol, bool allPairs,
                                int& ring, Point2d& where, bool boxes) {
    c_pacer none;
    return findNearSelfContact(
        rings, outer, tol, ring, where, none,
        allPairs ? NearSelfPairs::ALL_PAIRS : (boxes ? NearSelfPairs::BOXED : NearSelfPairs::SEARCHED));
}

}  // namespace quor2d::detail
