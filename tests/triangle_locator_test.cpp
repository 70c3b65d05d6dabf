// The triangle locator must answer exactly as a scan of every triangle does,
// also for points on and within rounding of triangle edges, for flat and
// needle triangles and for points outside the indexed region.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "src/polygon.h"
#include "src/triangle_locator.h"

using namespace quor2d::detail;

namespace {

bool scan(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    for (const triangle& t : tris)
        if (triangleTestPasses(t, table, q)) return true;
    return false;
}

struct Mesh {
    std::vector<ply_vertex*> table;
    std::vector<triangle> tris;
    ~Mesh() {
        for (ply_vertex* v : table) delete v;
    }
    int add(double x, double y) {
        table.push_back(new ply_vertex(Point2d(x, y)));
        return (int)table.size() - 1;
    }
};

// Query points that stress the test: corners, edge midpoints, points a few
// units in the last place off an edge, far-away points and random points.
std::vector<Point2d> hardQueries(const Mesh& m, std::mt19937& rng) {
    std::vector<Point2d> qs;
    std::uniform_real_distribution<double> unit(0, 1);
    const int n = (int)m.table.size();
    for (const triangle& t : m.tris) {
        bool valid = true;
        for (int i = 0; i < 3; ++i) valid = valid && t.v[i] >= 0 && t.v[i] < n;
        if (!valid) continue;
        for (int i = 0; i < 3; ++i) {
            const Point2d& a = m.table[t.v[i]]->pos;
            const Point2d& b = m.table[t.v[(i + 1) % 3]]->pos;
            Point2d mid((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5);
            qs.push_back(a);
            qs.push_back(mid);
            qs.push_back(Point2d(std::nextafter(mid[0], 1e9), mid[1]));
            qs.push_back(Point2d(mid[0], std::nextafter(mid[1], -1e9)));
            double s = unit(rng);
            qs.push_back(Point2d(a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1])));
            // Along the edge line, beyond the edge.
            qs.push_back(Point2d(b[0] + 0.5 * (b[0] - a[0]), b[1] + 0.5 * (b[1] - a[1])));
        }
    }
    for (int i = 0; i < 2000; ++i) qs.push_back(Point2d(unit(rng) * 3 - 1, unit(rng) * 3 - 1));
    qs.push_back(Point2d(1e6, -1e6));
    return qs;
}

// Asks every point of qs `rounds` times and counts the answers that differ
// from the scan. With `forgetEvery` > 0 the kept indexes are dropped after
// that many points, so that a list never gets past its first index (the
// boxes); without, a list asked this many points gets its grid on the way.
int differencesFromScan(const Mesh& m, const std::vector<Point2d>& qs, int forgetEvery, int rounds = 1,
                        int* inside = nullptr) {
    clearTriangleLocatorCache();
    int differ = 0, in = 0, asked = 0;
    for (int round = 0; round < rounds; ++round)
        for (const Point2d& q : qs) {
            if (forgetEvery > 0 && asked++ % forgetEvery == 0) clearTriangleLocatorCache();
            bool want = scan(m.tris, m.table, q);
            if (locateInTriangles(m.tris, m.table, q) != want) ++differ;
            if (round == 0) in += want;
        }
    if (inside != nullptr) *inside = in;
    return differ;
}

void expectSameAnswers(const Mesh& m, std::mt19937& rng, const std::vector<Point2d>& extra = {}) {
    std::vector<Point2d> qs = hardQueries(m, rng);
    qs.insert(qs.end(), extra.begin(), extra.end());
    int inside = 0;
    EXPECT_EQ(differencesFromScan(m, qs, 0, 3, &inside), 0) << "grid, of " << qs.size() << " points";
    EXPECT_EQ(differencesFromScan(m, qs, 100), 0) << "boxes, of " << qs.size() << " points";
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, (int)qs.size());
}

}  // namespace

// A fan of long thin triangles across a wavy ring (as a triangulation of a
// finely sampled smooth ring has), with jitter that makes edges meet at
// rounding-level angles.
TEST(TriangleLocator, SameAsScanOnLongThinTriangles) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
    Mesh m;
    const int n = 600;
    for (int i = 0; i < n; ++i) {
        double t = 2 * M_PI * i / n;
        double r = 1 + 0.15 * std::sin(7 * t) + jitter(rng);
        m.add(r * std::cos(t), r * std::sin(t));
    }
    // Zig-zag strip between the two halves of the ring.
    int lo = 1, hi = n - 1;
    while (hi - lo >= 1) {
        m.tris.push_back({{lo - 1, lo, hi}});
        if (hi - 1 > lo) m.tris.push_back({{lo, hi - 1, hi}});
        ++lo;
        --hi;
    }
    expectSameAnswers(m, rng);
}

// Two fans of thin triangles from the corners of a slot to a finely sampled
// half circle (the triangulation of a half disc with a slot in its straight
// edge): the cells of the coarse grid hold hundreds of them, and the points
// asked along the fans, near the apexes and across the cuts make the
// locator refine those cells, down to its deepest level at the apexes.
TEST(TriangleLocator, SameAsScanOnFansFromOneVertex) {
    std::mt19937 rng(5);
    Mesh m;
    const int n = 1500;
    const int left = m.add(-0.1, 0.4), right = m.add(0.1, 0.4);
    std::vector<int> arc;
    for (int i = 0; i < n; ++i) {
        double a = M_PI * i / (n - 1);
        arc.push_back(m.add(std::cos(a), std::sin(a)));
    }
    // The right corner sees the arc up to the top, the left one the rest.
    for (int i = 0; i + 1 < n; ++i) m.tris.push_back({{i < n / 2 ? right : left, arc[i], arc[i + 1]}});
    m.tris.push_back({{right, arc[n / 2], left}});
    std::vector<Point2d> extra;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int apex : {left, right}) {
        const Point2d& o = m.table[apex]->pos;
        for (int i = 0; i < 400; ++i) {
            double d = std::pow(10.0, -14 * unit(rng)), a = 2 * M_PI * unit(rng);
            extra.push_back(Point2d(o[0] + d * std::cos(a), o[1] + d * std::sin(a)));
        }
    }
    expectSameAnswers(m, rng, extra);
}

// A grid of small triangles, with flat (collinear) and needle triangles
// mixed in, and indices outside the table, which never pass.
TEST(TriangleLocator, SameAsScanWithFlatNeedleAndBadTriangles) {
    std::mt19937 rng(11);
    Mesh m;
    const int k = 20;
    for (int y = 0; y <= k; ++y)
        for (int x = 0; x <= k; ++x) m.add(x / (double)k, y / (double)k);
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            int a = y * (k + 1) + x, b = a + 1, c = a + k + 1, d = c + 1;
            if ((x + y) % 5 == 0) continue;  // holes in the mesh
            m.tris.push_back({{a, b, d}});
            m.tris.push_back({{a, d, c}});
        }
    // Flat: three points on one line (its test passes along the whole line).
    int f0 = m.add(0.1, 0.37), f1 = m.add(0.5, 0.37), f2 = m.add(0.9, 0.37);
    m.tris.push_back({{f0, f1, f2}});
    // Needle: almost flat.
    int n0 = m.add(0.2, 0.8), n1 = m.add(0.8, 0.8 + 1e-13), n2 = m.add(0.5, 0.8 + 1e-17);
    m.tris.push_back({{n0, n1, n2}});
    m.tris.push_back({{0, 1, 99999}});
    m.tris.push_back({{-1, 1, 2}});
    expectSameAnswers(m, rng);
}

// The index is recognised by the list and its content: a list refilled with
// other triangles of the same count is answered for its new content.
TEST(TriangleLocator, RefilledListIsNotAnsweredFromAStaleIndex) {
    std::mt19937 rng(3);
    Mesh m;
    const int k = 12;
    for (int y = 0; y <= k; ++y)
        for (int x = 0; x <= k; ++x) m.add(x / (double)k, y / (double)k);
    auto fill = [&](int shift) {
        m.tris.clear();
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                if ((x + y + shift) % 2) continue;
                int a = y * (k + 1) + x, b = a + 1, c = a + k + 1, d = c + 1;
                m.tris.push_back({{a, b, d}});
                m.tris.push_back({{a, d, c}});
            }
    };
    clearTriangleLocatorCache();
    for (int shift = 0; shift < 2; ++shift) {
        fill(shift);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < 500; ++i) {
            Point2d q(unit(rng), unit(rng));
            ASSERT_EQ(locateInTriangles(m.tris, m.table, q), scan(m.tris, m.table, q)) << "shift " << shift;
        }
    }
}

// Triangle lists of the sizes a glyph piece has, near and far from the
// origin relative to their extent (the ends of a triangle's box are rounded
// at the corners' magnitude), with a flat triangle and invalid indices
// among them; the index is dropped before a list is asked enough points to
// get a grid, so the boxes and their strips answer.
TEST(TriangleLocator, SameAsScanFromBoxesOfSmallListsFarFromTheOrigin) {
    struct Case {
        int k;          // k by k squares, two triangles each
        double offset;  // added to every coordinate
        double size;    // extent of the mesh
    };
    const Case cases[] = {{4, 0, 1}, {6, 1e7, 1}, {8, -3e9, 1e-3}, {12, 5e14, 2}, {3, 1e-300, 1e-290}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.k);
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        Mesh m;
        for (int y = 0; y <= c.k; ++y)
            for (int x = 0; x <= c.k; ++x) {
                double jx = (x > 0 && x < c.k) ? jitter(rng) : 0, jy = (y > 0 && y < c.k) ? jitter(rng) : 0;
                m.add(c.offset + c.size * (x + jx) / c.k, c.offset + c.size * (y + jy) / c.k);
            }
        for (int y = 0; y < c.k; ++y)
            for (int x = 0; x < c.k; ++x) {
                int a = y * (c.k + 1) + x, b = a + 1, d = a + c.k + 2, e = a + c.k + 1;
                if ((x * 3 + y) % 4 == 1) continue;
                m.tris.push_back({{a, b, d}});
                m.tris.push_back({{a, d, e}});
            }
        int f0 = m.add(c.offset, c.offset + c.size * 0.5),
            f1 = m.add(c.offset + c.size * 0.25, c.offset + c.size * 0.5);
        int f2 = m.add(c.offset + c.size * 0.75, c.offset + c.size * 0.5);
        m.tris.push_back({{f0, f1, f2}});
        m.tris.push_back({{0, 1, 1 << 20}});
        std::vector<Point2d> qs = hardQueries(m, rng);
        // Points on the flat triangle's line beyond it, and just off it.
        for (double t : {1.5, 3.0, -2.0}) {
            Point2d p(c.offset + c.size * t, c.offset + c.size * 0.5);
            qs.push_back(p);
            qs.push_back(Point2d(p[0], std::nextafter(p[1], 1e300)));
        }
        int inside = 0;
        EXPECT_EQ(differencesFromScan(m, qs, 100, 1, &inside), 0) << "k " << c.k << " offset " << c.offset;
        EXPECT_GT(inside, 0) << "k " << c.k;
    }
}
