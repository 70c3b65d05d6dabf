// Triangulator of polygons with holes: the rings that made it read freed
// memory, degenerate and hostile rings that must not crash it, and a long
// smooth ring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/fist.h"

using namespace quor2d::detail;

namespace {

struct Rings {
    std::vector<int> counts;
    std::vector<double> xy;  // x, y of every vertex, ring after ring
};

struct Result {
    std::vector<int> tris;
    int count = 0;
};

Result triangulate(const Rings& r, int capacity) {
    Result out;
    out.tris.assign(3 * (size_t)(capacity > 0 ? capacity : 1), -1);
    out.count = capacity;
    FIST_PolygonalArray((int)r.counts.size(), r.counts.data(), reinterpret_cast<const double(*)[2]>(r.xy.data()),
                        &out.count, reinterpret_cast<int(*)[3]>(out.tris.data()));
    return out;
}

// The capacity the polygon code allocates: n + 2r - 4 for n vertices in r rings.
int defaultCapacity(const Rings& r) {
    int n = (int)r.xy.size() / 2;
    int c = n + 2 * (int)r.counts.size() - 4;
    return c < 1 ? 1 : c;
}

// Twice the signed area of one ring.
double ringArea2(const Rings& r, int first, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) {
        int a = first + i, b = first + (i + 1) % n;
        s += r.xy[2 * a] * r.xy[2 * b + 1] - r.xy[2 * b] * r.xy[2 * a + 1];
    }
    return s;
}

// Twice the summed signed area of the triangles (corners counter-clockwise).
double trianglesArea2(const Rings& r, const Result& res) {
    double s = 0;
    for (int i = 0; i < res.count; ++i) {
        const double* a = &r.xy[2 * res.tris[3 * i]];
        const double* b = &r.xy[2 * res.tris[3 * i + 1]];
        const double* c = &r.xy[2 * res.tris[3 * i + 2]];
        s += (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    }
    return s;
}

void expectIndicesValid(const Rings& r, const Result& res, int capacity) {
    const int n = (int)r.xy.size() / 2;
    ASSERT_GE(res.count, 0);
    ASSERT_LE(res.count, capacity);
    for (int i = 0; i < 3 * res.count; ++i) {
        EXPECT_GE(res.tris[i], 0);
        EXPECT_LT(res.tris[i], n);
    }
}

}  // namespace

// A random polygon with two holes, reduced to the vertices that still made
// the triangulator locate a point of the third ring from a face that the
// constraints of the earlier rings had deleted (a crash in point location).
TEST(FistCrash, ThirdRingAfterConstraintsOfEarlierRings) {
    Rings r;
    r.counts = {7, 3, 3};
    r.xy = {0,   4,   -7,  19,  -16, 61,  -72, -17, -94, -69, -109, -88, -93, -107,  // outer
            -99, -80, -59, -58, -98, -80,                                            // hole
            -27, 27,  -26, 26,  -62, -9};                                            // hole
    const int capacity = defaultCapacity(r);
    Result res = triangulate(r, capacity);
    expectIndicesValid(r, res, capacity);
    EXPECT_EQ(res.count, 13 + 2 * 2 - 2);  // n + 2h - 2: all of the region, nothing more
    double expected = ringArea2(r, 0, 7) + ringArea2(r, 7, 3) + ringArea2(r, 10, 3);
    EXPECT_NEAR(trianglesArea2(r, res), expected, 1e-9);
}

// Rings the polygon code should never pass but might after a bad cut or a
// bad input: none may crash, every triangle must use input indices, the
// capacity holds, and where the answer is known it is checked.
TEST(FistDegenerate, NoCrashAndSaneOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        Rings rings;
        int expectCount;  // -1: not checked
    };
    std::vector<Case> cases = {
        {"bowtie (crossing edges)", {{4}, {0, 0, 2, 2, 2, 0, 0, 2}}, -1},
        {"repeated position, not consecutive", {{6}, {0, 0, 2, 0, 1, 1, 2, 2, 0, 2, 1, 1}}, -1},
        {"repeated position, consecutive", {{5}, {0, 0, 1, 0, 1, 0, 1, 1, 0, 1}}, -1},
        {"all positions equal", {{4}, {1, 1, 1, 1, 1, 1, 1, 1}}, 0},
        {"collinear ring", {{4}, {0, 0, 1, 1, 2, 2, 3, 3}}, 0},
        {"collinear ring doubling back", {{4}, {0, 0, 3, 0, 1, 0, 2, 0}}, 0},
        {"edges overlapping along a line", {{6}, {0, 0, 4, 0, 4, 1, 1, 0, 3, 0, 0, 1}}, -1},
        {"hole crossing the outer ring", {{4, 4}, {0, 0, 4, 0, 4, 4, 0, 4, 3, 1, 3, 3, 6, 3, 6, 1}}, -1},
        {"hole equal to the outer ring", {{4, 4}, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 0, 4, 4, 4, 4, 0}}, -1},
        {"rings of 0, 1 and 2 vertices", {{3, 0, 1, 2}, {0, 0, 1, 0, 0, 1, 5, 5, 6, 6, 7, 6}}, -1},
        {"nearly coincident vertices", {{4}, {0, 0, 1, 0, 1 + 1e-15, 1e-16, 0, 1}}, -1},
        {"huge coordinates, crossing", {{4}, {0, 0, 1e300, 1e300, 1e300, 0, 0, 1e300}}, -1},
        {"NaN coordinate", {{4}, {0, 0, 1, 0, nan, 1, 0, 1}}, 0},
        {"infinite coordinate", {{4}, {0, 0, inf, 0, 1, 1, 0, 1}}, 0},
        {"NaN in a hole", {{4, 3}, {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, nan, 2, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int capacity = defaultCapacity(c.rings);
        Result res = triangulate(c.rings, capacity);
        expectIndicesValid(c.rings, res, capacity);
        if (c.expectCount >= 0) {
            EXPECT_EQ(res.count, c.expectCount);
        }
    }
}

TEST(FistDegenerate, BadArgumentsGiveNoTriangles) {
    const double xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    const int counts[1] = {3};
    int tris[1][3] = {{-1, -1, -1}};
    int count = 1;
    FIST_PolygonalArray(0, counts, xy, &count, tris);
    EXPECT_EQ(count, 0);
    count = 0;
    FIST_PolygonalArray(1, counts, xy, &count, tris);
    EXPECT_EQ(count, 0);
    count = 1;
    FIST_PolygonalArray(1, counts, xy, &count, tris);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR((xy[tris[0][1]][0] - xy[tris[0][0]][0]) * (xy[tris[0][2]][1] - xy[tris[0][0]][1]) -
                    (xy[tris[0][2]][0] - xy[tris[0][0]][0]) * (xy[tris[0][1]][1] - xy[tris[0][0]][1]),
                1, 1e-15);
}

// A long ring sampled finely along a smooth curve, with holes: inserting its
// points in ring order used to take time quadratic in its length.
TEST(FistLargeRing, SmoothRingWithHolesIsCoveredExactly) {
    const double pi = std::acos(-1.0);
    Rings r;
    const int n = 30000;
    r.counts.push_back(n);
    for (int i = 0; i < n; ++i) {
        double a = 2 * pi * i / n, rad = 1 + 0.5 * std::sin(40 * a);
        r.xy.push_back(rad * std::cos(a));
        r.xy.push_back(rad * std::sin(a));
    }
    const int h = 8;
    for (int k = 0; k < h; ++k) {  // small clockwise squares near the center
        double cx = 0.3 * std::cos(2 * pi * k / h), cy = 0.3 * std::sin(2 * pi * k / h), s = 0.02;
        r.counts.push_back(4);
        double sq[8] = {cx - s, cy - s, cx - s, cy + s, cx + s, cy + s, cx + s, cy - s};
        r.xy.insert(r.xy.end(), sq, sq + 8);
    }
    const int capacity = defaultCapacity(r);
    Result res = triangulate(r, capacity);
    expectIndicesValid(r, res, capacity);
    EXPECT_EQ(res.count, n + 4 * h + 2 * h - 2);
    double expected = ringArea2(r, 0, n);
    for (int k = 0; k < h; ++k) expected += ringArea2(r, n + 4 * k, 4);
    EXPECT_NEAR(trianglesArea2(r, res), expected, 1e-9);
}
