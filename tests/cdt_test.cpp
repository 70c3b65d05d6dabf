// Candidate cuts from the constrained Delaunay triangulation of a polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "src/bpc.h"
#include "src/cdt2.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/triangle_locator.h"

using namespace quor2d::detail;

namespace {

typedef std::vector<Point2d> Pts;

// A polygon that owns its vertices; holes are given clockwise.
struct OwnedPolygon : c_polygon {
    ~OwnedPolygon() { destroy(); }
    c_ply& add(c_ply::POLYTYPE type, const Pts& pts) {
        push_back(c_ply(type));
        c_ply& ring = back();
        ring.beginPoly();
        for (const Point2d& p : pts) ring.addVertex(p[0], p[1]);
        ring.endPoly();
        return ring;
    }
};

Pts squareCW(double x0, double y0, double side) {
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
}

// The ring that holds v (by walking it).
const c_ply* ringOf(c_polygon& poly, const ply_vertex* v) {
    for (const c_ply& ring : poly) {
        const ply_vertex* u = ring.getHead();
        do {
            if (u == v) return &ring;
            u = u->getNext();
        } while (u != ring.getHead());
    }
    return nullptr;
}

// Gives every vertex of a hole the hole as its ring link.
void linkToItself(c_ply& hole) {
    ply_vertex* v = hole.getHead();
    do {
        v->getExtra().linked_ply = &hole;
        v = v->getNext();
    } while (v != hole.getHead());
}

// Outer square with two square holes placed so that they block both
// diagonals of the outer square. Hole vertices carry their ring as link.
struct TwoHoles {
    OwnedPolygon poly;
    TwoHoles() {
        poly.add(c_ply::POUT, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        for (double x0 : {2.0, 6.0}) {
            linkToItself(poly.add(c_ply::PIN, x0 == 2.0 ? squareCW(2, 2, 2) : squareCW(6, 2, 2)));
        }
        poly.build_all();
    }
};

std::set<std::pair<const ply_vertex*, const ply_vertex*>> unordered(const std::vector<c_diagonal>& ds) {
    std::set<std::pair<const ply_vertex*, const ply_vertex*>> out;
    for (const c_diagonal& d : ds) out.insert(std::minmax<const ply_vertex*>(d.getV1(), d.getV2()));
    return out;
}

TEST(CdtCandidates, ConvexRingHasNone) {
    OwnedPolygon poly;
    poly.add(c_ply::POUT, {{0, 0}, {4, 0}, {5, 2}, {3, 4}, {0, 3}});
    c_quor quor;
    c_cdt cdt;
    EXPECT_TRUE(cdt.build(quor, poly, poly));
    EXPECT_TRUE(quor.all_diagonals.empty());
    EXPECT_FALSE(poly.all_vertices.empty());  // the vertex table was built on demand
}

TEST(CdtCandidates, TwoHolesGiveEveryInteriorEdgeBetweenRings) {
    TwoHoles s;
    c_quor quor;
    c_cdt cdt;
    ASSERT_TRUE(cdt.build(quor, s.poly, s.poly));
    // 12 vertices, 2 holes: the triangulated region has 12 + 3*2 - 3 = 15
    // interior edges, and with convex holes blocking the outer diagonals
    // every one of them joins two different rings.
    const std::vector<c_diagonal>& all = quor.all_diagonals;
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(unordered(all).size(), 15u);
    size_t listed = 0;
    for (ply_vertex* v : s.poly.all_vertices) listed += v->getExtra().diagonals.size();
    EXPECT_EQ(listed, 30u);
    for (const c_diagonal& d : all) {
        EXPECT_NE(ringOf(s.poly, d.getV1()), ringOf(s.poly, d.getV2()));
        const Point2d& a = d.getV1()->getPos();
        const Point2d& b = d.getV2()->getPos();
        EXPECT_TRUE(s.poly.enclosed(Point2d((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5)));
        const std::vector<c_diagonal>& l1 = d.getV1()->getExtra().diagonals;
        const std::vector<c_diagonal>& l2 = d.getV2()->getExtra().diagonals;
        EXPECT_NE(std::find(l1.begin(), l1.end(), d), l1.end());
        EXPECT_NE(std::find(l2.begin(), l2.end(), d), l2.end());
    }
}

TEST(CdtCandidates, EarlierCandidatesAreConstraintsAndNotOfferedAgain) {
    TwoHoles s;
    c_quor quor;
    c_cdt first, second;
    ASSERT_TRUE(first.build(quor, s.poly, s.poly));
    size_t n = quor.all_diagonals.size();
    ASSERT_GT(n, 0u);
    EXPECT_TRUE(second.build(quor, s.poly, s.poly));
    EXPECT_EQ(quor.all_diagonals.size(), n);
}

// A notch just above a thin hole: the hole's top edge is no Delaunay edge
// (the notch lies in the circle of the triangle below it), so only its
// constraint keeps the cuts from the notch down past the hole out. The ring
// edges are constrained the same way whether the rings start where their
// vertex table expects them or elsewhere (heads moved after the table was
// built): the same candidates, by position.
struct NotchOverThinHole {
    OwnedPolygon poly;
    explicit NotchOverThinHole(int moveHeads) {
        poly.add(c_ply::POUT, {{0, 0}, {10, 0}, {10, 10}, {5, 4.9}, {0, 10}});
        linkToItself(poly.add(c_ply::PIN, {{2, 4}, {2, 4.4}, {8, 4.4}, {8, 4}}));
        poly.build_all();
        int shift = moveHeads;
        for (c_ply& ring : poly) {
            for (int k = 0; k < shift; ++k) ring.head = ring.head->getNext();
            shift += moveHeads;
        }
    }
};

TEST(CdtCandidates, RingsStartingAwayFromTheirTablePositionGiveTheSameCandidates) {
    auto positions = [](const std::vector<c_diagonal>& ds) {
        std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> out;
        for (const c_diagonal& d : ds) {
            std::pair<double, double> a(d.getV1()->getPos()[0], d.getV1()->getPos()[1]);
            std::pair<double, double> b(d.getV2()->getPos()[0], d.getV2()->getPos()[1]);
            out.insert(std::minmax(a, b));
        }
        return out;
    };
    NotchOverThinHole plain(0), moved(1);
    c_quor q1, q2;
    c_cdt c1, c2;
    ASSERT_TRUE(c1.build(q1, plain.poly, plain.poly));
    ASSERT_TRUE(c2.build(q2, moved.poly, moved.poly));
    const auto found = positions(q1.all_diagonals);
    EXPECT_EQ(found, positions(q2.all_diagonals));
    ASSERT_FALSE(found.empty());
    // No cut crosses the hole's top edge (y = 4.4 between x = 2 and 8).
    for (const auto& c : found) {
        const double ya = c.first.second, yb = c.second.second;
        if ((ya - 4.4) * (yb - 4.4) >= 0) continue;
        const double x = c.first.first + (c.second.first - c.first.first) * (4.4 - ya) / (yb - ya);
        EXPECT_FALSE(x > 2 && x < 8) << c.first.first << " " << ya << " - " << c.second.first << " " << yb;
    }
}

TEST(CdtCandidates, CrossingConstraintMakesVerticesThatAreSkipped) {
    // A cut across the first hole splits its edges; the new triangulation
    // vertices belong to no polygon vertex.
    TwoHoles s;
    c_quor quor;
    ply_vertex* corner = s.poly.front().getHead();   // (0, 0)
    ply_vertex* far = corner->getNext()->getNext();  // (10, 10)
    ASSERT_EQ(far->getPos(), Point2d(10, 10));
    quor.all_diagonals.push_back(c_diagonal(corner, far));
    c_cdt cdt;
    EXPECT_TRUE(cdt.build(quor, s.poly, s.poly));
    ASSERT_GT(quor.all_diagonals.size(), 1u);
    for (size_t k = 1; k < quor.all_diagonals.size(); ++k) {
        const c_diagonal& d = quor.all_diagonals[k];
        ASSERT_NE(d.getV1(), nullptr);
        ASSERT_NE(d.getV2(), nullptr);
        EXPECT_NE(ringOf(s.poly, d.getV1()), ringOf(s.poly, d.getV2()));
    }
}

TEST(CdtCandidates, NotchGetsItsDiagonal) {
    // A dart: the only way to triangulate it is the cut from the notch (2, 1)
    // to the tip (2, 3). The notch belongs to the pocket under the bridge
    // (0, 0)-(4, 0).
    OwnedPolygon poly;
    c_ply& ring = poly.add(c_ply::POUT, {{0, 0}, {2, 1}, {4, 0}, {2, 3}});
    ply_vertex* start = ring.getHead();
    ply_vertex* notch = start->getNext();
    ply_vertex* end = notch->getNext();
    ply_vertex* tip = end->getNext();
    c_BPC pocket;
    pocket.bridge_start = start;
    pocket.bridge_end = end;

    {
        c_quor quor;  // without the pocket link nothing is a candidate
        c_cdt cdt;
        EXPECT_TRUE(cdt.build(quor, poly, poly));
        EXPECT_TRUE(quor.all_diagonals.empty());
    }
    notch->getExtra().bpc = &pocket;
    c_quor quor;
    c_cdt cdt;
    EXPECT_TRUE(cdt.build(quor, poly, poly));
    ASSERT_EQ(quor.all_diagonals.size(), 1u);
    EXPECT_TRUE(quor.all_diagonals[0] == c_diagonal(notch, tip));
    EXPECT_EQ(notch->getExtra().diagonals.size(), 1u);
    EXPECT_EQ(tip->getExtra().diagonals.size(), 1u);
    EXPECT_TRUE(start->getExtra().diagonals.empty());
}

// The polygon's triangles for point location, as a set of corner cycles
// (each started at its smallest corner).
std::vector<std::vector<int>> cornerCycles(const std::vector<triangle>& tris) {
    std::vector<std::vector<int>> out;
    for (const triangle& t : tris) {
        int m = 0;
        for (int j = 1; j < 3; ++j)
            if (t.v[j] < t.v[m]) m = j;
        out.push_back({t.v[m], t.v[(m + 1) % 3], t.v[(m + 2) % 3]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The candidate triangulation hands the polygon the triangles its
// triangulator would make (it runs on coordinates relative to the outer
// ring's first vertex): cocircular corners, ring edges through other
// vertices, holes, coordinates whose differences round, and a ring that
// touches itself.
TEST(CdtCandidates, PointLocationTrianglesAreTheTriangulators) {
    struct Case {
        const char* name;
        std::vector<std::pair<c_ply::POLYTYPE, Pts>> rings;
    };
    Pts star;
    for (int i = 0; i < 40; ++i) {
        double r = (i % 2 == 0) ? 1.0 : 0.45 + 0.01 * (i % 7);
        double a = 2 * 3.14159265358979 * i / 40;
        star.push_back({1e6 / 3 + r * std::cos(a), -1e5 / 7 + r * std::sin(a)});
    }
    // clang-format off
    const std::vector<Case> cases = {
        {"U of squares (cocircular corners)", {{c_ply::POUT, {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}}},
        {"square with two square holes", {{c_ply::POUT, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                                          {c_ply::PIN, squareCW(2, 2, 2)},
                                          {c_ply::PIN, squareCW(6, 2, 2)}}},
        {"closing edge runs over two vertices",
         {{c_ply::POUT, {{1.1823052411766464, 0}, {0.94183637856444713, 0}, {0.3717247834546914, 0.54806861603697088},
                         {0.3717247834546914, 0}, {0.18636336852445445, 0}}}}},
        {"star far from the origin", {{c_ply::POUT, star}}},
        {"ring touching itself", {{c_ply::POUT, {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {2, 0.0}, {1, 3}, {0, 4}}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedPolygon poly;
        for (const auto& r : c.rings) poly.add(r.first, r.second);
        poly.build_all();
        c_quor quor;
        c_cdt cdt;
        cdt.build(quor, poly, poly);
        const std::vector<std::vector<int>> given = cornerCycles(poly.triangles);
        poly.triangles.clear();
        forgetTriangleList(&poly.triangles);
        std::vector<triangle> fresh;
        poly.triangulate(fresh);
        EXPECT_FALSE(fresh.empty());
        // No candidate is tested here (no pocket links), so the triangles
        // came from the candidate triangulation.
        EXPECT_FALSE(given.empty());
        EXPECT_EQ(given, cornerCycles(fresh));
    }
}

}  // namespace
