#include "src/triangle_locator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>

#include "src/polygon.h"

namespace quor2d::detail {

namespace {

// The sign test with the table's size given; inlined into the scans below.
inline bool passes(const triangle& t, ply_vertex* const* table, int n, const Point2d& q) {
    if (t.v[0] < 0 || t.v[1] < 0 || t.v[2] < 0 || t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) return false;
    const Point2d& U = table[t.v[0]]->pos;
    const Point2d& V = table[t.v[1]]->pos;
    const Point2d& W = table[t.v[2]]->pos;
    double s1 = (V[0] - U[0]) * (q[1] - U[1]) - (q[0] - U[0]) * (V[1] - U[1]);
    double s2 = (W[0] - V[0]) * (q[1] - V[1]) - (q[0] - V[0]) * (W[1] - V[1]);
    double s3 = (U[0] - W[0]) * (q[1] - W[1]) - (q[0] - W[0]) * (U[1] - W[1]);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

}  // namespace

bool triangleTestPasses(const triangle& t, const std::vector<ply_vertex*>& table, const Point2d& q) {
    return passes(t, table.data(), (int)table.size(), q);
}

namespace {

bool scanAll(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    ply_vertex* const* vt = table.data();
    const int n = (int)table.size();
    for (const triangle& t : tris)
        if (passes(t, vt, n, q)) return true;
    return false;
}

const int SAMPLES = 16;

// A grid over a rectangle: gx by gy cells of cw by ch from (x0, y0).
struct Frame {
    double x0 = 0, y0 = 0, cw = 1, ch = 1;
    int gx = 0, gy = 0;

    // The cell of q, clamped to the grid.
    size_t cellOf(const Point2d& q) const {
        int c = std::min(gx - 1, std::max(0, (int)std::floor((q[0] - x0) / cw)));
        int r = std::min(gy - 1, std::max(0, (int)std::floor((q[1] - y0) / ch)));
        return (size_t)r * gx + c;
    }
};

// Cells whose lists are long are refined on demand: a cell asked about
// often enough gets a finer grid of its own over the cell, filled from the
// cell's list by the same conservative rasterization. Long thin triangles
// (a fan from one vertex to a finely sampled arc) make the cells of a grid
// coarse enough for its size budget hold many of them; the finer grids
// separate them where the points are asked.
const uint32_t REFINE_ABOVE = 48;  // list length worth a finer grid
const uint32_t REFINE_AFTER = 4;   // points asked in the cell before it is refined
const int REFINE_SPLIT = 4;        // a refined cell gets REFINE_SPLIT^2 cells
const int REFINE_DEPTH = 8;        // levels of refinement at most

struct Grid {
    Frame f;
    int depth = 0;
    std::vector<uint32_t> start;  // gx*gy+1 offsets into items
    std::vector<uint32_t> items;  // triangle numbers per cell
    // Per cell, made when a long cell is first asked about: the points
    // asked so far and the finer grid once built.
    std::vector<uint32_t> asked;
    std::vector<std::unique_ptr<Grid>> finer;
};

// The region an index covers: the box of the corners, padded. Every
// coordinate difference of a point in it and a corner is at most E. False
// when the corners have no extent.
bool regionOf(const double lo[2], const double hi[2], double qlo[2], double qhi[2], double& E) {
    double E0 = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    if (!(E0 > 0) || !std::isfinite(E0)) return false;
    const double pad = 1e-6 * E0;
    for (int c = 0; c < 2; ++c) {
        qlo[c] = lo[c] - pad;
        qhi[c] = hi[c] + pad;
    }
    E = E0 + 2 * pad;
    return true;
}

// The growth of the triangle with corners c[0..5] (x, y of each): a point
// of the region that passes its test lies within that distance of it.
// Negative for a triangle too flat for the bound, which is tested for
// every point. A2 gets twice its area.
double growthOf(const double* c, double E, double& A2) {
    const double u = std::ldexp(1.0, -53);
    const double eps = 16 * u * E;  // twice the bound on a passing point's distance outside an edge line
    const double slack = 1e-9 * E;  // for the rounding of the grid arithmetic
    const Point2d U(c[0], c[1]), V(c[2], c[3]), W(c[4], c[5]);
    double l1 = (V - U).norm(), l2 = (W - V).norm(), l3 = (U - W).norm();
    double per = l1 + l2 + l3, L = std::max(l1, std::max(l2, l3));
    A2 = std::fabs((V[0] - U[0]) * (W[1] - U[1]) - (W[0] - U[0]) * (V[1] - U[1]));
    double A2lo = A2 - 16 * u * L * L;
    if (!(A2lo > 4 * eps * per) || !std::isfinite(per)) return -1;
    return 2 * eps * L * per / A2lo + slack;
}

// Strips of the box index: about one per STRIP_TRIS triangles, at most
// STRIPS_MAX.
const size_t STRIP_TRIS = 8;
const size_t STRIPS_MAX = 64;

// One triangle list with its index.
struct Entry {
    // What identifies the list and the table it indexes.
    const void* key = nullptr;
    const triangle* tdata = nullptr;
    size_t tsize = 0;
    ply_vertex* const* vdata = nullptr;
    size_t vsize = 0;
    int tsample[SAMPLES * 3];
    const ply_vertex* vsample[SAMPLES];
    double psample[SAMPLES * 2];
    // Where the samples were taken (fixed by the sizes, which must match
    // first).
    size_t tat[SAMPLES], vat[SAMPLES];

    long calls = 0;
    unsigned long boxWork = 0;  // strip entries the box scans went through
    unsigned long lastUse = 0;
    int level = 0;  // 0: no index built yet, 1: boxes, 2: grid

    bool usable = false;  // the region is well formed and the boxes or the grid answer
    double qlo[2] = {0, 0}, qhi[2] = {0, 0};
    // Per triangle number: the box its test can pass in (x low, x high,
    // y low, y high); empty for triangles outside the table, everything
    // for flat ones.
    std::vector<double> boxes;
    // The region cut into strips across its longer side (axis `ax`); per
    // strip, in list order, the triangles whose box reaches into it.
    int ax = 0, strips = 0;
    double s0 = 0, sw = 1;
    std::vector<uint32_t> stripStart, stripItems;

    // The strip of coordinate v, clamped; monotone in v.
    int stripOf(double v) const {
        double k = std::floor((v - s0) / sw);
        if (!(k >= 0)) return 0;
        return k >= strips - 1 ? strips - 1 : (int)k;
    }
    Grid grid;
    std::vector<double> growOf;    // per triangle number: its growth (triangles on the grid)
    std::vector<uint32_t> always;  // triangles tested for every point

    void fingerprint(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table) {
        key = &tris;
        tdata = tris.data();
        tsize = tris.size();
        vdata = table.data();
        vsize = table.size();
        for (int i = 0; i < SAMPLES; ++i) {
            size_t k = tsize ? (size_t)((double)i * (double)(tsize - 1) / (SAMPLES - 1)) : 0;
            tat[i] = k;
            for (int j = 0; j < 3; ++j) tsample[3 * i + j] = tsize ? tris[k].v[j] : 0;
            size_t m = vsize ? (size_t)((double)i * (double)(vsize - 1) / (SAMPLES - 1)) : 0;
            vat[i] = m;
            vsample[i] = vsize ? table[m] : nullptr;
            psample[2 * i] = vsample[i] ? vsample[i]->pos[0] : 0;
            psample[2 * i + 1] = vsample[i] ? vsample[i]->pos[1] : 0;
        }
    }

    bool matches(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table) const {
        if (key != &tris || tdata != tris.data() || tsize != tris.size() || vdata != table.data() ||
            vsize != table.size())
            return false;
        if (tsize)
            for (int i = 0; i < SAMPLES; ++i) {
                const triangle& t = tris[tat[i]];
                if (tsample[3 * i] != t.v[0] || tsample[3 * i + 1] != t.v[1] || tsample[3 * i + 2] != t.v[2])
                    return false;
            }
        if (vsize)
            for (int i = 0; i < SAMPLES; ++i) {
                const ply_vertex* v = table[vat[i]];
                if (vsample[i] != v || psample[2 * i] != v->pos[0] || psample[2 * i + 1] != v->pos[1]) return false;
            }
        return true;
    }

    void dropIndex() {
        usable = false;
        std::vector<double>().swap(boxes);
        strips = 0;
        std::vector<uint32_t>().swap(stripStart);
        std::vector<uint32_t>().swap(stripItems);
        grid = Grid();
        std::vector<double>().swap(growOf);
        std::vector<uint32_t>().swap(always);
    }

    void buildBoxes(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table);
    bool scanBoxes(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q);
    void build(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, double budget);
    bool query(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q);
    void refine(Grid& g, size_t cell, const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table);
};

// Calls the visitor with every cell (ix, iy) that the triangle u, v, w grown
// by `grow` can reach.
template <class F>
void rasterize(const Frame& e, const Point2d& u, const Point2d& v, const Point2d& w, double grow, F&& visit) {
    const Point2d* p[3] = {&u, &v, &w};
    double ylo = std::min(u[1], std::min(v[1], w[1])) - grow;
    double yhi = std::max(u[1], std::max(v[1], w[1])) + grow;
    int r0 = (int)std::floor((ylo - e.y0) / e.ch);
    int r1 = (int)std::floor((yhi - e.y0) / e.ch);
    r0 = std::max(r0, 0);
    r1 = std::min(r1, e.gy - 1);
    for (int r = r0; r <= r1; ++r) {
        // The band of the row, grown: points of the grown triangle in the
        // row come from triangle points in this band.
        double b0 = e.y0 + (double)r * e.ch - grow;
        double b1 = e.y0 + (double)(r + 1) * e.ch + grow;
        double xlo = HUGE_VAL, xhi = -HUGE_VAL;
        for (int k = 0; k < 3; ++k) {
            const Point2d& a = *p[k];
            const Point2d& b = *p[(k + 1) % 3];
            double ay = a[1], by = b[1];
            if (std::max(ay, by) < b0 || std::min(ay, by) > b1) continue;
            double exlo = std::min(a[0], b[0]), exhi = std::max(a[0], b[0]);
            if (ay == by) {
                xlo = std::min(xlo, exlo);
                xhi = std::max(xhi, exhi);
                continue;
            }
            // The part of the edge inside the band, clamped to the edge.
            double t0 = (b0 - ay) / (by - ay), t1 = (b1 - ay) / (by - ay);
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            double xa = a[0] + t0 * (b[0] - a[0]);
            double xb = a[0] + t1 * (b[0] - a[0]);
            double lo = std::max(exlo, std::min(xa, xb)), hi = std::min(exhi, std::max(xa, xb));
            if (lo > hi) {  // rounding: fall back to the whole edge
                lo = exlo;
                hi = exhi;
            }
            xlo = std::min(xlo, lo);
            xhi = std::max(xhi, hi);
        }
        if (xlo > xhi) continue;
        int c0 = (int)std::floor((xlo - grow - e.x0) / e.cw);
        int c1 = (int)std::floor((xhi + grow - e.x0) / e.cw);
        c0 = std::max(c0, 0);
        c1 = std::min(c1, e.gx - 1);
        for (int c = c0; c <= c1; ++c) visit(r * e.gx + c);
    }
}

// The first index of a list: the growth bounds of the grid, kept as one
// box per triangle. Building it costs a few operations per triangle (a
// grid costs some hundreds), and a point is answered by a scan that runs
// the sign test only for the triangles whose box holds the point, in list
// order, so it finds what the plain scan finds.
void Entry::buildBoxes(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table) {
    dropIndex();
    const int n = (int)table.size();
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const triangle& t : tris) {
        if (t.v[0] < 0 || t.v[1] < 0 || t.v[2] < 0 || t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) continue;
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 2; ++c) {
                double x = table[t.v[j]]->pos[c];
                lo[c] = std::min(lo[c], x);
                hi[c] = std::max(hi[c], x);
            }
    }
    if (!(lo[0] <= hi[0])) return;  // no valid triangle
    double E;
    if (!regionOf(lo, hi, qlo, qhi, E)) return;
    boxes.resize(4 * tris.size());
    for (size_t i = 0; i < tris.size(); ++i) {
        const triangle& t = tris[i];
        double* b = &boxes[4 * i];
        if (t.v[0] < 0 || t.v[1] < 0 || t.v[2] < 0 || t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) {
            b[0] = b[2] = HUGE_VAL;  // never passes
            b[1] = b[3] = -HUGE_VAL;
            continue;
        }
        double c[6];
        for (int j = 0; j < 3; ++j) {
            c[2 * j] = table[t.v[j]]->pos[0];
            c[2 * j + 1] = table[t.v[j]]->pos[1];
        }
        double A2;
        double g = growthOf(c, E, A2);
        if (g < 0) {
            b[0] = b[2] = -HUGE_VAL;  // tested for every point
            b[1] = b[3] = HUGE_VAL;
            continue;
        }
        // The growth bounds a passing point's distance four times over;
        // the term in the corners' magnitude covers the rounding of the
        // box's ends where that is not far below the growth.
        double x0 = std::min(c[0], std::min(c[2], c[4])), x1 = std::max(c[0], std::max(c[2], c[4]));
        double y0 = std::min(c[1], std::min(c[3], c[5])), y1 = std::max(c[1], std::max(c[3], c[5]));
        double A = std::max(std::max(std::fabs(x0), std::fabs(x1)), std::max(std::fabs(y0), std::fabs(y1)));
        double margin = g + 1e-15 * A;
        b[0] = x0 - margin;
        b[1] = x1 + margin;
        b[2] = y0 - margin;
        b[3] = y1 + margin;
    }
    // A point whose coordinate lies in a box maps to a strip between those
    // of the box's ends, since the strip of a coordinate never decreases
    // as it grows: the strip lists hold every triangle that can pass.
    ax = (qhi[1] - qlo[1] > qhi[0] - qlo[0]) ? 1 : 0;
    strips = (int)std::max<size_t>(1, std::min<size_t>(STRIPS_MAX, tris.size() / STRIP_TRIS));
    s0 = qlo[ax];
    sw = (qhi[ax] - qlo[ax]) / strips;
    stripStart.assign(strips + 1, 0);
    for (size_t i = 0; i < tris.size(); ++i) {
        const double* b = &boxes[4 * i];
        if (!(b[2 * ax] <= b[2 * ax + 1])) continue;  // never passes
        for (int k = stripOf(b[2 * ax]), e = stripOf(b[2 * ax + 1]); k <= e; ++k) ++stripStart[k + 1];
    }
    for (int k = 0; k < strips; ++k) stripStart[k + 1] += stripStart[k];
    stripItems.resize(stripStart[strips]);
    std::vector<uint32_t> fill(stripStart.begin(), stripStart.end() - 1);
    for (size_t i = 0; i < tris.size(); ++i) {
        const double* b = &boxes[4 * i];
        if (!(b[2 * ax] <= b[2 * ax + 1])) continue;
        for (int k = stripOf(b[2 * ax]), e = stripOf(b[2 * ax + 1]); k <= e; ++k) stripItems[fill[k]++] = (uint32_t)i;
    }
    usable = true;
}

bool Entry::scanBoxes(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    if (!(q[0] >= qlo[0] && q[0] <= qhi[0] && q[1] >= qlo[1] && q[1] <= qhi[1])) return scanAll(tris, table, q);
    ply_vertex* const* vt = table.data();
    const int n = (int)table.size();
    const double x = q[0], y = q[1];
    const int k = stripOf(q[ax]);
    boxWork += stripStart[k + 1] - stripStart[k];
    for (uint32_t j = stripStart[k]; j < stripStart[k + 1]; ++j) {
        const uint32_t i = stripItems[j];
        const double* b = &boxes[4 * i];
        if (x >= b[0] && x <= b[1] && y >= b[2] && y <= b[3] && passes(tris[i], vt, n, q)) return true;
    }
    return false;
}

void Entry::build(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, double budget) {
    dropIndex();
    const int n = (int)table.size();

    // The corners of the valid triangles, gathered once.
    std::vector<uint32_t> valid;
    std::vector<double> P;
    valid.reserve(tris.size());
    P.reserve(6 * tris.size());
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < tris.size(); ++i) {
        const triangle& t = tris[i];
        if (t.v[0] < 0 || t.v[1] < 0 || t.v[2] < 0 || t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) continue;
        valid.push_back((uint32_t)i);
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 2; ++c) {
                double x = table[t.v[j]]->pos[c];
                P.push_back(x);
                lo[c] = std::min(lo[c], x);
                hi[c] = std::max(hi[c], x);
            }
    }
    if (valid.empty()) return;
    double E;
    if (!regionOf(lo, hi, qlo, qhi, E)) return;

    // Growth of every triangle; flat ones are tested for every point. The
    // triangles on the grid are compacted to the front of `valid` and P.
    std::vector<double> grow;
    grow.reserve(valid.size());
    size_t m = 0;
    double sumSpan = 0, sumArea = 0;
    for (size_t j = 0; j < valid.size(); ++j) {
        const double* c = &P[6 * j];
        double A2;
        double g = growthOf(c, E, A2);
        if (g < 0) {
            always.push_back(valid[j]);
            continue;
        }
        grow.push_back(g);
        double bw = std::max(c[0], std::max(c[2], c[4])) - std::min(c[0], std::min(c[2], c[4])) + 2 * g;
        double bh = std::max(c[1], std::max(c[3], c[5])) - std::min(c[1], std::min(c[3], c[5])) + 2 * g;
        sumSpan += bw + bh;
        sumArea += 0.5 * A2;
        valid[m] = valid[j];
        if (m != j) std::copy(c, c + 6, &P[6 * m]);
        ++m;
    }

    // Cell size: as fine as one cell per two triangles, coarser while the
    // expected number of entries (area and perimeter terms of the cells each
    // triangle reaches) exceeds the budget.
    const double W = qhi[0] - qlo[0], H = qhi[1] - qlo[1];
    const double k = (double)std::max<size_t>(m, 1);
    double c = std::sqrt(std::max(W * H, E * E * 1e-12) / std::max(k / 2, 1.0));
    for (int it = 0; it < 200; ++it) {
        double est = sumArea / (c * c) + 2 * sumSpan / c + k;
        double cells = std::ceil(W / c) * std::ceil(H / c);
        if (est <= budget * k && cells <= 4 * k + 16) break;
        c *= 1.25;
    }
    Frame& f = grid.f;
    f.gx = std::max(1, std::min(1 << 15, (int)std::ceil(W / c)));
    f.gy = std::max(1, std::min(1 << 15, (int)std::ceil(H / c)));
    f.x0 = qlo[0];
    f.y0 = qlo[1];
    f.cw = W / f.gx;
    f.ch = H / f.gy;
    if (!(f.cw > 0) || !(f.ch > 0)) {
        f.cw = std::max(f.cw, E);
        f.ch = std::max(f.ch, E);
    }

    // Two passes: count, then fill.
    std::vector<uint32_t>& start = grid.start;
    std::vector<uint32_t>& items = grid.items;
    start.assign((size_t)f.gx * f.gy + 1, 0);
    for (size_t j = 0; j < m; ++j) {
        const double* q = &P[6 * j];
        rasterize(f, Point2d(q[0], q[1]), Point2d(q[2], q[3]), Point2d(q[4], q[5]), grow[j],
                  [&](int cell) { ++start[cell + 1]; });
    }
    for (size_t j = 1; j < start.size(); ++j) start[j] += start[j - 1];
    items.resize(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t j = 0; j < m; ++j) {
        const double* q = &P[6 * j];
        const uint32_t id = valid[j];
        rasterize(f, Point2d(q[0], q[1]), Point2d(q[2], q[3]), Point2d(q[4], q[5]), grow[j],
                  [&](int cell) { items[fill[cell]++] = id; });
    }
    growOf.assign(tris.size(), 0.0);
    for (size_t j = 0; j < m; ++j) growOf[valid[j]] = grow[j];
    usable = true;
}

// The finer grid of one cell: the cell's rectangle split REFINE_SPLIT times
// each way, every triangle of the cell's list rasterized into it with the
// growth it has on the coarse grid. A point that maps to the cell lies in
// its rectangle up to the rounding of the cell arithmetic, far below the
// growth's slack, so every triangle that can pass at the point is listed
// in the finer cell the point maps to.
void Entry::refine(Grid& g, size_t cell, const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table) {
    const int r = (int)(cell / g.f.gx), c = (int)(cell % g.f.gx);
    std::unique_ptr<Grid> k(new Grid);
    k->depth = g.depth + 1;
    Frame& f = k->f;
    f.gx = f.gy = REFINE_SPLIT;
    f.x0 = g.f.x0 + (double)c * g.f.cw;
    f.y0 = g.f.y0 + (double)r * g.f.ch;
    f.cw = g.f.cw / REFINE_SPLIT;
    f.ch = g.f.ch / REFINE_SPLIT;
    k->start.assign((size_t)f.gx * f.gy + 1, 0);
    auto each = [&](auto&& visit) {
        for (uint32_t j = g.start[cell]; j < g.start[cell + 1]; ++j) {
            const uint32_t id = g.items[j];
            const triangle& t = tris[id];
            rasterize(f, table[t.v[0]]->pos, table[t.v[1]]->pos, table[t.v[2]]->pos, growOf[id],
                      [&](int sub) { visit(sub, id); });
        }
    };
    each([&](int sub, uint32_t) { ++k->start[sub + 1]; });
    for (size_t j = 1; j < k->start.size(); ++j) k->start[j] += k->start[j - 1];
    k->items.resize(k->start.back());
    std::vector<uint32_t> fill(k->start.begin(), k->start.end() - 1);
    each([&](int sub, uint32_t id) { k->items[fill[sub]++] = id; });
    g.finer[cell] = std::move(k);
}

bool Entry::query(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    if (!(q[0] >= qlo[0] && q[0] <= qhi[0] && q[1] >= qlo[1] && q[1] <= qhi[1])) return scanAll(tris, table, q);
    for (uint32_t i : always)
        if (passes(tris[i], table.data(), (int)table.size(), q)) return true;
    Grid* g = &grid;
    size_t cell = g->f.cellOf(q);
    while (g->start[cell + 1] - g->start[cell] > REFINE_ABOVE && g->depth < REFINE_DEPTH) {
        if (g->finer.empty()) {
            g->finer.resize(g->start.size() - 1);
            g->asked.assign(g->start.size() - 1, 0);
        }
        if (!g->finer[cell]) {
            if (++g->asked[cell] < REFINE_AFTER) break;
            refine(*g, cell, tris, table);
        }
        g = g->finer[cell].get();
        cell = g->f.cellOf(q);
    }
    for (uint32_t j = g->start[cell]; j < g->start[cell + 1]; ++j)
        if (passes(tris[g->items[j]], table.data(), (int)table.size(), q)) return true;
    return false;
}

// A few recently used lists; the least recently used one is dropped. An
// index answers as scanning the list does, so the cache changes no result;
// it is kept per thread, since runs on other threads use it too, and a
// finished run empties it (clearTriangleLocatorCache). g_use is the clock of
// "recently": a number only, restarted with the cache.
std::list<Entry>& cache() {
    static thread_local std::list<Entry> c;
    return c;
}
thread_local unsigned long g_use = 0;
const size_t CACHE_SIZE = 4;
// A list gets a grid once its box scans have gone through this many strip
// entries per triangle: a grid costs some hundred operations per triangle
// to build, a strip entry a few to go through.
const unsigned long GRID_AFTER = 128;

}  // namespace

bool locateInTriangles(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    if (tris.size() < 32) return scanAll(tris, table, q);

    std::list<Entry>& entries = cache();
    auto it = entries.begin();
    for (; it != entries.end(); ++it)
        if (it->key == &tris) break;
    if (it == entries.end()) {
        if (entries.size() >= CACHE_SIZE) {
            auto oldest = entries.begin();
            for (auto j = entries.begin(); j != entries.end(); ++j)
                if (j->lastUse < oldest->lastUse) oldest = j;
            entries.erase(oldest);
        }
        entries.emplace_back();
        it = std::prev(entries.end());
        it->fingerprint(tris, table);
    } else if (!it->matches(tris, table)) {
        it->dropIndex();
        it->calls = 0;
        it->boxWork = 0;
        it->level = 0;
        it->fingerprint(tris, table);
    }
    Entry& e = *it;
    e.lastUse = ++g_use;
    ++e.calls;

    // A list asked once or twice is scanned; boxes are made at the third
    // point, and a grid once the box scans have cost about as much as
    // building it.
    if (e.calls < 3) return scanAll(tris, table, q);
    if (e.level == 0) {
        e.level = 1;
        e.buildBoxes(tris, table);
    }
    if (e.level == 1 && e.boxWork > GRID_AFTER * tris.size()) {
        e.level = 2;
        e.build(tris, table, 4.0);
    }
    if (!e.usable) return scanAll(tris, table, q);
    if (e.level == 1) return e.scanBoxes(tris, table, q);
    return e.query(tris, table, q);
}

void forgetTriangleList(const std::vector<triangle>* tris) {
    std::list<Entry>& entries = cache();
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->key == tris) it = entries.erase(it);
        else ++it;
    }
}

void clearTriangleLocatorCache() {
    cache().clear();
    g_use = 0;
}

size_t triangleLocatorCacheEntries() { return cache().size(); }

}  // namespace quor2d::detail
