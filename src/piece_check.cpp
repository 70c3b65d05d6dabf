#include "src/piece_check.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

#include "src/chull.h"

namespace quor2d::detail {

double ringArea2(const c_ply& ring, double* length, double* rounding) {
    double sum = 0, len = 0, magnitude = 0;
    size_t n = 0;
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return 0;
    const Point2d& o = h->getPos();
    ply_vertex* v = h;
    do {
        ply_vertex* w = v->getNext();
        if (w == nullptr) break;
        const Vector2d a = v->getPos() - o, b = w->getPos() - o;
        sum += a % b;
        if (rounding) magnitude += std::fabs(a[0] * b[1]) + std::fabs(a[1] * b[0]);
        len += (w->getPos() - v->getPos()).norm();
        ++n;
        v = w;
    } while (v != h);
    if (length) *length = len;
    if (rounding) *rounding = (double)(n + 3) * DBL_EPSILON * magnitude;
    return sum;
}

namespace {

std::string fmt(double x) {
    std::ostringstream s;
    s << std::setprecision(3) << x;
    return s.str();
}

// Whether the edge a-b crosses the horizontal line at y, by the half-open
// rule (an end on the line counts as lying above it), and where. The
// crossing is computed from the lower end, so that an edge shared by two
// rings (in either direction) crosses every line at the same x in both.
bool crossesLine(const Point2d& a, const Point2d& b, double y, double& x) {
    if ((a[1] <= y) == (b[1] <= y)) return false;
    const Point2d& lo = a[1] < b[1] ? a : b;
    const Point2d& hi = a[1] < b[1] ? b : a;
    x = lo[0] + (y - lo[1]) * (hi[0] - lo[0]) / (hi[1] - lo[1]);
    return true;
}

// A sample point of the nesting check and the windings found there. The
// winding of a ring set about a point is the sum, over the edges that cross
// the ray from the point towards +x, of +1 for an edge going up and -1 for an
// edge going down.
struct Probe {
    double x = 0, y = 0;
    int inputRing = -1;           // the input ring it was taken from, or -1
    int input = 0;                // winding of the input's rings
    int inputOuter = 0;           // of the input's outer ring alone
    int fillable = 0;             // of the input's holes that may be filled
    int cover = 0;                // sum of the pieces' windings
    int first = -1, second = -1;  // the first two pieces with winding 1 there
    int nested = -1;              // the first piece whose own rings wind wrongly there
    int nestedOuter = 0, nestedHoles = 0;
    // Windings of the piece being walked (its outer ring, its holes).
    int outer = 0, holes = 0;
    bool touched = false;
};

// A point strictly inside the region the ring encloses, or false for a ring
// without area: the middle of the widest stretch of the horizontal line
// through the middle of the ring's height where the ring's winding is not 0.
bool ringProbe(const c_ply& ring, Point2d& out) {
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return false;
    double ylo = h->getPos()[1], yhi = ylo;
    ply_vertex* v = h;
    do {
        ylo = std::min(ylo, v->getPos()[1]);
        yhi = std::max(yhi, v->getPos()[1]);
        v = v->getNext();
    } while (v != nullptr && v != h);
    if (v == nullptr || !(ylo < yhi)) return false;
    double y = ylo + (yhi - ylo) * 0.5;
    std::vector<std::pair<double, int>> cross;
    v = h;
    do {
        ply_vertex* w = v->getNext();
        double x;
        if (crossesLine(v->getPos(), w->getPos(), y, x)) cross.push_back({x, w->getPos()[1] > v->getPos()[1] ? 1 : -1});
        v = w;
    } while (v != h);
    std::sort(cross.begin(), cross.end());
    // Left of every crossing the winding is 0; passing a crossing from left
    // to right takes its direction off.
    int w = 0;
    double best = 0;
    bool found = false;
    for (size_t i = 0; i + 1 < cross.size(); ++i) {
        w -= cross[i].second;
        double a = cross[i].first, b = cross[i + 1].first;
        double mid = a + (b - a) * 0.5;
        if (w != 0 && b - a > best && a < mid && mid < b) {
            best = b - a;
            out = Point2d(mid, y);
            found = true;
        }
    }
    return found;
}

// Points with an id, found by box: a k-d tree split at the median, x and y
// in turn, built and walked with explicit stacks.
class PointIndex {
public:
    struct Item {
        double x, y;
        int id;
    };

    explicit PointIndex(std::vector<Item> items) : m_items(std::move(items)) {
        std::vector<Range> todo = {{0, m_items.size(), 0}};
        while (!todo.empty()) {
            Range r = todo.back();
            todo.pop_back();
            if (r.hi - r.lo <= kLeaf) continue;
            size_t mid = r.lo + (r.hi - r.lo) / 2;
            std::nth_element(m_items.begin() + r.lo, m_items.begin() + mid, m_items.begin() + r.hi,
                             [&](const Item& a, const Item& b) { return coord(a, r.axis) < coord(b, r.axis); });
            todo.push_back({r.lo, mid, 1 - r.axis});
            todo.push_back({mid + 1, r.hi, 1 - r.axis});
        }
    }

    // The ids, ascending, of the points in [x0, x1] x [y0, y1].
    void find(double x0, double x1, double y0, double y1, std::vector<int>& out) const {
        out.clear();
        m_todo.assign(1, Range{0, m_items.size(), 0});
        while (!m_todo.empty()) {
            Range r = m_todo.back();
            m_todo.pop_back();
            if (r.hi - r.lo <= kLeaf) {
                for (size_t i = r.lo; i < r.hi; ++i)
                    if (inside(m_items[i], x0, x1, y0, y1)) out.push_back(m_items[i].id);
                continue;
            }
            size_t mid = r.lo + (r.hi - r.lo) / 2;
            const Item& m = m_items[mid];
            if (inside(m, x0, x1, y0, y1)) out.push_back(m.id);
            double c = coord(m, r.axis);
            double lo = r.axis == 0 ? x0 : y0, hi = r.axis == 0 ? x1 : y1;
            // Before mid lie coordinates <= c, after it coordinates >= c.
            if (lo <= c) m_todo.push_back({r.lo, mid, 1 - r.axis});
            if (hi >= c) m_todo.push_back({mid + 1, r.hi, 1 - r.axis});
        }
        std::sort(out.begin(), out.end());
    }

private:
    struct Range {
        size_t lo, hi;
        int axis;
    };
    static constexpr size_t kLeaf = 8;
    static double coord(const Item& p, int axis) { return axis == 0 ? p.x : p.y; }
    static bool inside(const Item& p, double x0, double x1, double y0, double y1) {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    }
    std::vector<Item> m_items;
    mutable std::vector<Range> m_todo;  // the walk's stack, kept between queries
};

// Where the rounded crossing of an edge with a probe's line may fall on
// either side of the probe: the edge's x range widened by far more than the
// rounding of crossesLine. Further left every crossing lies right of the
// probe, further right every crossing left of it.
double crossingMargin(double x0, double x1) { return 1e-9 * (std::fabs(x0) + std::fabs(x1) + (x1 - x0)); }

// Adds the ring's windings about the probes (sorted by y): `add(probe, w)`
// with the sum w of the directions of the edges that cross the probe's ray,
// for every probe where it is not 0 (adding is linear, so this is what
// adding each crossing's direction gives).
//
// Only the probes in the ring's box count: the ray of a probe further left
// crosses the closed ring as often upwards as downwards, that of a probe
// further right crosses nothing. For few pairs of probes and edges every
// pair is tested; otherwise each edge tests only the probes near its x
// range, and adds its direction to those further left with a sweep over x
// and a Fenwick tree over the probes' y order. A ring that does not close is
// walked edge by edge against all probes, up to where it breaks off.
template <class Add>
void windAbout(const c_ply& ring, std::vector<Probe>& probes, const PointIndex& index, std::vector<int>& near,
               Add add) {
    ply_vertex* h = ring.getHead();
    if (h == nullptr || probes.empty()) return;
    double x0 = h->getPos()[0], x1 = x0, y0 = h->getPos()[1], y1 = y0;
    size_t edges = 0;
    ply_vertex* v = h;
    do {
        x0 = std::min(x0, v->getPos()[0]);
        x1 = std::max(x1, v->getPos()[0]);
        y0 = std::min(y0, v->getPos()[1]);
        y1 = std::max(y1, v->getPos()[1]);
        ++edges;
        v = v->getNext();
    } while (v != nullptr && v != h);
    bool closed = v != nullptr && std::isfinite(x0 + x1 + y0 + y1);
    if (closed) {
        double margin = crossingMargin(x0, x1);
        index.find(x0 - margin, x1 + margin, y0, y1, near);
    } else {
        near.resize(probes.size());
        for (size_t i = 0; i < near.size(); ++i) near[i] = (int)i;
    }
    if (near.empty()) return;
    auto firstAtOrAbove = [&](double y) {
        return (size_t)(std::lower_bound(near.begin(), near.end(), y,
                                         [&probes](int i, double yy) { return probes[i].y < yy; }) -
                        near.begin());
    };

    const size_t kDirect = 4096;
    if (!closed || near.size() * edges <= kDirect) {
        v = h;
        do {
            ply_vertex* w = v->getNext();
            if (w == nullptr) return;
            const Point2d& a = v->getPos();
            const Point2d& b = w->getPos();
            double ylo = std::min(a[1], b[1]), yhi = std::max(a[1], b[1]);
            if (ylo < yhi) {
                int dir = b[1] > a[1] ? 1 : -1;
                for (size_t q = firstAtOrAbove(ylo); q < near.size() && probes[near[q]].y < yhi; ++q) {
                    Probe& p = probes[near[q]];
                    double x;
                    if (crossesLine(a, b, p.y, x) && x > p.x) add(p, dir);
                }
            }
            v = w;
        } while (v != h);
        return;
    }

    // Many pairs. The probes are known by their rank in `near` (y order).
    const size_t n = near.size();
    std::vector<int> sum(n, 0);
    std::vector<PointIndex::Item> items(n);
    for (size_t q = 0; q < n; ++q) items[q] = {probes[near[q]].x, probes[near[q]].y, (int)q};
    const PointIndex local(items);
    struct Span {
        double left;    // probes with x below it lie left of every crossing
        size_t r0, r1;  // ranks of the probes whose line the edge crosses
        int dir;
    };
    std::vector<Span> spans;
    std::vector<int> found;
    v = h;
    do {
        ply_vertex* w = v->getNext();
        const Point2d& a = v->getPos();
        const Point2d& b = w->getPos();
        double ylo = std::min(a[1], b[1]), yhi = std::max(a[1], b[1]);
        if (ylo < yhi) {
            int dir = b[1] > a[1] ? 1 : -1;
            // Crossed lines: ylo <= y < yhi, as crossesLine decides.
            size_t r0 = firstAtOrAbove(ylo), r1 = firstAtOrAbove(yhi);
            if (r0 < r1) {
                double ex0 = std::min(a[0], b[0]), ex1 = std::max(a[0], b[0]);
                double margin = crossingMargin(ex0, ex1);
                local.find(ex0 - margin, ex1 + margin, ylo, yhi, found);
                for (int q : found) {
                    const Probe& p = probes[near[q]];
                    double x;
                    if (crossesLine(a, b, p.y, x) && x > p.x) sum[q] += dir;
                }
                spans.push_back({ex0 - margin, r0, r1, dir});
            }
        }
        v = w;
    } while (v != h);

    // Sweep from the right: a span takes effect for the probes left of it.
    std::sort(spans.begin(), spans.end(), [](const Span& s, const Span& t) { return s.left > t.left; });
    std::vector<int> byX(n);
    for (size_t q = 0; q < n; ++q) byX[q] = (int)q;
    std::sort(byX.begin(), byX.end(), [&](int s, int t) { return items[s].x > items[t].x; });
    std::vector<int> tree(n + 1, 0);  // Fenwick tree of differences over the ranks
    auto bump = [&tree, n](size_t i, int d) {
        for (++i; i <= n; i += i & (~i + 1)) tree[i] += d;
    };
    size_t j = 0;
    for (int q : byX) {
        for (; j < spans.size() && spans[j].left > items[q].x; ++j) {
            bump(spans[j].r0, spans[j].dir);
            bump(spans[j].r1, -spans[j].dir);
        }
        int s = 0;
        for (size_t i = (size_t)q + 1; i > 0; i -= i & (~i + 1)) s += tree[i];
        sum[q] += s;
    }
    for (size_t q = 0; q < n; ++q)
        if (sum[q] != 0) add(probes[near[q]], sum[q]);
}

std::string nearText(const Probe& p) { return " near (" + fmt(p.x) + ", " + fmt(p.y) + ")"; }

// The nesting part of the check: at one point inside every ring of the input
// and of the pieces, every piece winds 0 or 1 times (its holes lie inside its
// outer ring and outside each other), and the pieces together cover the
// point as often as the input does (once in its material, never in its
// holes or outside it; a hole that may be filled may be covered once). A
// hole that a piece keeps may still hold other pieces, as the enlarged hole
// of a hole cut holds the piece cut off; what the check refuses is a hole
// inside a hole, a piece covering a hole of the input, and overlaps and gaps
// at the points it samples. Its cost is one walk over all edges, with a
// binary search per edge, plus one step for every edge that crosses the ray
// of a sample point.
bool checkNesting(const c_polygon& input, const std::vector<bool>& fillable, const std::vector<c_polygon*>& pieces,
                  std::vector<bool>& covered, std::string& problem) {
    std::vector<Probe> probes;
    auto addProbe = [&probes](const c_ply& ring, int inputRing) {
        Point2d q;
        if (!ringProbe(ring, q)) return;
        Probe p;
        p.x = q[0];
        p.y = q[1];
        p.inputRing = inputRing;
        probes.push_back(p);
    };
    int r = 0;
    for (const c_ply& ring : input) addProbe(ring, r++);
    for (const c_polygon* piece : pieces)
        for (const c_ply& ring : *piece) addProbe(ring, -1);
    std::sort(probes.begin(), probes.end(),
              [](const Probe& a, const Probe& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });

    std::vector<PointIndex::Item> items(probes.size());
    for (size_t i = 0; i < probes.size(); ++i) items[i] = {probes[i].x, probes[i].y, (int)i};
    const PointIndex index(std::move(items));
    std::vector<int> near;
    size_t k = 0;
    for (const c_ply& ring : input) {
        bool outer = (k == 0), fill = k < fillable.size() && fillable[k];
        windAbout(ring, probes, index, near, [&](Probe& p, int dir) {
            p.input += dir;
            if (outer) p.inputOuter += dir;
            if (fill) p.fillable += dir;
        });
        ++k;
    }
    std::vector<Probe*> touched;
    for (size_t i = 0; i < pieces.size(); ++i) {
        bool outer = true;
        for (const c_ply& ring : *pieces[i]) {
            windAbout(ring, probes, index, near, [&](Probe& p, int dir) {
                if (!p.touched) {
                    p.touched = true;
                    touched.push_back(&p);
                }
                (outer ? p.outer : p.holes) += dir;
            });
            outer = false;
        }
        for (Probe* p : touched) {
            int w = p->outer + p->holes;
            bool ok = (p->outer == 0 || p->outer == 1) && (p->holes == 0 || p->holes == -1) && (w == 0 || w == 1);
            if (!ok && p->nested < 0) {
                p->nested = (int)i;
                p->nestedOuter = p->outer;
                p->nestedHoles = p->holes;
            }
            p->cover += w;
            if (w == 1) {
                if (p->first < 0) p->first = (int)i;
                else if (p->second < 0) p->second = (int)i;
            }
            p->outer = p->holes = 0;
            p->touched = false;
        }
        touched.clear();
    }

    for (const Probe& p : probes) {
        if (p.nested < 0) continue;
        std::string which = "piece " + std::to_string(p.nested);
        if (p.nestedHoles < -1) problem = which + " has a hole inside another of its holes" + nearText(p);
        else if (p.nestedHoles == -1 && p.nestedOuter == 0)
            problem = which + " has a hole outside its outer boundary" + nearText(p);
        else
            problem = which + " winds " + std::to_string(p.nestedOuter + p.nestedHoles) + " times about a point" +
                      nearText(p);
        return false;
    }
    // Where the input is no valid polygon there is nothing to compare with.
    // Overlaps and pieces where the input has none come first: a gap is
    // usually what they leave elsewhere.
    for (const Probe& p : probes) {
        if (p.input == 0 || p.input == 1) {
            if (p.cover > 1) {
                problem =
                    "pieces " + std::to_string(p.first) + " and " + std::to_string(p.second) + " overlap" + nearText(p);
                return false;
            }
        }
    }
    for (const Probe& p : probes) {
        if (p.input == 0 && p.cover == 1 && p.fillable == 0) {
            problem = "piece " + std::to_string(p.first) +
                      (p.inputOuter != 0 ? " covers a hole of the input" : " lies outside the input") + nearText(p);
            return false;
        }
    }
    for (const Probe& p : probes) {
        if (p.input == 1 && p.cover == 0) {
            problem = "no piece covers the input" + nearText(p);
            return false;
        }
    }
    // The holes the pieces fill, as seen inside each.
    covered.assign(input.size(), false);
    for (const Probe& p : probes)
        if (p.inputRing > 0 && (size_t)p.inputRing < covered.size() && p.input == 0 && p.cover == 1)
            covered[(size_t)p.inputRing] = true;
    return true;
}

// The width of the narrowest strip that holds the ring: the least, over the
// edges of its convex hull, of the largest distance of a hull vertex from
// the edge's line (rotating calipers over the hull of its vertices).
double ringWidth(const c_ply& ring) {
    std::vector<Point2d> pts;
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return 0;
    ply_vertex* v = h;
    do {
        pts.push_back(v->getPos());
        v = v->getNext();
    } while (v != nullptr && v != h);
    auto turn = [](const Point2d& o, const Point2d& a, const Point2d& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<size_t> corners;
    hullOfPoints(pts, corners);
    std::vector<Point2d> hull;
    hull.reserve(corners.size());
    for (size_t i : corners) hull.push_back(pts[i]);
    const size_t n = hull.size();
    if (n < 3) return 0;
    double best = HUGE_VAL;
    size_t j = 1;
    for (size_t i = 0; i < n; ++i) {
        const Point2d& a = hull[i];
        const Point2d& b = hull[(i + 1) % n];
        const double len = (b - a).norm();
        if (!(len > 0)) continue;
        auto dist = [&](size_t k) { return turn(a, b, hull[k % n]) / len; };
        while (dist(j + 1) >= dist(j) && (j + 1) % n != i) j = (j + 1) % n;
        best = std::min(best, dist(j));
    }
    return best;
}

// For every ring of P, whether one of its vertices lies where a vertex of
// another ring does: rings that touch (the input check has made every
// contact a shared vertex).
std::vector<bool> touchingRings(const c_polygon& P) {
    std::vector<std::pair<std::pair<double, double>, size_t>> all;
    size_t r = 0;
    for (const c_ply& ring : P) {
        ply_vertex* h = ring.getHead();
        ply_vertex* v = h;
        if (v != nullptr) do {
                all.push_back({{v->getPos()[0], v->getPos()[1]}, r});
                v = v->getNext();
            } while (v != nullptr && v != h);
        ++r;
    }
    std::sort(all.begin(), all.end());
    std::vector<bool> out(P.size(), false);
    for (size_t i = 0; i < all.size();) {
        size_t j = i + 1;
        bool mixed = false;
        for (; j < all.size() && all[j].first == all[i].first; ++j) mixed = mixed || all[j].second != all[i].second;
        if (mixed)
            for (size_t k = i; k < j; ++k) out[all[k].second] = true;
        i = j;
    }
    return out;
}

}  // namespace

bool checkPieces(const c_polygon& input, const std::vector<c_polygon*>& pieces, double tau, std::string& problem) {
    // The input's area, and the holes the decomposition may drop and fill:
    // those that touch no other ring and are narrower than tau. A hole the
    // hole decomposition drops has min(2 x width, diameter) below tau, the
    // width measured from its diameter line, so it lies in a strip narrower
    // than that (up to the single precision of that measure). Small area
    // alone drops no hole.
    double inputArea2 = 0, fillable2 = 0;
    const std::vector<bool> touching = touchingRings(input);
    bool first = true;
    std::vector<bool> fillable;
    std::vector<double> holeArea2;
    double rounding = 0;  // bound on the rounding of all area sums
    size_t k0 = 0;
    for (const c_ply& ring : input) {
        double r = 0;
        double a2 = ringArea2(ring, nullptr, &r);
        rounding += r;
        inputArea2 += a2;
        bool fill = !first && !touching[k0] && ringWidth(ring) < tau * (1 + 1e-5);
        if (fill) fillable2 += std::fabs(a2);
        fillable.push_back(fill);
        holeArea2.push_back(std::fabs(a2));
        first = false;
        ++k0;
    }

    double piecesArea2 = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const c_polygon* p = pieces[i];
        if (p == nullptr || p->empty()) {
            problem = "piece " + std::to_string(i) + " has no boundary";
            return false;
        }
        size_t k = 0;
        for (const c_ply& ring : *p) {
            double r = 0;
            double a2 = ringArea2(ring, nullptr, &r);
            rounding += r;
            if (k == 0 && !(a2 > 0)) {
                problem = "piece " + std::to_string(i) + " has an outer boundary that is not counter-clockwise";
                return false;
            }
            if (k > 0 && !(a2 < 0)) {
                problem = "piece " + std::to_string(i) + " has a hole that is not clockwise";
                return false;
            }
            piecesArea2 += a2;
            ++k;
        }
    }
    double tol = 1e-9 * std::fabs(inputArea2) + rounding;
    double diff = piecesArea2 - inputArea2;
    if (diff < -tol || diff > fillable2 + tol) {
        problem = "the pieces do not tile the input (their area differs by " +
                  fmt(inputArea2 != 0 ? diff / std::fabs(inputArea2) : diff) + " of the input's area)";
        return false;
    }
    // Equal areas do not rule out nesting: a hole left inside another hole
    // of its piece winds -1 and cancels a piece covering it.
    std::vector<bool> covered;
    if (!checkNesting(input, fillable, pieces, covered, problem)) return false;
    // The pieces must make up the input with exactly the holes they fill
    // (each seen filled inside), no more and no less.
    double filled2 = 0;
    for (size_t k = 1; k < covered.size(); ++k)
        if (covered[k]) filled2 += holeArea2[k];
    diff -= filled2;
    if (diff < -tol || diff > tol) {
        problem = "the pieces do not tile the input (their area differs by " +
                  fmt(inputArea2 != 0 ? diff / std::fabs(inputArea2) : diff) +
                  " of the input's area from the input with the holes they fill)";
        return false;
    }
    return true;
}

}  // namespace quor2d::detail
