// Points and vectors, distToSeg, SegSegInt and the polygon triangulator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mathtool/Point.h"
#include "src/fist.h"
#include "src/intersection.h"

using namespace quor2d::detail;

// A 3-4-5 triangle gives norm 5, so the unit vector is (3/5, 4/5). Stderr is captured because
// normalize() can print a warning, and a usable norm must leave it silent.
TEST(GeometryVector, NormalizeThreeFourIsExactWithoutMessage) {
    testing::internal::CaptureStderr();
    Vector2d n = Vector2d(3, 4).normalize();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(n[0], 0.6);
    EXPECT_DOUBLE_EQ(n[1], 0.8);
    EXPECT_EQ(err, "");
}

// 1e-170 squared is about 1e-340, below the smallest double, so the norm becomes 0 although x is
// not. Dividing the nonzero x by that norm gives infinity, and the warning text must match to the
// character, newline included.
TEST(GeometryVector, NormalizeOfUnderflowingVectorWarns) {
    testing::internal::CaptureStderr();
    Vector2d n = Vector2d(1e-170, 0).normalize();  // its square underflows: the norm is 0
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "! taking the norm of a zero2 vector\n");
    EXPECT_TRUE(std::isinf(n[0]));
}

// Here the components are exactly 0, so both divide as 0/0 and give NaN. Together with the test
// above this pins down that a zero norm by itself does not trigger the message; a nonzero
// component is needed too.
TEST(GeometryVector, NormalizeOfZeroVectorIsNanWithoutMessage) {
    testing::internal::CaptureStderr();
    Vector2d n = Vector2d(0, 0).normalize();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::isnan(n[0]));
    EXPECT_TRUE(std::isnan(n[1]));
}

TEST(GeometryVector, Arithmetic) {
    Point2d a(1, 2), b(4, 6);
    // d is (3, 4), so the norm is 5, its square 25, and the dot product with (1, 1) is 3 + 4 = 7.
    Vector2d d = b - a;
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[1], 4);
    EXPECT_DOUBLE_EQ(d.norm(), 5);
    EXPECT_DOUBLE_EQ(d.normsqr(), 25);
    EXPECT_DOUBLE_EQ(d * Vector2d(1, 1), 7);
    EXPECT_EQ(a + d, b);
    EXPECT_EQ(b - d, a);
    EXPECT_EQ((d * 2)[1], 8);
    EXPECT_EQ((d / 2)[0], 1.5);
}

TEST(GeometryDistToSeg, Cases) {
    struct Case {
        Point2d a, b, p;
        double expect;
    };
    // The expected values are distances to the infinite line through a and b. For (5, 3) against
    // the segment ending at (2, 0) the nearest end is about 4.24 away, yet 3 is expected. With a
    // equal to b there is no direction, and the result is 0 however far away p lies.
    const std::vector<Case> cases = {
        {{0, 0}, {0, 0}, {5, 7}, 0},   // degenerate line
        {{0, 0}, {2, 0}, {5, 3}, 3},   // beyond the end: distance from the line
        {{0, 0}, {2, 0}, {1, -2}, 2},  // other side: still positive
        {{0, 0}, {1, 1}, {1, 0}, std::sqrt(0.5)},
        {{1, 1}, {3, 3}, {2, 2}, 0},  // on the line
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(mathtool::distToSeg(c.a, c.b, c.p), c.expect, 1e-7) << c.a << " " << c.b << " " << c.p;
    }
}

// Segments count as closed: a shared end point, or an end touching the other's interior, is an
// intersection. Collinear pairs form their own group, in horizontal and vertical variants, since a
// vertical pair has no x extent to compare and must be told apart by y.
TEST(GeometrySegSegInt, Table) {
    struct Case {
        Point2d a, b, u, w;
        bool expect;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true, "collinear overlap"},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false, "collinear apart (box test)"},
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, "proper crossing"},
        {{0, 0}, {2, 0}, {2, 0}, {2, 2}, true, "shared end point"},
        {{0, 0}, {2, 0}, {1, 1}, {3, 1}, false, "parallel"},
        {{0, 0}, {4, 0}, {2, -1}, {2, 0}, true, "end point touches interior"},
        {{0, 0}, {4, 0}, {2, 1}, {3, 0.5}, false, "same side"},
        {{0, 0}, {0, 4}, {0, 1}, {0, 2}, true, "vertical collinear inside (y test)"},
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, false, "vertical collinear apart"},
        {{0, 0}, {0, 2}, {0, 2}, {0, 3}, true, "vertical collinear touching"},
        {{0, 0}, {4, 4}, {1, 3}, {3, 1}, true, "crossing diagonals"},
        {{0, 0}, {4, 4}, {3, 1}, {5, -1}, false, "u and w on the same side of ab"},
        {{0, 0}, {4, 0}, {4, 1}, {5, -1}, false, "u,w on opposite sides, crossing beyond b"},
        {{0, 0}, {4, 0}, {0, 0}, {4, 0}, true, "identical"},
        {{0, 0}, {4, 0}, {1, 0}, {2, 0}, true, "contained"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegSegInt(c.a, c.b, c.u, c.w), c.expect) << c.what;
        // The answer must not depend on which segment comes first. An asymmetric row such as "end
        // point touches interior" thereby tests both roles of the touching segment.
        EXPECT_EQ(SegSegInt(c.u, c.w, c.a, c.b), c.expect) << c.what << " (swapped)";
        // The overload taking coordinate arrays must agree with the one taking points.
        EXPECT_EQ(SegSegInt(c.a.get(), c.b.get(), c.u.get(), c.w.get()), c.expect) << c.what << " (arrays)";
    }
}

namespace {

// Twice the summed signed area of the returned triangles.
double trianglesArea2(const std::vector<double>& xy, const std::vector<int>& t, int count) {
    // Sums the cross product of two sides of each triangle, which is positive for
    // counter-clockwise order and negative for clockwise. A flipped triangle therefore lowers the
    // total instead of going unnoticed.
    double s = 0;
    for (int i = 0; i < count; ++i) {
        // t holds three vertex indices per triangle and xy two doubles per vertex. The first count
        // triangles must hold valid indices, because an unwritten -1 would read before the start
        // of xy.
        const double* a = &xy[2 * t[3 * i]];
        const double* b = &xy[2 * t[3 * i + 1]];
        const double* c = &xy[2 * t[3 * i + 2]];
        s += (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    }
    return s;
}

// Result of one triangulation: tris is a flat list, three indices per triangle, of which the first
// count triangles are meaningful.
struct FistRun {
    std::vector<int> tris;
    int count = 0;
};

// counts gives the number of vertices in each ring, and xy holds the rings' coordinates one ring
// after another. capacity is the number of triangles that tris has room for.
FistRun runFist(const std::vector<int>& counts, const std::vector<double>& xy, int capacity) {
    FistRun r;
    // -1 is no valid vertex index, so a slot the triangulator left unwritten shows up in the range
    // checks.
    r.tris.assign(3 * capacity, -1);
    // count works both ways: it carries the capacity in and the number of triangles out.
    r.count = capacity;
    FIST_PolygonalArray((int)counts.size(), counts.data(), reinterpret_cast<const double(*)[2]>(xy.data()), &r.count,
                        reinterpret_cast<int(*)[3]>(r.tris.data()));
    return r;
}

}  // namespace

TEST(GeometryFist, NonConvexRingIsCoveredExactly) {
    // L shape, counter-clockwise, twice-area 2*3 = 6
    std::vector<double> xy = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    // A simple ring of n vertices splits into n - 2 triangles, so 6 vertices need exactly the 4
    // given as capacity.
    FistRun r = runFist({6}, xy, 4);
    // Fatal on mismatch, since the loop and the area sum below rely on this count.
    ASSERT_EQ(r.count, 4);
    for (int i = 0; i < 3 * r.count; ++i) {
        EXPECT_GE(r.tris[i], 0);
        EXPECT_LT(r.tris[i], 6);
    }
    EXPECT_NEAR(trianglesArea2(xy, r.tris, r.count), 6, 1e-12);  // all counter-clockwise, no overlap
}

TEST(GeometryFist, HoleIsLeftOutAndOrientationDoesNotMatter) {
    // outer 4x4 square counter-clockwise and a 2x2 hole clockwise; then the
    // same with the hole given counter-clockwise
    std::vector<double> xy = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 3, 3, 3, 3, 1};
    std::vector<double> xy2 = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 3, 1, 3, 3, 1, 3};
    for (const auto* pts : {&xy, &xy2}) {
        // The capacity works out to 8, exactly the number of triangles expected, so one triangle
        // too many would have no room.
        FistRun r = runFist({4, 4}, *pts, 4 + 4 + 2 * 2 - 4);
        EXPECT_EQ(r.count, 8);  // n + 2h - 2
        // Square minus hole is 16 - 4 = 12, doubled to 24. Triangles covering the hole would raise
        // the sum, to 32 if it were filled completely.
        EXPECT_NEAR(trianglesArea2(*pts, r.tris, r.count), 2 * (16 - 4), 1e-12);
    }
}

// The same L shape needs 4 triangles but gets room for 2; the returned count must stop at the
// capacity.
TEST(GeometryFist, CapacityIsRespected) {
    std::vector<double> xy = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    FistRun r = runFist({6}, xy, 2);
    EXPECT_EQ(r.count, 2);
}
