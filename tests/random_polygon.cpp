#include "tests/random_polygon.h"

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_2_algorithms.h>
#include <CGAL/Polygon_set_2.h>
#include <CGAL/Polygon_with_holes_2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <list>
#include <sstream>

#include "src/decompose_run.h"
#include "src/piece_check.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "src/quor_use.h"

using namespace quor2d::detail;

namespace rpoly {

namespace {

// Exact predicates for the validity tests, exact constructions for the
// Boolean operations of the tiling check.
using KP = CGAL::Exact_predicates_inexact_constructions_kernel;
using KE = CGAL::Exact_predicates_exact_constructions_kernel;
using PointP = KP::Point_2;
using SegP = KP::Segment_2;
using PolyE = CGAL::Polygon_2<KE>;
using PwhE = CGAL::Polygon_with_holes_2<KE>;
using SetE = CGAL::Polygon_set_2<KE>;
// Areas are summed in the exact number type behind the kernel's lazy one (a
// GMP rational): a lazy sum is a chain of one node per term, and evaluating
// or releasing it recurses once per node, which overflows the stack on rings
// of some hundred thousand vertices.
using ET = KE::FT::ET;

// Deterministic random numbers (splitmix64), the same on every platform.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double u() { return (double)(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double range(double a, double b) { return a + (b - a) * u(); }
    int irange(int a, int b) { return a + (int)(next() % (uint64_t)(b - a + 1)); }  // [a, b]
    bool chance(double p) { return u() < p; }
    double normal() {  // Box-Muller
        double a = std::max(u(), 1e-300), b = u();
        return std::sqrt(-2 * std::log(a)) * std::cos(2 * M_PI * b);
    }
};

PointP toP(const Pt& p) { return PointP(p.x, p.y); }

std::vector<PointP> toP(const Ring& r) {
    std::vector<PointP> out;
    out.reserve(r.pts.size());
    for (const Pt& p : r.pts) out.push_back(toP(p));
    return out;
}

PolyE toE(const Ring& r) {
    PolyE poly;
    for (const Pt& p : r.pts) poly.push_back(KE::Point_2(p.x, p.y));
    return poly;
}

double signedArea2(const std::vector<Pt>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

struct Box {
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    void add(const Pt& p) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    bool overlaps(const Box& b) const { return !(b.x0 > x1 || b.x1 < x0 || b.y0 > y1 || b.y1 < y0); }
};

Box boxOf(const std::vector<Pt>& pts) {
    Box b;
    for (const Pt& p : pts) b.add(p);
    return b;
}

// True when some edge of a meets some edge of b (touching included).
bool ringsMeet(const std::vector<PointP>& a, const std::vector<PointP>& b) {
    const size_t n = a.size(), m = b.size();
    for (size_t i = 0; i < n; ++i) {
        SegP s(a[i], a[(i + 1) % n]);
        CGAL::Bbox_2 sb = s.bbox();
        for (size_t j = 0; j < m; ++j) {
            SegP t(b[j], b[(j + 1) % m]);
            if (!CGAL::do_overlap(sb, t.bbox())) continue;
            if (CGAL::do_intersect(s, t)) return true;
        }
    }
    return false;
}

// Where a point lies relative to a simple ring.
CGAL::Bounded_side sideOf(const std::vector<PointP>& ring, const PointP& q) {
    return CGAL::bounded_side_2(ring.begin(), ring.end(), q, KP());
}

bool ringSimple(const std::vector<PointP>& r) {
    if (r.size() < 3) return false;
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i] == r[(i + 1) % r.size()]) return false;
    return CGAL::is_simple_2(r.begin(), r.end(), KP());
}

// Radius of a ring as the program measures it: largest distance of a vertex
// from the mean of the vertices.
double ringRadius(const std::vector<Pt>& r) {
    double cx = 0, cy = 0;
    for (const Pt& p : r) {
        cx += p.x;
        cy += p.y;
    }
    cx /= (double)r.size();
    cy /= (double)r.size();
    double best = 0;
    for (const Pt& p : r) best = std::max(best, std::hypot(p.x - cx, p.y - cy));
    return best;
}

// A hole that the decomposition may drop: one that touches no other ring
// and is narrower than tau (min(2 x width, diameter) < tau, the width
// measured from the diameter line; a hair of slack for the program's single
// precision). Small area alone drops no hole.
bool holeMayBeFilled(const std::vector<Pt>& h, bool touchesOther, double tau) {
    if (touchesOther) return false;
    double best = -1;
    size_t m1 = 0, m2 = 0;
    for (size_t i = 0; i < h.size(); ++i)
        for (size_t j = i + 1; j < h.size(); ++j) {
            double d = std::hypot(h[i].x - h[j].x, h[i].y - h[j].y);
            if (d > best) {
                best = d;
                m1 = i;
                m2 = j;
            }
        }
    const Pt& a = h[m1];
    const Pt& b = h[m2];
    double width = 0;
    if (best > 0)
        for (const Pt& p : h)
            width = std::max(width, std::fabs((a.y - b.y) * (p.x - b.x) - (a.x - b.x) * (p.y - b.y)) / best);
    return std::min(2 * width, best) < tau * (1 + 1e-6);
}

// For every ring of s, whether one of its vertices lies at a vertex of
// another ring (where the program has made every contact a shared vertex).
std::vector<bool> ringsTouching(const Shape& s) {
    std::vector<std::pair<std::pair<double, double>, size_t>> all;
    for (size_t r = 0; r < s.rings.size(); ++r)
        for (const Pt& p : s.rings[r].pts) all.push_back({{p.x, p.y}, r});
    std::sort(all.begin(), all.end());
    std::vector<bool> out(s.rings.size(), false);
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j].first == all[i].first) ++j;
        for (size_t k = i + 1; k < j; ++k)
            if (all[k].second != all[i].second) {
                for (size_t m = i; m < j; ++m) out[all[m].second] = true;
                break;
            }
        i = j;
    }
    return out;
}

// Signed area of a ring (positive when counter-clockwise), exact.
ET areaOf(const PolyE& ring) {
    ET a2 = 0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& p = CGAL::exact(ring[i]);
        const auto& q = CGAL::exact(ring[(i + 1) % n]);
        a2 += p.x() * q.y() - q.x() * p.y();
    }
    return a2 / 2;
}

ET areaOf(const PwhE& p) {
    ET a = areaOf(p.outer_boundary());
    for (auto h = p.holes_begin(); h != p.holes_end(); ++h) a += areaOf(*h);  // holes are clockwise
    return a;
}

// Signed area of a ring in doubles, from its vertices rounded to doubles
// (CGAL::to_double evaluates a constructed point exactly only where its
// interval approximation is too wide). For the checks with a tolerance: the
// exact vertices of the slivers that the Boolean operations leave between
// rounded pieces and their input cost minutes on large rings.
double approxAreaOf(const PolyE& ring) {
    const size_t n = ring.size();
    if (n < 3) return 0;
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = CGAL::to_double(ring[i].x());
        y[i] = CGAL::to_double(ring[i].y());
    }
    long double a2 = 0;  // about the first vertex, to keep the terms small
    for (size_t i = 1; i + 1 < n; ++i)
        a2 += (long double)(x[i] - x[0]) * (y[i + 1] - y[0]) - (long double)(x[i + 1] - x[0]) * (y[i] - y[0]);
    return (double)(a2 / 2);
}

// Area of a polygon set, exact or (exact = false) in doubles.
ET areaOf(const SetE& s, bool exact = true) {
    std::list<PwhE> parts;
    s.polygons_with_holes(std::back_inserter(parts));
    ET a = 0;
    double approx = 0;
    for (const PwhE& p : parts) {
        if (exact) {
            a += areaOf(p);
            continue;
        }
        approx += approxAreaOf(p.outer_boundary());
        for (auto h = p.holes_begin(); h != p.holes_end(); ++h) approx += approxAreaOf(*h);
    }
    return exact ? a : ET(approx);
}

// The region of a shape as a polygon set; holes are subtracted one by one so
// that holes touching the outer ring are handled too.
SetE regionOf(const Shape& s) {
    SetE region;
    bool first = true;
    for (const Ring& r : s.rings) {
        PolyE p = toE(r);
        if (p.size() < 3 || !p.is_simple()) continue;
        if (p.orientation() == CGAL::CLOCKWISE) p.reverse_orientation();
        if (r.outer) {
            if (first) region = SetE(p);
            else region.join(p);
            first = false;
        } else if (!first) {
            region.difference(p);
        }
    }
    return region;
}

// ---------------------------------------------------------------------------
// Generator

void makeCCW(std::vector<Pt>& p) {
    if (signedArea2(p) < 0) std::reverse(p.begin(), p.end());
}

// Star-shaped ring about the origin: angles spread around the circle, radii
// either independent or following a random walk.
std::vector<Pt> starRing(Rng& rng, int n) {
    std::vector<Pt> p;
    const double step = 2 * M_PI / n;
    const bool walk = rng.chance(0.5);
    const double rmin = rng.range(0.15, 0.7);
    double r = rng.range(rmin, 1.0);
    for (int i = 0; i < n; ++i) {
        double a = i * step + rng.range(-0.45, 0.45) * step;
        if (walk) {
            r *= std::exp(0.3 * rng.normal());
            r = std::min(1.0, std::max(rmin, r));
        } else {
            r = rng.range(rmin, 1.0);
        }
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// Untangles a closed point sequence by 2-opt moves (reversing the part
// between two crossing edges) until no two edges meet. False when it does not
// settle within the move budget.
bool untangle(std::vector<Pt>& p) {
    const size_t n = p.size();
    for (size_t moves = 0; moves < 50 * n * n;) {
        bool moved = false;
        for (size_t i = 0; i < n && !moved; ++i) {
            for (size_t j = i + 2; j < n && !moved; ++j) {
                if (i == 0 && j == n - 1) continue;
                SegP a(toP(p[i]), toP(p[i + 1]));
                SegP b(toP(p[j]), toP(p[(j + 1) % n]));
                if (CGAL::do_intersect(a, b)) {
                    std::reverse(p.begin() + (long)i + 1, p.begin() + (long)j + 1);
                    moved = true;
                    ++moves;
                }
            }
        }
        if (!moved) return true;
    }
    return false;
}

// Ring from a random walk with momentum, made simple by untangling: usually
// far from star-shaped.
std::vector<Pt> walkRing(Rng& rng, int n) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<Pt> p;
        Pt cur;
        double heading = rng.range(0, 2 * M_PI);
        for (int i = 0; i < n; ++i) {
            p.push_back(cur);
            heading += 0.9 * rng.normal();
            double len = rng.range(0.3, 1.5);
            cur.x += len * std::cos(heading);
            cur.y += len * std::sin(heading);
        }
        if (!untangle(p)) continue;
        // Center on the vertex mean and scale to radius 1.
        double cx = 0, cy = 0;
        for (const Pt& q : p) {
            cx += q.x;
            cy += q.y;
        }
        cx /= n;
        cy /= n;
        for (Pt& q : p) {
            q.x -= cx;
            q.y -= cy;
        }
        double R = ringRadius(p);
        if (!(R > 0)) continue;
        for (Pt& q : p) {
            q.x /= R;
            q.y /= R;
        }
        if (ringSimple(toP(Ring{true, p}))) return p;
    }
    return starRing(rng, n);
}

// Inserts a thin spike (outward) or a thin slit (inward) into edge i.
void addThinPart(Rng& rng, std::vector<Pt>& ring, size_t i, bool outward) {
    const Pt a = ring[i], b = ring[(i + 1) % ring.size()];
    double L = std::hypot(b.x - a.x, b.y - a.y);
    if (!(L > 0)) return;
    double dx = (b.x - a.x) / L, dy = (b.y - a.y) / L;
    double nx = dy, ny = -dx;  // right of the edge: outward for a counter-clockwise ring
    if (!outward) {
        nx = -nx;
        ny = -ny;
    }
    double t = rng.range(0.3, 0.7);
    Pt m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    double w = L * std::pow(10.0, rng.range(-3.5, -1.5));
    double h = rng.range(0.05, 0.5);
    std::vector<Pt> add = {{m.x - dx * w, m.y - dy * w}, {m.x + nx * h, m.y + ny * h}, {m.x + dx * w, m.y + dy * w}};
    ring.insert(ring.begin() + (long)i + 1, add.begin(), add.end());
}

// Inserts a run of nearly collinear vertices into edge i of a ring.
void addNearCollinearRun(Rng& rng, std::vector<Pt>& ring, size_t i) {
    const Pt a = ring[i], b = ring[(i + 1) % ring.size()];
    double L = std::hypot(b.x - a.x, b.y - a.y);
    if (!(L > 0)) return;
    double nx = (b.y - a.y) / L, ny = -(b.x - a.x) / L;
    int k = rng.irange(2, 8);
    std::vector<Pt> add;
    for (int j = 1; j <= k; ++j) {
        double t = (double)j / (k + 1);
        double off = rng.chance(0.25) ? 0.0 : L * std::pow(10.0, rng.range(-12, -5)) * (rng.chance(0.5) ? 1 : -1);
        add.push_back({a.x + (b.x - a.x) * t + nx * off, a.y + (b.y - a.y) * t + ny * off});
    }
    ring.insert(ring.begin() + (long)i + 1, add.begin(), add.end());
}

// A hole of a random kind around center c, clockwise.
std::vector<Pt> randomHole(Rng& rng, Pt c) {
    int kind = rng.irange(0, 6);
    double s = kind == 5 ? rng.range(0.01, 0.05) : rng.range(0.04, 0.35);
    double rot = rng.range(0, 2 * M_PI);
    std::vector<Pt> local;  // counter-clockwise, unrotated, around the origin
    switch (kind) {
        case 0: {  // triangle
            double a0 = rng.range(0, 2 * M_PI / 3);
            for (int i = 0; i < 3; ++i) {
                double a = a0 + i * 2 * M_PI / 3 + rng.range(-0.5, 0.5);
                local.push_back({s * std::cos(a), s * std::sin(a)});
            }
            break;
        }
        case 1:
        case 4:
        case 5:
        case 6: {  // rectangle; thin sliver; small; rectangle with a nearly collinear run
            double w = s, h = kind == 4 ? s / rng.range(20, 100) : s * rng.range(0.3, 1.0);
            local = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
            if (kind == 6) {
                Ring tmp{false, local};
                addNearCollinearRun(rng, tmp.pts, 0);
                local = tmp.pts;
            }
            break;
        }
        case 2: {  // regular polygon
            int k = rng.irange(5, 10);
            for (int i = 0; i < k; ++i)
                local.push_back({s * std::cos(2 * M_PI * i / k), s * std::sin(2 * M_PI * i / k)});
            break;
        }
        default: {  // star
            int k = rng.irange(3, 7);
            double inner = rng.range(0.3, 0.7);
            for (int i = 0; i < 2 * k; ++i) {
                double r = (i % 2 == 0) ? s : s * inner;
                double a = M_PI * i / k;
                local.push_back({r * std::cos(a), r * std::sin(a)});
            }
            break;
        }
    }
    std::vector<Pt> h;
    for (const Pt& p : local)
        h.push_back({c.x + p.x * std::cos(rot) - p.y * std::sin(rot), c.y + p.x * std::sin(rot) + p.y * std::cos(rot)});
    if (signedArea2(h) > 0) std::reverse(h.begin(), h.end());
    return h;
}

}  // namespace

int Shape::vertexCount() const {
    int n = 0;
    for (const Ring& r : rings) n += (int)r.pts.size();
    return n;
}

// What both validity tests ask of the rings one by one: exactly one outer
// ring, first; at least 3 finite vertices each; simple; oriented (outer
// counter-clockwise, holes clockwise). Fills rings and boxes; on failure why
// (when given) says what is wrong.
bool ringsWellFormed(const Shape& s, std::vector<std::vector<PointP>>& rings, std::vector<Box>& boxes,
                     std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    if (s.rings.empty()) return fail("no ring");
    if (!s.rings[0].outer) return fail("the first ring is not an outer ring");
    for (size_t i = 0; i < s.rings.size(); ++i) {
        const Ring& r = s.rings[i];
        if (i > 0 && r.outer) return fail("ring " + std::to_string(i) + " is a second outer ring");
        if (r.pts.size() < 3) return fail("ring " + std::to_string(i) + " has fewer than 3 vertices");
        for (const Pt& p : r.pts)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return fail("ring " + std::to_string(i) + " has a non-finite vertex");
        rings.push_back(toP(r));
        boxes.push_back(boxOf(r.pts));
        if (!ringSimple(rings.back())) return fail("ring " + std::to_string(i) + " is not simple");
        CGAL::Orientation o = CGAL::orientation_2(rings.back().begin(), rings.back().end(), KP());
        if (r.outer && o != CGAL::COUNTERCLOCKWISE)
            return fail("outer ring " + std::to_string(i) + " is not counter-clockwise");
        if (!r.outer && o != CGAL::CLOCKWISE) return fail("hole " + std::to_string(i) + " is not clockwise");
    }
    return true;
}

bool isValidShape(const Shape& s, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    std::vector<std::vector<PointP>> rings;
    std::vector<Box> boxes;
    if (!ringsWellFormed(s, rings, boxes, why)) return false;
    for (size_t i = 1; i < rings.size(); ++i) {
        if (ringsMeet(rings[0], rings[i]))
            return fail("hole " + std::to_string(i) + " touches or crosses the outer ring");
        if (sideOf(rings[0], rings[i][0]) != CGAL::ON_BOUNDED_SIDE)
            return fail("hole " + std::to_string(i) + " lies outside the outer ring");
        for (size_t j = 1; j < i; ++j) {
            if (!boxes[i].overlaps(boxes[j])) continue;
            if (ringsMeet(rings[i], rings[j]))
                return fail("holes " + std::to_string(j) + " and " + std::to_string(i) + " touch or cross");
            if (sideOf(rings[j], rings[i][0]) == CGAL::ON_BOUNDED_SIDE ||
                sideOf(rings[i], rings[j][0]) == CGAL::ON_BOUNDED_SIDE)
                return fail("holes " + std::to_string(j) + " and " + std::to_string(i) + " are nested");
        }
    }
    return true;
}

// Two rings share a stretch of an edge (collinear edges overlapping in more
// than a point).
bool ringsShareEdgePart(const std::vector<PointP>& a, const std::vector<PointP>& b) {
    const size_t n = a.size(), m = b.size();
    for (size_t i = 0; i < n; ++i) {
        SegP s(a[i], a[(i + 1) % n]);
        CGAL::Bbox_2 sb = s.bbox();
        for (size_t j = 0; j < m; ++j) {
            SegP t(b[j], b[(j + 1) % m]);
            if (!CGAL::do_overlap(sb, t.bbox())) continue;
            if (CGAL::orientation(s.source(), s.target(), t.source()) != CGAL::COLLINEAR ||
                CGAL::orientation(s.source(), s.target(), t.target()) != CGAL::COLLINEAR)
                continue;
            auto x = CGAL::intersection(s, t);
            if (!x) continue;
            if (const SegP* g = boost::get<SegP>(&*x))
                if (g->source() != g->target()) return true;
        }
    }
    return false;
}

bool isValidShapeWithTouches(const Shape& s, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    std::vector<std::vector<PointP>> rings;
    std::vector<Box> boxes;
    if (!ringsWellFormed(s, rings, boxes, why)) return false;
    std::vector<PolyE> exact;
    for (const Ring& r : s.rings) {
        PolyE e = toE(r);
        if (e.orientation() == CGAL::CLOCKWISE) e.reverse_orientation();
        exact.push_back(e);
    }
    for (size_t i = 1; i < rings.size(); ++i) {
        if (ringsShareEdgePart(rings[0], rings[i]))
            return fail("hole " + std::to_string(i) + " shares part of an edge with the outer ring");
        SetE outside(exact[i]);
        outside.difference(exact[0]);
        if (areaOf(outside) != 0) return fail("hole " + std::to_string(i) + " is not within the outer ring");
        for (size_t j = 1; j < i; ++j) {
            if (!boxes[i].overlaps(boxes[j])) continue;
            if (ringsShareEdgePart(rings[i], rings[j]))
                return fail("holes " + std::to_string(j) + " and " + std::to_string(i) + " share part of an edge");
            SetE both(exact[i]);
            both.intersection(exact[j]);
            if (areaOf(both) != 0) return fail("holes " + std::to_string(j) + " and " + std::to_string(i) + " overlap");
        }
    }
    if (regionOf(s).number_of_polygons_with_holes() != 1) return fail("the rings cut the region apart");
    return true;
}

Shape randomShape(uint64_t seed, const GenParams& params) {
    Rng rng(seed);
    Shape s;
    const int n = rng.irange(params.minOuter, params.maxOuter);
    std::vector<Pt> outer = rng.chance(0.5) ? starRing(rng, std::max(3, n)) : walkRing(rng, std::max(4, n));
    makeCCW(outer);
    s.rings.push_back(Ring{true, outer});

    // Modifiers of the outer ring; each is kept only when the ring stays simple.
    auto tryOuter = [&](auto modify) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::vector<Pt> changed = s.rings[0].pts;
            modify(changed, (size_t)rng.irange(0, (int)changed.size() - 1));
            Shape trial;
            trial.rings.push_back(Ring{true, changed});
            if (isValidShape(trial)) {
                s.rings[0].pts = changed;
                return;
            }
        }
    };
    if (params.thinParts && rng.chance(0.35)) {
        int k = rng.irange(1, 3);
        for (int i = 0; i < k; ++i) {
            bool outward = rng.chance(0.5);
            tryOuter([&](std::vector<Pt>& r, size_t e) { addThinPart(rng, r, e, outward); });
        }
    }
    if (params.nearCollinear && rng.chance(0.35)) {
        int k = rng.irange(1, 3);
        for (int i = 0; i < k; ++i) tryOuter([&](std::vector<Pt>& r, size_t e) { addNearCollinearRun(rng, r, e); });
    }

    // Holes, placed where they fit.
    Box b = boxOf(s.rings[0].pts);
    int holes = params.maxHoles > 0 ? rng.irange(0, params.maxHoles) : 0;
    for (int h = 0; h < holes; ++h) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            Pt c{rng.range(b.x0, b.x1), rng.range(b.y0, b.y1)};
            Shape trial = s;
            trial.rings.push_back(Ring{false, randomHole(rng, c)});
            if (isValidShape(trial)) {
                s = trial;
                break;
            }
        }
    }

    // An exact change of scale (a power of two) now and then: the program
    // normalizes, so the result must not depend on it.
    if (rng.chance(0.3)) {
        double f = std::ldexp(1.0, rng.irange(-8, 8));
        for (Ring& r : s.rings)
            for (Pt& p : r.pts) {
                p.x *= f;
                p.y *= f;
            }
    }
    return s;
}

namespace {

// A hole in local coordinates, counter-clockwise, with vertex 0 at the
// origin (the vertex that is put on the point of contact): a triangle, a
// square, a concave arrow, an L, a thin sliver or a wedge, about `size`
// across.
std::vector<Pt> touchHoleTemplate(Rng& rng, double size) {
    const double s = size;
    switch (rng.irange(0, 5)) {
        case 0:
            return {{0, 0}, {s, rng.range(-0.4, 0.4) * s}, {rng.range(0.2, 0.8) * s, rng.range(0.4, 1.0) * s}};
        case 1:
            return {{0, 0}, {s, 0}, {s, s}, {0, s}};
        case 2:
            return {{0, 0}, {s, -0.5 * s}, {0.45 * s, 0}, {s, 0.5 * s}};
        case 3:
            return {{0, 0}, {s, 0}, {s, 0.4 * s}, {0.4 * s, 0.4 * s}, {0.4 * s, s}, {0, s}};
        case 4: {
            double w = rng.range(0.002, 0.08) * s;
            return {{0, 0}, {s, 0}, {s, w}, {0, w}};
        }
        default:
            return {{0, 0}, {s, -0.15 * s}, {s, 0.15 * s}};
    }
}

}  // namespace

Shape randomTouchingShape(uint64_t seed, int* touches) {
    Rng rng(seed ^ 0x7A3C5E11ULL);
    Shape s;
    std::vector<Pt> outer;
    if (rng.chance(0.3)) {
        // A strip, its long edges split into several collinear edges.
        const double len = rng.range(2, 10);
        const int k = rng.irange(1, 6);
        for (int i = 0; i < k; ++i) outer.push_back({len * i / k, 0});
        outer.push_back({len, 0});
        for (int i = k; i > 0; --i) outer.push_back({len * i / k, 1});
        outer.push_back({0, 1});
    } else {
        outer = starRing(rng, rng.irange(5, 24));
    }
    makeCCW(outer);
    s.rings.push_back(Ring{true, outer});
    const double R = ringRadius(outer);
    const Box b = boxOf(outer);
    int made = 0;
    const int holes = rng.irange(1, 8);
    for (int h = 0; h < holes; ++h) {
        // Doubled areas from about 0.002 to 0.05 R^2, around the 0.01 R^2
        // of the input step's small-hole mark.
        double size = R * rng.range(0.03, 0.22);
        const int kind = rng.irange(0, 4);  // 0 free, 1 outer vertex, 2 outer edge, 3 hole vertex, 4 hole edge
        bool placed = false;
        for (int attempt = 0; attempt < 24 && !placed; ++attempt) {
            Pt target;
            int k = kind;
            if (k >= 3 && s.rings.size() < 2) k = 1 + (attempt % 2);
            if (k == 0) {
                target = {rng.range(b.x0, b.x1), rng.range(b.y0, b.y1)};
            } else {
                const std::vector<Pt>& r =
                    k <= 2 ? s.rings[0].pts : s.rings[(size_t)rng.irange(1, (int)s.rings.size() - 1)].pts;
                const size_t i = (size_t)rng.irange(0, (int)r.size() - 1);
                target = r[i];
                if (k == 2 || k == 4) {
                    const Pt& n = r[(i + 1) % r.size()];
                    const double t = rng.range(0.2, 0.8);
                    target = {target.x + t * (n.x - target.x), target.y + t * (n.y - target.y)};
                }
            }
            std::vector<Pt> local = touchHoleTemplate(rng, size);
            const double a = rng.range(0, 2 * M_PI), c = std::cos(a), sn = std::sin(a);
            std::vector<Pt> hole;
            for (const Pt& p : local) hole.push_back({target.x + c * p.x - sn * p.y, target.y + sn * p.x + c * p.y});
            hole[0] = target;
            std::reverse(hole.begin(), hole.end());  // clockwise
            Shape trial = s;
            trial.rings.push_back(Ring{false, hole});
            if (isValidShapeWithTouches(trial)) {
                s = trial;
                placed = true;
                ++made;
            } else if (attempt % 4 == 3) {
                size *= 0.6;
            }
        }
    }
    if (touches != nullptr) *touches = isValidShape(s) ? 0 : 1;
    (void)made;
    return s;
}

std::string describe(const Shape& s) {
    std::ostringstream d;
    d << s.vertexCount() << " vertices, ";
    if (!s.rings.empty()) d << "outer " << s.rings[0].pts.size() << "v, ";
    d << (s.rings.empty() ? 0 : s.rings.size() - 1) << " holes";
    for (size_t i = 1; i < s.rings.size(); ++i) d << (i == 1 ? " (" : " ") << s.rings[i].pts.size() << "v";
    if (s.rings.size() > 1) d << ")";
    return d.str();
}

std::string toPolyText(const Shape& s) {
    std::string out = std::to_string(s.rings.size()) + "\n";
    char buf[80];
    for (const Ring& r : s.rings) {
        out += std::to_string(r.pts.size()) + (r.outer ? " out\n" : " in\n");
        for (const Pt& p : r.pts) {
            std::snprintf(buf, sizeof buf, "%.17g %.17g\n", p.x, p.y);
            out += buf;
        }
        for (size_t i = 1; i <= r.pts.size(); ++i) out += std::to_string(i) + " ";
        out += "\n";
    }
    return out;
}

Shape fromPolygon(const c_polygon& P) {
    Shape s;
    for (const c_ply& ply : P) {
        Ring r;
        r.outer = ply.getType() == c_ply::POUT;
        ply_vertex* v = ply.getHead();
        if (v != nullptr) {
            do {
                r.pts.push_back({v->pos[0], v->pos[1]});
                v = v->next;
            } while (v != nullptr && v != ply.getHead());
        }
        s.rings.push_back(r);
    }
    return s;
}

bool parsePolyText(const std::string& text, Shape& out, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    std::istringstream in(text);
    long R = 0;
    if (!(in >> R) || R < 0) return fail("no ring count");
    out.rings.clear();
    for (long r = 0; r < R; ++r) {
        long n = 0;
        std::string type;
        if (!(in >> n >> type) || n < 0) return fail("bad ring header");
        std::vector<Pt> pts((size_t)n);
        for (Pt& p : pts)
            if (!(in >> p.x >> p.y)) return fail("bad coordinates");
        Ring ring;
        ring.outer = type.find("out") != std::string::npos;
        for (long i = 0; i < n; ++i) {
            long k = 0;
            if (!(in >> k) || k < 1 || k > n) return fail("bad index");
            ring.pts.push_back(pts[(size_t)k - 1]);
        }
        out.rings.push_back(ring);
    }
    return true;
}

TilingResult checkTiling(const Shape& input, const std::vector<Shape>& pieces, double tau, double tolerance) {
    TilingResult res;
    res.pieces = (int)pieces.size();
    auto fail = [&](const std::string& w) {
        res.ok = false;
        res.problem = w;
        return res;
    };
    if (input.rings.empty() || !input.rings[0].outer) return fail("the input has no outer ring first");
    if (pieces.empty()) return fail("no pieces");

    std::vector<PwhE> polys;
    ET sum = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string why;
        if (!isValidShape(pieces[i], &why)) return fail("piece " + std::to_string(i) + " is invalid: " + why);
        PwhE p(toE(pieces[i].rings[0]));
        for (size_t k = 1; k < pieces[i].rings.size(); ++k) p.add_hole(toE(pieces[i].rings[k]));
        ET a = areaOf(p);
        if (!(a > 0)) return fail("piece " + std::to_string(i) + " has no area");
        sum += a;
        polys.push_back(p);
    }

    // The polygon sets of a million-vertex input take gigabytes: what is no
    // longer needed is released, and the last steps work in place.
    SetE uni;
    uni.join(polys.begin(), polys.end());
    std::vector<PwhE>().swap(polys);
    SetE region = regionOf(input);
    // Pieces read back from rounded text are measured in doubles, pieces made
    // in-process exactly.
    const bool exact = tolerance == 0;
    const ET inputArea = areaOf(region, exact);
    if (!(inputArea > 0)) return fail("the input has no area");
    const double A = CGAL::to_double(inputArea);
    auto tooBig = [&](const ET& x) { return tolerance == 0 ? x != 0 : std::fabs(CGAL::to_double(x)) > tolerance * A; };
    auto rel = [&](const ET& x) { return std::to_string(CGAL::to_double(x) / A); };

    ET overlap = sum - areaOf(uni, exact);
    if (tooBig(overlap)) return fail("pieces overlap: " + rel(overlap) + " of the input area");

    ET miss;
    {
        SetE missing = region;
        missing.difference(uni);
        miss = areaOf(missing, exact);
    }
    if (tooBig(miss)) return fail("pieces leave " + rel(miss) + " of the input area uncovered");

    // Whatever the pieces cover beyond the input must lie in holes the
    // decomposition may drop.
    const std::vector<bool> touching = ringsTouching(input);
    SetE& allowed = region;  // the region and the holes that may be filled
    for (size_t i = 1; i < input.rings.size(); ++i) {
        const Ring& h = input.rings[i];
        if (h.outer || h.pts.size() < 3) continue;
        PolyE hp = toE(h);
        if (!hp.is_simple()) continue;
        if (hp.orientation() == CGAL::CLOCKWISE) hp.reverse_orientation();
        SetE covered(hp);
        covered.intersection(uni);
        ET c = areaOf(covered, exact);
        if (c > 0 && (tolerance == 0 || CGAL::to_double(c) > tolerance * A)) {
            if (!holeMayBeFilled(h.pts, touching[i], tau))
                return fail("pieces cover " + rel(c) + " of the input area inside hole " + std::to_string(i) +
                            ", which is not small enough to be dropped");
            ++res.filledHoles;
        }
        allowed.join(hp);
    }
    SetE& extra = uni;
    extra.difference(allowed);
    ET ex = areaOf(extra, exact);
    if (tooBig(ex)) return fail("pieces cover " + rel(ex) + " of the input area outside the input");

    res.ok = true;
    return res;
}

Decomposition decomposeText(const std::string& text, double tau, bool iterate) {
    Decomposition d;
    // A run of the core alone: the cut list goes nowhere.
    DecompositionRun run;
    std::istringstream in(text);
    if (!readPolyStream(in, run.P, d.error)) return d;
    run.tau = (float)tau;
    run.iterate = iterate;
    if (!prepareInput(run)) {
        d.error = "input preparation failed";
        return d;
    }
    d.read = true;
    d.input = fromPolygon(run.P);

    prepare_skeleton(run);
    std::vector<c_polygon*> pieces;
    d.decomposed = decompose(run, pieces);
    if (d.decomposed && !checkPieces(run.P, pieces, tau, d.check) && d.check.empty()) d.check = "refused";
    for (c_polygon* p : pieces) d.pieces.push_back(fromPolygon(*p));
    releaseDecomposition(pieces, run.state);
    finish_skeleton(run);
    return d;
}

}  // namespace rpoly
