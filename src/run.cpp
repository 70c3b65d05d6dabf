// The run driver and the exporters.
#include "src/run.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "src/SE2d.h"
#include "src/SE2d_skeleton.h"
#include "src/input_check.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/touch_split.h"
#include "svg/svg.h"

RunContext::RunContext() : quor(deco) {}

RunContext::~RunContext() {
    P.destroy();
    Q.destroy();
    deco.skeleton.extractor = nullptr;
    delete extractor;
}

void RunContext::reset() {
    param = Quor_Param();
    draw = Draw_Options();
    P.destroy();
    Q.destroy();
    P = c_polygon();
    Q = c_polygon();
    scale = 0;
    output_failures = 0;
    deco.pocket_cache = c_pocket_cache();
    deco.bridge_levels = Draw_Decoration::level_setting();
}

bool prepareInput(c_polygon& P, bool negate, const std::string& name, c_run_log* log, bool markIds,
                  double* scaleUsed, c_run_limit* limit) {
    c_run_log echo;
    c_run_log& out = log != nullptr ? *log : echo;
    if (P.empty()) {
        out.error("no ring in polygon (" + name + ")");
        return false;
    }
    // The unit scale of the rings as read: repairs and vertices added where
    // rings touch must not change it.
    double scale = P.unitScale();
    if (scale == 0) {
        // Either every vertex of the first ring is at one point, or its size
        // leaves the range of single precision, in which the radius and the
        // factor are taken.
        if (!P.firstRingHasExtent()) {
            out.error("first ring has no extent (" + name + ")");
        } else {
            std::ostringstream text;
            text << "first ring cannot be scaled to unit size: its radius " << P.firstRingRadius()
                 << " is out of the range of single precision (" << name << ")";
            out.error(text.str());
        }
        return false;
    }

    // Reported vertex numbers name the vertices as read, whatever the
    // repairs below remove or add.
    if (markIds) markInputIds(P);

    // Repair harmless degeneracies, refuse rings that form no polygon with holes.
    std::string problem;
    c_input_repair repaired;
    repaired.log = &out;
    if (!checkInput(P, problem, &repaired, limit)) {
        out.error("invalid polygon (" + name + "): " + problem);
        return false;
    }
    if (repaired.near_contacts > 0)
        out.warning("! Warning: ", "joined " + std::to_string(repaired.near_contacts) +
                                       " vertices to rings they nearly touched (" + name + ")");
    if (repaired.dropped_holes > 0)
        out.warning("! Warning: ", "dropped " + std::to_string(repaired.dropped_holes) + " holes without area (" +
                                       name + ")");
    if (repaired.duplicates + repaired.spikes > 0)
        out.warning("! Warning: ", "removed " + std::to_string(repaired.duplicates) + " repeated vertices and " +
                                       std::to_string(repaired.spikes) + " zero-width spikes (" + name + ")");

    // Unit size: scaled about the origin by the first ring's radius as read.
    P.normalize(scale);
    if (scaleUsed != nullptr) *scaleUsed = scale;

    // Reflection through the origin.
    if (negate) P.negate();

    // Outer boundary first: swap the first POUT ring to the front.
    if (P.front().getType() != c_ply::POUT) {
        auto out = std::find_if(std::next(P.begin()), P.end(),
                                [](const c_ply& r) { return r.getType() == c_ply::POUT; });
        if (out != P.end()) std::iter_swap(P.begin(), out);
    }
    // Holes alone enclose nothing: there is no piece to make.
    if (P.front().getType() != c_ply::POUT) {
        out.error("no outer boundary in polygon (" + name + ")");
        return false;
    }

    // Tiny holes: twice-area below 0.01 R^2, R the radius of the first ring.
    float R = P.front().getRadius();
    float tiny = 0.01f * R * R;
    for (c_ply& ply : P) {
        if (ply.getType() == c_ply::POUT) continue;
        if (std::fabs((double)ply.getArea()) < (double)tiny) ply.is_tiny = true;
    }
    return true;
}

bool prepareInput(RunContext& run, bool markIds) {
    return prepareInput(run.P, run.draw.negate, run.param.filename, &run.deco.log, markIds, &run.scale,
                        &run.deco.limit);
}

namespace {

// Writes the vertex-index pairs of cuts to "eid.txt"; ids, when given, maps
// vertices to their ids in the input (others keep their own).
bool saveCutIds(RunContext& run, const std::vector<c_diagonal>& cuts,
                const std::vector<std::pair<const ply_vertex*, int>>* ids);

// The numbers eid.txt gives vertices of P: a vertex's position in its ring
// as read, counted over the rings of P in the order the file lists them;
// vertices added since reading (where rings touch) are numbered after all of
// those, in ring order.
// Indexed by the polygon-wide vid of P.
std::vector<int> inputNumbers(c_polygon& P);

// Decomposes an input whose rings touch: split into parts with disjoint
// rings, each decomposed on its own. False (after one error line) when the
// input cannot be split.
bool decomposeTouching(RunContext& run, c_polygon& source, std::vector<c_polygon*>& pieces);

double wallClockMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return ((double)tv.tv_sec * 1000000.0 + (double)tv.tv_usec) / 1000.0;
}

// The drawing frame shared by every drawing of a run: the box of run.P with
// a margin of 1/200 of its width, y pointing up.
svg::Layout drawingFrame(RunContext& run, double& margin) {
    const double* box = run.P.getBBox();
    double w = box[1] - box[0];
    double h = box[3] - box[2];
    margin = w / 200;
    svg::Layout layout;
    layout.canvas_width = 800;
    layout.canvas_height = 800;
    layout.view_x = box[0] - margin;
    layout.view_y = margin - box[2];
    layout.view_width = w + 2 * margin;
    layout.view_height = h + 2 * margin;
    layout.scale = 1;
    layout.offset = svg::Point(0, 0);
    layout.origin_corner = svg::Layout::BottomLeft;
    return layout;
}

// Twice the signed area of a ring, and its length, in one walk. rounding,
// when given, gets a bound on the rounding error of the sum: each term (a
// cross product of differences from the first vertex) is off by a few units
// in the last place of its products, and adding n terms by at most n such
// units of their magnitudes. For a ring whose area is small next to its
// coordinates (a frame a hair wide) that error is large next to the area.
double ringArea2(const c_ply& ring, double* length, double* rounding = nullptr) {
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
    int inputRing = -1;  // the input ring it was taken from, or -1
    int input = 0;       // winding of the input's rings
    int inputOuter = 0;  // of the input's outer ring alone
    int fillable = 0;    // of the input's holes that may be filled
    int cover = 0;       // sum of the pieces' windings
    int first = -1, second = -1;  // the first two pieces with winding 1 there
    int nested = -1;     // the first piece whose own rings wind wrongly there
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
        double left;     // probes with x below it lie left of every crossing
        size_t r0, r1;   // ranks of the probes whose line the edge crosses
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
bool checkNesting(const c_polygon& input, const std::vector<bool>& fillable,
                  const std::vector<c_polygon*>& pieces, std::vector<bool>& covered, std::string& problem) {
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
        else if (p.nestedHoles == -1 && p.nestedOuter == 0) problem = which + " has a hole outside its outer boundary" + nearText(p);
        else problem = which + " winds " + std::to_string(p.nestedOuter + p.nestedHoles) + " times about a point" + nearText(p);
        return false;
    }
    // Where the input is no valid polygon there is nothing to compare with.
    // Overlaps and pieces where the input has none come first: a gap is
    // usually what they leave elsewhere.
    for (const Probe& p : probes) {
        if (p.input == 0 || p.input == 1) {
            if (p.cover > 1) {
                problem = "pieces " + std::to_string(p.first) + " and " + std::to_string(p.second) + " overlap" +
                          nearText(p);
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
// the edge's line (rotating calipers over a monotone-chain hull).
double ringWidth(const c_ply& ring) {
    std::vector<Point2d> pts;
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return 0;
    ply_vertex* v = h;
    do {
        pts.push_back(v->getPos());
        v = v->getNext();
    } while (v != nullptr && v != h);
    std::sort(pts.begin(), pts.end(), [](const Point2d& a, const Point2d& b) {
        return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
    });
    auto turn = [](const Point2d& o, const Point2d& a, const Point2d& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<Point2d> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t base = hull.size();
        for (size_t k = 0; k < pts.size(); ++k) {
            const Point2d& q = pass == 0 ? pts[k] : pts[pts.size() - 1 - k];
            while (hull.size() >= base + 2 && turn(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
            hull.push_back(q);
        }
        hull.pop_back();
    }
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

bool writeOutputFile(RunContext& run, const std::string& name, const std::string& content) {
    errno = 0;
    FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) {
        int err = errno;
        std::cerr << "! Error: cannot write " << name << ": " << std::strerror(err) << std::endl;
        ++run.output_failures;
        return false;
    }
    size_t written = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
    int err = (written == content.size()) ? 0 : (errno ? errno : EIO);
    if (std::fflush(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) {
        std::cerr << "! Error: cannot write " << name << ": " << std::strerror(err) << std::endl;
        ++run.output_failures;
        return false;
    }
    return true;
}

std::string pieceFileName(const std::string& path, size_t index, const std::string& ext) {
    std::ostringstream name;
    name << path << "_" << std::setw(5) << std::setfill('0') << index << ext;
    return name.str();
}

void prepare_skeleton(RunContext& run) {
    SE2d& se = run.deco.skeleton;
    delete run.extractor;
    run.extractor = ES_Factory::create_ES("PA");
    se.extractor = run.extractor;
    se.quality = nullptr;
    se.begin();
}

void finish_skeleton(RunContext& run) {
    run.deco.skeleton.extractor = nullptr;
    delete run.extractor;
    run.extractor = nullptr;
}

namespace {

// The first pass of the global decomposer over one polygon: its cuts, and its
// feature points and concavities for the drawings.
void firstPass(RunContext& run, c_polygon& polygon, double tau) {
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    quor.clear();
    quor.cuts.clear();
    quor.build(polygon, tau, true);
    for (ply_vertex* v : quor.pms) draw_decoration.feature_points.push_back(v);
    for (ply_vertex* v : quor.inner_pms) draw_decoration.feature_points.push_back(v);
    updateMINMAXConcavity(quor);
    polygon.build_all();
}

bool decomposeTouching(RunContext& run, c_polygon& source, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.param.tau;
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    c_touch_split split;
    std::string problem;
    const std::vector<int> numbers = inputNumbers(source);
    // The input vertex every vertex of the source stands for, by vid.
    std::vector<std::pair<int, int>> given(numbers.size(), std::make_pair(-1, -1));
    for (const c_ply& ring : source) {
        const ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            if (v->getVID() >= 0 && v->getVID() < (int)given.size()) given[v->getVID()] = {v->input_ring, v->input_id};
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
    }
    bool ok;
    {
        // The parts are made of new vertices while the split runs.
        c_relinking relinking(draw_decoration);
        ok = splitAtTouches(source, split, problem);
    }
    // The split knows the parts' vertices by the source's vids.
    for (auto& known : split.input_id) {
        if (known.second < 0 || known.second >= (int)numbers.size()) continue;
        ply_vertex* v = const_cast<ply_vertex*>(known.first);
        v->input_ring = given[known.second].first;
        v->input_id = given[known.second].second;
        known.second = numbers[known.second];
    }
    if (!ok) {
        run.deco.log.error("invalid polygon (" + run.param.filename + "): " + problem);
        return false;
    }
    // The chords come first in the cut lists: the cuts of the first pass of
    // every part follow them.
    std::vector<c_diagonal> firstCuts = split.chords;
    draw_decoration.cuts.insert(draw_decoration.cuts.end(), split.chords.begin(), split.chords.end());
    if (run.param.iterate) run.deco.log.note("iteratively decomposing...");
    for (size_t k = 0; k < split.parts.size(); ++k) {
        c_polygon* part = split.parts[k];
        // Every part starts a skeleton record of its own.
        std::vector<c_polygon*> mine;
        // Stopped on the way, while the run's polygons are whole (see
        // c_relinking): the part's pieces go with the others, the part
        // itself unless it is one of them and the parts not reached are
        // released.
        auto stopped = [&]() {
            if (draw_decoration.whole()) {
                pieces.insert(pieces.end(), mine.begin(), mine.end());
                for (size_t j = k; j < split.parts.size(); ++j) {
                    if (j == k && std::find(mine.begin(), mine.end(), part) != mine.end()) continue;
                    split.parts[j]->destroy();
                    delete split.parts[j];
                }
            }
            split.parts.clear();
        };
        c_on_unwind<decltype(stopped)> guard(stopped);
        firstPass(run, *part, tau);
        firstCuts.insert(firstCuts.end(), quor.cuts.begin(), quor.cuts.end());
        if (run.param.iterate)
            iterativeDecompose(*part, quor.cuts, tau, mine, draw_decoration.cuts, draw_decoration, true);
        else
            decomposeMoreTimes(*part, quor.cuts, tau, mine, draw_decoration.cuts, draw_decoration, true, 0);
        pieces.insert(pieces.end(), mine.begin(), mine.end());
        // The next part's decomposition ends by extracting the skeletons of
        // all records, this part's too; their polygons are final now, so
        // they are extracted once here and left alone from then on.
        if (k + 1 < split.parts.size()) draw_decoration.skeleton.settle();
        if (std::find(mine.begin(), mine.end(), part) == mine.end()) delete part;
    }
    split.parts.clear();  // now pieces, or released above
    if (run.write_files) saveCutIds(run, firstCuts, &split.input_id);
    return true;
}

}  // namespace

namespace {

// Whether the vertices of P carry the numbers 0, 1, 2, ... ring by ring from
// each head, as in a copy of P.
bool numberedInWalkOrder(const c_polygon& P) {
    int k = 0;
    for (const c_ply& ring : P) {
        const ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            if (v->getVID() != k++) return false;
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
    }
    return true;
}

}  // namespace

bool decompose(RunContext& run, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.param.tau;
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    if (hasTouchingRings(run.P)) {
        // The split reads its source and builds parts of its own; a copy of
        // the input is made only where it would number the vertices
        // differently (a copy numbers them ring by ring from each head).
        bool ok;
        if (numberedInWalkOrder(run.P)) {
            ok = decomposeTouching(run, run.P, pieces);
        } else {
            c_polygon copy;
            copy.copy(run.P);
            // The split only reads the copy.
            auto stopped = [&copy]() { copy.destroy(); };
            c_on_unwind<decltype(stopped)> guard(stopped);
            ok = decomposeTouching(run, copy, pieces);
            copy.destroy();
        }
        run.deco.log.note("component number " + std::to_string(pieces.size()));
        draw_decoration.pieces = pieces;
        return ok;
    }

    c_polygon* copy = new c_polygon();
    copy->copy(run.P);
    // Stopped on the way, while the run's polygons are whole (see
    // c_relinking): the copy goes with the pieces when it is one of them,
    // otherwise (emptied by a split, or not cut yet) it is released here.
    auto stopped = [&]() {
        if (draw_decoration.whole() && std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) {
            copy->destroy();
            delete copy;
        }
    };
    c_on_unwind<decltype(stopped)> guard(stopped);
    firstPass(run, *copy, tau);
    const std::vector<int> numbers = inputNumbers(*copy);
    // An end shared by several cuts is listed once per cut, always with the
    // same number.
    std::vector<std::pair<const ply_vertex*, int>> ids;
    for (const c_diagonal& cut : quor.cuts)
        for (const ply_vertex* v : {cut.getV1(), cut.getV2()})
            if (v->getVID() >= 0 && v->getVID() < (int)numbers.size()) ids.push_back(std::make_pair(v, numbers[v->getVID()]));
    std::sort(ids.begin(), ids.end(),
              [](const std::pair<const ply_vertex*, int>& a, const std::pair<const ply_vertex*, int>& b) {
                  return std::less<const ply_vertex*>()(a.first, b.first);
              });
    if (run.write_files) saveCutIds(run, quor.cuts, &ids);

    if (run.param.iterate) {
        run.deco.log.note("iteratively decomposing...");
        iterativeDecompose(*copy, quor.cuts, tau, pieces, draw_decoration.cuts, draw_decoration, true);
    } else {
        decomposeMoreTimes(*copy, quor.cuts, tau, pieces, draw_decoration.cuts, draw_decoration, true, 0);
    }
    run.deco.log.note("component number " + std::to_string(pieces.size()));
    draw_decoration.pieces = pieces;

    // A copy that was split is empty now and referred to by nothing.
    if (std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) delete copy;
    return true;
}

int run_quor2d(RunContext& run) {
    run.output_failures = 0;
    prepare_skeleton(run);
    std::vector<c_polygon*> pieces;
    double start = wallClockMs();
    bool split = decompose(run, pieces);
    double end = wallClockMs();
    std::cerr << "- Compute Quor of " << run.param.filename << " with tau " << (double)run.param.tau
              << " takes " << end - start << " ms" << std::endl;
    // A cheap check of the result before it is written: every ring turns the
    // right way, the pieces add up to the input and nothing is nested or
    // covered where it must not be. The files are written
    // either way, but a broken result never ends as a success.
    std::string problem;
    bool valid = split && checkPieces(run.P, pieces, (double)run.param.tau, problem);
    if (split && !valid) run.deco.log.error(problem);
    estimate_COM_R_Box(run);
    export_files(run, pieces);

    releaseDecomposition(pieces, run.deco);
    finish_skeleton(run);
    std::cout.flush();
    return (run.output_failures > 0 || !valid) ? 1 : 0;
}

void estimate_COM_R_Box(RunContext& run) {
    run.P.buildBoxAndCenter();
    run.Q.buildBoxAndCenter();
}

bool export_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    bool ok = true;
    if (run.param.export_polys) ok = export_individual_files(run, pieces) && ok;
    if (run.param.export_svg) {
        ok = export_all_svg_files(run, pieces) && ok;
        ok = export_individual_svg_files(run, pieces) && ok;
    }
    if (run.draw.save_cuts) ok = saveDiagonals(run, run.deco.cuts, run.param.filename + ".seg.quor2d") && ok;
    return ok;
}

namespace {

// A coordinate as a piece file writes it (fixed, 7 decimals), in units of
// 1e-7; false when it is too large for the exact sums below.
bool writtenUnits(double x, long long& units) {
    if (!(std::fabs(x) < 1e8)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7f", x);
    long long v = 0;
    bool negative = false;
    for (const char* c = buf; *c != 0; ++c) {
        if (*c == '-') negative = true;
        else if (*c >= '0' && *c <= '9') v = v * 10 + (*c - '0');
    }
    units = negative ? -v : v;
    return true;
}

// Whether a ring of a piece keeps its orientation once its coordinates are
// rounded to the 7 decimals of a piece file: an outer ring keeps a positive
// area, a hole a negative one. A ring narrower than that rounding (a sliver
// a few 1e-8 wide) is written flat or turned over, which no reader takes for
// the piece. Rings whose area clearly exceeds what the rounding can change
// pass at once; the others are summed exactly in units of 1e-7 (rings with
// coordinates beyond 1e8 are not judged).
bool keepsAreaWhenWritten(const c_ply& ring, bool outer) {
    double length = 0;
    double a2 = ringArea2(ring, &length);
    if (std::fabs(a2) > 1e-6 * length) return outer ? a2 > 0 : a2 < 0;
    const ply_vertex* h = ring.getHead();
    if (h == nullptr) return false;
    long long x0 = 0, y0 = 0;
    if (!writtenUnits(h->getPos()[0], x0) || !writtenUnits(h->getPos()[1], y0)) return true;
    __int128 sum = 0;
    long long px = 0, py = 0;  // the previous vertex, relative to the first
    const ply_vertex* v = h->getNext();
    while (v != nullptr && v != h) {
        long long x = 0, y = 0;
        if (!writtenUnits(v->getPos()[0], x) || !writtenUnits(v->getPos()[1], y)) return true;
        x -= x0;
        y -= y0;
        sum += (__int128)px * y - (__int128)py * x;
        px = x;
        py = y;
        v = v->getNext();
    }
    return outer ? sum > 0 : sum < 0;
}

}  // namespace

bool export_individual_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    bool ok = true;
    size_t thin = 0;
    std::string firstThin;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string name = pieceFileName(run.param.filename, i, ".poly");
        std::ostringstream out;
        out.setf(std::ios::fixed, std::ios::floatfield);
        out.precision(7);
        out << *static_cast<c_plylist*>(pieces[i]);
        if (writeOutputFile(run, name, out.str())) {
            std::cout << "- Saved: " << name << "\n";
        } else {
            ok = false;
        }
        bool outer = true;
        for (const c_ply& ring : *pieces[i]) {
            if (!keepsAreaWhenWritten(ring, outer)) {
                if (thin++ == 0) firstThin = name;
                break;
            }
            outer = false;
        }
    }
    // The pieces are right, but their files are not: a broken file never
    // ends as a success. A run that has already ended in an error (pieces
    // that fail the run's own check) keeps that one error line.
    if (thin > 0) {
        if (run.deco.log.last_error.empty()) {
            if (thin == 1)
                std::cerr << "! Error: the piece in " << firstThin
                          << " is thinner than the 7 decimals of a piece file show: a ring of it has no area as written"
                          << std::endl;
            else
                std::cerr << "! Error: " << thin
                          << " pieces are thinner than the 7 decimals of a piece file show, the first in " << firstThin
                          << ": a ring of each has no area as written" << std::endl;
        }
        ++run.output_failures;
        ok = false;
    }
    return ok;
}

bool export_all_svg_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    double m = 0;
    svg::Layout layout = drawingFrame(run, m);
    std::string name = run.param.filename + "_quor2d.svg";
    svg::Document doc(name, layout);
    for (size_t i = 0; i < pieces.size(); ++i) {
        svg::Polygon shape(svg::Fill(svg::Color((int)(i % 15))), svg::Stroke(m, svg::Color(0, 0, 0)));
        pieces[i]->toSVG(shape);
        doc << shape;
    }
    if (!writeOutputFile(run, name, doc.toString())) return false;
    std::cout << "- Saved: " << name << "\n";
    return true;
}

bool export_individual_svg_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    double m = 0;
    svg::Layout layout = drawingFrame(run, m);
    svg::Polygon input(svg::Fill(svg::Color(255, 255, 0)), svg::Stroke(m / 2, svg::Color(0, 0, 0)));
    run.P.toSVG(input);
    bool ok = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string name = pieceFileName(run.param.filename, i, ".svg");
        svg::Polygon shape(svg::Fill(svg::Color(0, 255, 0)), svg::Stroke(m, svg::Color(0, 0, 0)));
        pieces[i]->toSVG(shape);
        svg::Document doc(name, layout);
        doc << input << shape;
        if (writeOutputFile(run, name, doc.toString())) {
            std::cout << "- Saved: " << name << "\n";
        } else {
            ok = false;
        }
    }
    return ok;
}

bool saveDiagonals(RunContext& run, const std::vector<c_diagonal>& cuts, const std::string& path) {
    std::ostringstream out;
    out << "1\n" << cuts.size() << " 3\n";
    for (const c_diagonal& cut : cuts) {
        const Point2d& a = cut.getV1()->getPos();
        const Point2d& b = cut.getV2()->getPos();
        out << a[0] << " " << a[1] << " " << b[0] << " " << b[1] << " " << "\n";
    }
    if (!writeOutputFile(run, path, out.str())) return false;
    std::cerr << "diagonals saved to " << path << "\n";
    return true;
}

bool save_cut(RunContext& run) { return saveCutIds(run, run.quor.cuts, nullptr); }

namespace {

std::vector<int> inputNumbers(c_polygon& P) {
    auto walk = [](c_ply& ring, const std::function<void(const ply_vertex*)>& f) {
        ply_vertex* v = ring.head;
        if (v == nullptr) return;
        do {
            f(v);
            v = v->next;
        } while (v != nullptr && v != ring.head);
    };
    int total = 0, top = -1;
    for (c_ply& ring : P) {
        total += ring.input_count;
        walk(ring, [&top](const ply_vertex* v) { top = std::max(top, v->getVID()); });
    }
    std::vector<int> numbers(top + 1, -1);
    // Vertices as read are counted over the rings in file order, which the
    // outer-boundary-first swap may have changed: each ring's offset is the
    // count of the rings before it in the file (those still in P).
    std::vector<std::pair<int, c_ply*>> order;  // (ring's place in the file, ring)
    for (c_ply& ring : P) {
        int file = INT_MAX;
        walk(ring, [&file](const ply_vertex* v) {
            if (v->input_id >= 0 && v->input_ring >= 0) file = std::min(file, v->input_ring);
        });
        order.push_back({file, &ring});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<int, c_ply*>& a, const std::pair<int, c_ply*>& b) { return a.first < b.first; });
    std::map<const c_ply*, int> offsetOf;
    int offset = 0;
    for (const auto& entry : order) {
        offsetOf[entry.second] = offset;
        offset += entry.second->input_count;
    }
    // Vertices added since reading follow all of those, in ring order of P.
    int added = 0;
    for (c_ply& ring : P) {
        const int ringOffset = offsetOf[&ring];
        walk(ring, [&](const ply_vertex* v) {
            int n = v->input_id >= 0 ? ringOffset + v->input_id : total + added++;
            if (v->getVID() >= 0) numbers[v->getVID()] = n;
        });
    }
    return numbers;
}

bool saveCutIds(RunContext& run, const std::vector<c_diagonal>& cuts,
                const std::vector<std::pair<const ply_vertex*, int>>* ids) {
    auto id = [ids](const ply_vertex* v) {
        if (ids != nullptr)
            if (const std::pair<const ply_vertex*, int>* e = findInputId(*ids, v)) return e->second;
        return v->getVID();
    };
    std::ostringstream out;
    for (const c_diagonal& cut : cuts) out << (uint32_t)id(cut.getV1()) << " " << (uint32_t)id(cut.getV2()) << "\n";
    return writeOutputFile(run, "eid.txt", out.str());
}

}  // namespace
