// Vertices, rings, polygons with holes, triangulation and point location.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "src/polygon.h"
#include "src/run_log.h"
#include "tests/assertion_support.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

using testsupport::makeRing;
using testsupport::OwnedPolygon;
using testsupport::ringPositions;

// Exercises c_ply rings, single and grouped into polygons, by building small shapes with known
// measures and comparing what comes back. A shape goes in as a point list through add; the ring
// then links its vertices into a circle, numbers them and gives them normals and reflex flags,
// while area, radius and triangles are filled in later and cached. Areas here are signed and
// doubled: a unit square gives 2 as an outer ring (POUT, counter-clockwise) and -2 as a hole (PIN,
// clockwise). Tests that change a ring after measuring it call resetCache to force a fresh
// computation. Rings built without an OwnedPolygon are ended with destroy by the test itself.
typedef std::vector<Point2d> Pts;

Pts square(double x0, double y0, double side) {  // counter-clockwise
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// Turns the counter-clockwise square clockwise, which is what a hole needs. The first point
// changes too: square(0, 0, 1) reversed starts at (0,1) and runs (1,1), (1,0), (0,0), so tests
// that look at the head or at indices must count from there.
Pts reversed(Pts p) { return Pts(p.rbegin(), p.rend()); }

}  // namespace

TEST(PolygonRing, UnitSquareMeasures) {
    OwnedPolygon P;
    // Capturing has to start before add, because a wrong winding is reported while the ring is
    // being added. Empty output shows that the points were accepted in the order given.
    testing::internal::CaptureStderr();
    P.add(c_ply::POUT, square(0, 0, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    c_ply& r = P.front();
    EXPECT_FLOAT_EQ(r.getArea(), 2.0f);
    EXPECT_DOUBLE_EQ(r.getCenter()[0], 0.5);
    EXPECT_DOUBLE_EQ(r.getCenter()[1], 0.5);
    // Distance from the center (0.5, 0.5) to a corner: sqrt(0.25 + 0.25), about 0.7071.
    EXPECT_FLOAT_EQ(r.getRadius(), 0.70710677f);
    EXPECT_DOUBLE_EQ(r.head->normal[0], 0);
    // A vertex holds the normal of the edge that leaves it. The head's edge runs (0,0) to (1,0)
    // along the bottom, so outward is -y.
    EXPECT_DOUBLE_EQ(r.head->normal[1], -1);
    EXPECT_DOUBLE_EQ(r.head->next->normal[0], 1);  // edge (1,0)->(1,1): outward is +x
    // The links form a circle with no null end, so the walk tests for the head after stepping;
    // testing first would stop before visiting anything.
    ply_vertex* v = r.head;
    do {
        EXPECT_FALSE(v->reflex) << v->pos;
        v = v->next;
    } while (v != r.head);
    EXPECT_EQ(r.getSize(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.vertices[i]->vid, i);
}

TEST(PolygonRing, OrientationIsRepairedWithWarning) {
    struct Case {
        c_ply::POLYTYPE type;
        Pts pts;
        const char* warning;
        float area;
    };
    // Both ring types are tried with both windings. The type wins over the point order: a mismatch
    // reverses the links and prints a warning, a match prints nothing, and the final sign of the
    // area depends on the type alone.
    const std::vector<Case> cases = {
        {c_ply::POUT, reversed(square(0, 0, 1)),
         "! Warning: polygon type is POUT but has negative area. Reverse the vertex ordering.\n", 2.0f},
        {c_ply::PIN, square(0, 0, 1),
         "! Warning: polygon type is PIN but has positive area. Reverse the vertex ordering.\n", -2.0f},
        {c_ply::POUT, square(0, 0, 1), "", 2.0f},
        {c_ply::PIN, reversed(square(0, 0, 1)), "", -2.0f},
    };
    for (const Case& c : cases) {
        OwnedPolygon P;
        testing::internal::CaptureStderr();
        P.add(c.type, c.pts);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        c_ply& r = P.front();
        EXPECT_FLOAT_EQ(r.getArea(), c.area);
        // the cached area agrees with a fresh computation
        r.resetCache();
        EXPECT_FLOAT_EQ(r.getArea(), c.area);
        // links are consistent after the repair
        ply_vertex* v = r.head;
        do {
            // A reversal has to swap both links of each vertex. If just one direction were turned,
            // walking forward could still look right while pre pointed to the wrong neighbour.
            EXPECT_EQ(v->next->pre, v);
            v = v->next;
        } while (v != r.head);
    }
}

TEST(PolygonRing, CollinearVertexIsReflex) {
    OwnedPolygon P;
    // (1,0) lies in the middle of the bottom edge, where the boundary goes straight on. The flag
    // therefore means "not a strict left turn" and includes an angle of exactly 180 degrees.
    P.add(c_ply::POUT, {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}});
    std::vector<bool> reflex;
    for (ply_vertex* v : P.front().vertices) reflex.push_back(v->reflex);
    EXPECT_EQ(reflex, std::vector<bool>({false, true, false, false, false}));
}

TEST(PolygonRing, NotchIsReflex) {
    OwnedPolygon P;
    // At (1,1) the boundary arrives along (-1,-1) and leaves along (-1,1); the cross product is -1
    // - 1 = -2, a right turn in a counter-clockwise ring. At (2,2) it is +2, a left turn, so that
    // vertex is convex.
    P.add(c_ply::POUT, {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}});
    EXPECT_TRUE(P.front().vertices[3]->reflex);
    EXPECT_FALSE(P.front().vertices[2]->reflex);
}

TEST(PolygonRing, ReverseAndReverseType) {
    OwnedPolygon P;
    P.add(c_ply::PIN, reversed(square(0, 0, 1)));  // (0,1) first, clockwise
    c_ply& r = P.front();
    // Reading the area first fills the cache, so the check right after reverseType sees the cached
    // value with its sign flipped. The one after resetCache recomputes it from the reversed links,
    // and both must agree.
    float a = r.getArea();
    ply_vertex* h = r.head;
    r.reverseType();
    EXPECT_EQ(r.type, c_ply::POUT);
    // Reversal empties the index tables because their order no longer matches the links. Code that
    // indexes vertices must call build_all first.
    EXPECT_TRUE(r.vertices.empty());
    EXPECT_TRUE(r.triangles.empty());
    EXPECT_EQ(r.head, h);
    EXPECT_FLOAT_EQ(r.getArea(), -a);
    r.resetCache();
    EXPECT_FLOAT_EQ(r.getArea(), -a);
    r.build_all();
    ASSERT_EQ(r.vertices.size(), 4u);
    // numbered from head along the new direction (counter-clockwise now)
    EXPECT_EQ(r.vertices[0]->pos, Point2d(0, 1));
    EXPECT_EQ(r.vertices[1]->pos, Point2d(0, 0));
    EXPECT_EQ(r.vertices[2]->pos, Point2d(1, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.vertices[i]->vid, i);
    // The flags must be worked out again for the new direction; the corners of a convex outer ring
    // are all left turns.
    for (ply_vertex* v : r.vertices) EXPECT_FALSE(v->reflex);
    r.reverseType();
    EXPECT_EQ(r.type, c_ply::PIN);
}

TEST(PolygonRing, ReverseKeepsUncomputedAreaUncomputed) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 1));
    c_ply& r = P.front();
    // With the cache cleared, reverse has no measured area to negate. The later getArea must
    // therefore compute from the reversed links and give -2, not return a leftover marker as if it
    // were an area.
    r.resetCache();
    r.reverse();
    EXPECT_FLOAT_EQ(r.getArea(), -2.0f);
}

TEST(PolygonRing, FlagIdsIncrease) {
    // Every run starts both sequences afresh; each source counts on its own.
    c_flag_source flags, other;
    int a = flags.getFlagID();
    int b = flags.getFlagID();
    int c = flags.getFlagID();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(flags.getTMPFLAG(), 9999999);
    EXPECT_EQ(flags.getTMPFLAG(), 10000000);
    EXPECT_EQ(other.getFlagID(), 1);
    EXPECT_EQ(other.getTMPFLAG(), 9999999);
}

// An open chain differs from a ring at its ends: the outer links are null, both end vertices count
// as reflex, and the tail has no leaving edge, so its normal is zero. The edge (0,0) to (0,3)
// points up and its normal is (1,0), to the right of the direction of travel, the same side as for
// rings.
TEST(PolygonRing, OpenChain) {
    c_plyline line;
    line.beginPoly();
    line.addVertex(0, 0);
    line.addVertex(0, 3);
    line.endPoly();
    EXPECT_EQ(line.head->next, line.tail);
    EXPECT_EQ(line.head->pre, nullptr);
    EXPECT_EQ(line.tail->next, nullptr);
    EXPECT_TRUE(line.head->reflex);
    EXPECT_TRUE(line.tail->reflex);
    EXPECT_DOUBLE_EQ(line.head->normal[0], 1);
    EXPECT_DOUBLE_EQ(line.head->normal[1], 0);
    EXPECT_EQ(line.tail->normal[0], 0);
    EXPECT_EQ(line.tail->normal[1], 0);
    EXPECT_EQ(line.tail->vid, 1);
    line.destroy();
    EXPECT_EQ(line.head, nullptr);
    EXPECT_TRUE(line.vertices.empty());
}

TEST(PolygonRing, NormalOfNearlyVerticalEdgeIsUnit) {
    OwnedPolygon P;
    // The first edge is (1e-300, 5). Squaring 1e-300 underflows to zero in a double, but the
    // length is still 5, so the normal must come out as (1, 0) without a division by zero or a
    // NaN.
    P.add(c_ply::POUT, {{0, 0}, {1e-300, 5}, {-1, 5}});
    Vector2d n = P.front().head->normal;
    EXPECT_NEAR(n[0], 1, 1e-12);
    EXPECT_NEAR(n[1], 0, 1e-12);
}

TEST(PolygonRing, DihedralNeighbours) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 1)).add(c_ply::POUT, square(5, 0, 1));
    c_ply& a = P.front();
    c_ply& b = P.back();
    // Pairs the two squares index by index in both directions. From a's vertex 1, crossing to b's
    // vertex 1, stepping back to b's vertex 0 and crossing again ends at a's vertex 0, which is
    // the neighbour expected below. Index 0 wraps round to 3.
    for (int i = 0; i < 4; ++i) {
        a.vertices[i]->extra.other_v = b.vertices[i];
        b.vertices[i]->extra.other_v = a.vertices[i];
    }
    EXPECT_EQ(a.vertices[1]->extra.getDihedralPre(), a.vertices[0]);
    EXPECT_EQ(a.vertices[1]->extra.getDihedralNext(), a.vertices[2]);
    EXPECT_EQ(a.vertices[0]->extra.getDihedralPre(), a.vertices[3]);
}

// A vertex with no partner has no dihedral neighbours, so other_v must be set before either call.
// The patterns pin the assertion's text and stated location as well as the fact that it fires.
TEST(PolygonRingAssertion, DihedralWithoutPairAsserts) {
    ply_vertex v(Point2d(0, 0));
    EXPECT_ASSERTION(v.extra.getDihedralPre(), "other_v.*src/polygon, line 48");
    EXPECT_ASSERTION(v.extra.getDihedralNext(), "other_v.*src/polygon, line 57");
}

TEST(PolygonRing, AnnotationDefaultsAndIsPM) {
    ply_vertex v(Point2d(1, 2));
    EXPECT_EQ(v.vid, -1);
    EXPECT_FALSE(v.reflex);
    EXPECT_FALSE(v.extra.isPM());
    // isPM needs both a nonzero concavity and a linked ring. The steps set one, then both, then
    // clear the concavity again, so a test of either field alone would fail here.
    v.extra.concavity = 0.5f;
    EXPECT_FALSE(v.extra.isPM());
    c_ply ring;
    v.extra.linked_ply = &ring;
    EXPECT_TRUE(v.extra.isPM());
    v.extra.concavity = 0;
    EXPECT_FALSE(v.extra.isPM());
}

TEST(PolygonRing, SetAdoptsChainAndAddVertexLinksExisting) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 2));
    c_ply& r = P.front();
    // Fills the area cache on purpose, so that the checks after set can tell a cleared cache from
    // one that was never filled.
    r.getArea();
    ply_vertex* third = r.vertices[2];
    // set takes over a chain that is already linked, starting at the given vertex; the tail
    // becomes that vertex's predecessor. The vertices are the ring's own, so nothing is created or
    // lost, just the starting point moves.
    r.set(c_ply::POUT, third);
    EXPECT_EQ(r.head, third);
    EXPECT_EQ(r.tail, third->pre);
    EXPECT_TRUE(r.vertices.empty());
    // Area and radius use different marks for "not computed". A negative radius cannot occur, so
    // any negative value serves, but a hole's area is negative and needs the dedicated marker.
    EXPECT_EQ(r.area, PLY_AREA_UNSET);
    EXPECT_LT(r.radius, 0);
    EXPECT_EQ(r.getSize(), 4);
    EXPECT_FLOAT_EQ(r.getArea(), 8.0f);

    // rebuild a triangle ring from three existing vertices
    c_ply t(c_ply::POUT);
    // Vertices passed as pointers are linked in place, not copied: the checks below follow a, b
    // and c themselves. endPoly closes the circle from c back to a and numbers the vertices.
    t.beginPoly();
    ply_vertex* a = new ply_vertex(Point2d(0, 0));
    ply_vertex* b = new ply_vertex(Point2d(1, 0));
    ply_vertex* c = new ply_vertex(Point2d(0, 1));
    t.addVertex(a);
    t.addVertex(b);
    t.addVertex(c);
    t.endPoly();
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->pre, c);
    EXPECT_EQ(c->vid, 2);
    EXPECT_EQ(t.getSize(), 3);
    EXPECT_FLOAT_EQ(t.getArea(), 1.0f);
    t.destroy();
    EXPECT_EQ(t.head, nullptr);
    EXPECT_EQ(t.getSize(), 0);
}

TEST(PolygonList, BoundingBox) {
    OwnedPolygon P;
    // The hole spans x 0 to 1 and y 3 to 4, inside the outer ring, so it must not change the box.
    P.add(c_ply::POUT, {{-1, 2}, {3, 2}, {3, 7}, {-1, 7}}).add(c_ply::PIN, reversed(square(0, 3, 1)));
    P.buildBoxAndCenter();
    const double* b = P.getBBox();
    // The box is stored as min x, max x, min y, max y, not as two corner points. Its middle is
    // ((-1 + 3) / 2, (2 + 7) / 2) = (1, 4.5).
    EXPECT_EQ(b[0], -1);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[3], 7);
    EXPECT_EQ(P.center, Point2d(1, 4.5));
    EXPECT_TRUE(P.is_buildboxandcenter_called);

    c_plylist empty;
    // With no rings there are no extremes to average. The center falls back to the origin, and the
    // call still counts as done.
    empty.buildBoxAndCenter();
    EXPECT_EQ(empty.center, Point2d(0, 0));
    EXPECT_TRUE(empty.is_buildboxandcenter_called);
}

// getBBox computes nothing itself; buildBoxAndCenter must have run on the list before.
TEST(PolygonListAssertion, BBoxBeforeBuildAsserts) {
    c_plylist list;
    EXPECT_ASSERTION(list.getBBox(), "is_buildboxandcenter_called.*src/polygon, line 320");
}

TEST(PolygonList, NegateReflectsThroughOrigin) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(1, 2, 1));
    float area = P.front().getArea();
    P.negate();
    c_ply& r = P.front();
    EXPECT_EQ(r.head->pos, Point2d(-1, -2));
    EXPECT_EQ(r.head->normal[0], 0);
    // The normals are negated with the positions: the bottom edge, facing -y before, becomes the
    // top edge and faces +y.
    EXPECT_EQ(r.head->normal[1], 1);
    r.resetCache();
    EXPECT_FLOAT_EQ(r.getArea(), area);  // a point reflection keeps the orientation
}

TEST(PolygonNormalize, SquareAtThreeThree) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(2, 2, 2));
    // Apart from checking sqrt(2), this call fills the radius cache, so the checks after normalize
    // show that the old value was discarded.
    EXPECT_FLOAT_EQ(P.front().getRadius(), 1.4142135f);
    P.normalize();
    c_ply& r = P.front();
    EXPECT_EQ(r.area, PLY_AREA_UNSET);
    EXPECT_LT(r.radius, 0);
    // The scale is the float reciprocal of the float radius, widened.
    const double s = (double)0.70710677f;
    EXPECT_DOUBLE_EQ(r.vertices[0]->pos[0], 2 * s);
    EXPECT_NEAR(r.vertices[0]->pos[0], 1.4142135, 1e-7);
    // The far corner coordinate 4 becomes 4 * 0.70710677, about 2.8284271.
    EXPECT_NEAR(r.vertices[2]->pos[1], 2.8284271, 1e-7);
    EXPECT_NEAR(r.getRadius(), 1.0f, 1e-6);
    EXPECT_DOUBLE_EQ(r.getCenter()[0], 3 * s);  // scaled, not moved to the origin
}

// A shape far from the origin is scaled by the same float factor as any
// other: every vertex is the product of its input position and that factor.
TEST(PolygonNormalize, FarFromOriginScalesByTheFloatFactor) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(-79.43, 69.79, 0.3));
    // The factor must be read before normalize, because scaling brings the radius to about 1 and
    // the same call would then give another factor.
    const double s = P.unitScale();
    EXPECT_EQ(s, (double)(1.0f / P.front().getRadius()));
    P.normalize();
    // Exact equality is intended: shifting to the center and back, or scaling by a factor computed
    // in double, would change the last digits.
    EXPECT_EQ(P.front().vertices[0]->pos[0], -79.43 * s);
    EXPECT_EQ(P.front().vertices[0]->pos[1], 69.79 * s);
}

TEST(PolygonCopy, DeepCopySharesNothing) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 4)).add(c_ply::PIN, reversed(square(1, 1, 1)));
    // Gives the source values that the copy should not take over (the tiny flag and a concavity)
    // as well as ones it should (cached area and triangles). Left at their defaults, the first two
    // could not show the difference.
    P.back().is_tiny = true;
    P.front().vertices[0]->extra.concavity = 3;
    P.front().getArea();
    P.front().triangulate(P.front().triangles);

    OwnedPolygon Q;
    Q.copy(P);
    ASSERT_EQ(Q.size(), 2u);
    EXPECT_FALSE(Q.back().is_tiny);
    EXPECT_EQ(Q.back().type, c_ply::PIN);
    EXPECT_EQ(Q.front().area, P.front().area);
    EXPECT_EQ(Q.front().triangles.size(), P.front().triangles.size());
    // Copying also builds the polygon-wide table: the outer ring's vertices are numbered 0 to 3
    // and the hole's go on from 4 to 7.
    ASSERT_EQ(Q.all_vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Q.all_vertices[i]->vid, i);
    auto pit = P.begin();
    for (c_ply& q : Q) {
        EXPECT_EQ(ringPositions(q), ringPositions(*pit));
        ply_vertex* v = q.head;
        ply_vertex* w = pit->head;
        do {
            // Both rings are walked in step, so each pair holds the same corner. The addresses
            // must differ, while geometry, normals and reflex flags agree and the extra
            // annotations are back at their defaults.
            EXPECT_NE(v, w);
            EXPECT_EQ(v->normal[0], w->normal[0]);
            EXPECT_EQ(v->normal[1], w->normal[1]);
            EXPECT_EQ(v->reflex, w->reflex);
            EXPECT_EQ(v->extra.concavity, 0);
            EXPECT_EQ(v->extra.parentPly, nullptr);
            EXPECT_EQ(v->next->pre, v);
            v = v->next;
            w = w->next;
        } while (v != q.head);
        ++pit;
    }
    // changing the copy leaves the original alone
    Q.front().head->pos = Point2d(100, 100);
    EXPECT_EQ(P.front().head->pos, Point2d(0, 0));
}

TEST(PolygonBuildAll, NumbersRingAfterRingAndAppends) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 4)).add(c_ply::PIN, {{1, 1}, {1, 2}, {2, 1}});
    P.build_all();
    ASSERT_EQ(P.all_vertices.size(), 7u);
    std::vector<int> first;
    for (ply_vertex* v : P.all_vertices) first.push_back(v->vid);
    EXPECT_EQ(first, std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
    // build_all appends to all_vertices without clearing it. A second call leaves each vertex in
    // the table twice, 7 entries apart, with its number unchanged, while getSize still counts 7.
    // Callers that index the table should build it once.
    P.build_all();
    ASSERT_EQ(P.all_vertices.size(), 14u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(P.all_vertices[i], P.all_vertices[i + 7]);
        EXPECT_EQ(P.all_vertices[i]->vid, i);
    }
    EXPECT_EQ(P.getSize(), 7);
}

TEST(PolygonSplit, OnePolygonPerOuterRing) {
    OwnedPolygon P;
    // Each outer ring opens a new part, and the holes after it in the list belong to that part.
    // This gives parts of 2 and 3 rings, with 4 + 4 = 8 and 4 + 4 + 3 = 11 vertices.
    P.add(c_ply::POUT, square(0, 0, 10))
        .add(c_ply::PIN, reversed(square(1, 1, 1)))
        .add(c_ply::POUT, square(20, 0, 10))
        .add(c_ply::PIN, reversed(square(21, 1, 1)))
        .add(c_ply::PIN, {{25, 5}, {25, 6}, {26, 5}});
    P.back().is_tiny = true;
    testing::internal::CaptureStderr();
    std::list<c_polygon> parts = P.split();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(parts.size(), 2u);
    c_polygon& A = parts.front();
    c_polygon& B = parts.back();
    ASSERT_EQ(A.size(), 2u);
    ASSERT_EQ(B.size(), 3u);
    // The parts point at P's own vertices, so moving a vertex through a part also moves it in P,
    // and vid now means the position within the part.
    EXPECT_EQ(A.front().head, P.front().head);  // shares vertices
    // Unlike copy, split carries the tiny flag over.
    EXPECT_TRUE(B.back().is_tiny);
    EXPECT_EQ(A.all_vertices.size(), 8u);
    ASSERT_EQ(B.all_vertices.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(B.all_vertices[i]->vid, i);  // numbered per piece
}

TEST(PolygonSplit, LeadingHoleIsReportedOnceAndDropped) {
    OwnedPolygon P;
    // The hole lies inside the outer ring that follows it, yet it is dropped: holes are assigned
    // by list order, not by geometry.
    P.add(c_ply::PIN, reversed(square(1, 1, 1))).add(c_ply::POUT, square(0, 0, 10));
    testing::internal::CaptureStderr();
    std::list<c_polygon> parts = P.split();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "! Error: Invalid polygon type: Holes are defined without external boundary.\n");
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts.front().size(), 1u);
    EXPECT_EQ(parts.front().front().type, c_ply::POUT);
}

// Given a run's log, the message goes there and not to the stream: the
// split itself and the point location of a polygon whose outer ring is
// missing (as a simplified polygon can be), which triangulates by parts.
TEST(PolygonSplit, LeadingHoleIsReportedToTheRunsLog) {
    const char* text = "Invalid polygon type: Holes are defined without external boundary.";
    for (bool locate : {false, true}) {
        OwnedPolygon P;
        P.add(c_ply::PIN, reversed(square(1, 1, 1))).add(c_ply::POUT, square(0, 0, 10));
        c_run_log log;
        // With echo off the message is kept in the log alone, stored as bare text without the "!
        // Error: " prefix and the newline of the stream form.
        log.echo = false;
        testing::internal::CaptureStderr();
        if (locate) {
            EXPECT_TRUE(P.enclosed(Point2d(5, 5), &log));
            // The second query reuses the triangles of the first. Triangulating again would split
            // the polygon again and add a second warning, which the size check below would catch.
            EXPECT_FALSE(P.enclosed(Point2d(11, 5), &log));  // triangulated once
        } else {
            EXPECT_EQ(P.split(&log).size(), 1u);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (locate ? "enclosed" : "split");
        ASSERT_EQ(log.warnings.size(), 1u) << (locate ? "enclosed" : "split");
        EXPECT_EQ(log.warnings[0], text);
    }
}

// --- triangulation and point location ---

TEST(PolygonEnclosed, UnitSquareRing) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 1));
    c_ply& r = P.front();
    struct Case {
        Point2d q;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{0.5, 0.5}, true},    {{1, 0.5}, true},          {{0, 0}, true}, {{1, 1}, true}, {{1.5, 0.5}, false},
        {{-1e-9, 0.5}, false}, {{0.5, 1.0000001}, false},
    };
    // The region is closed: edges and corners count as inside. There is no slack at this scale, as
    // a point 1e-9 left of the edge is already outside.
    for (const Case& c : cases) EXPECT_EQ(r.enclosed(c.q), c.inside) << c.q;
    EXPECT_EQ(r.triangles.size(), 2u);
    std::vector<triangle> out;
    r.triangulate(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].v[0], r.triangles[0].v[0]);
}

TEST(PolygonEnclosed, CacheIsKeptUntilRetriangulate) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 1));
    c_ply& r = P.front();
    EXPECT_TRUE(r.enclosed(Point2d(0.5, 0.5)));
    ASSERT_EQ(r.triangles.size(), 2u);
    // Drop one cached triangle: a later query must use the cache as it is.
    triangle kept = r.triangles[0];
    r.triangles.resize(1);
    // One probe sits near the middle of each side. Whichever diagonal splits the square, a
    // triangle contains two of the sides and so exactly two of the probes.
    const std::vector<Point2d> probes = {{0.1, 0.5}, {0.9, 0.5}, {0.5, 0.1}, {0.5, 0.9}};
    int inside = 0;
    for (const Point2d& q : probes) inside += r.enclosed(q) ? 1 : 0;
    EXPECT_EQ(inside, 2);  // only the half covered by the kept triangle
    EXPECT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(r.triangles[0].v[0], kept.v[0]);
    // This just empties the cache; the next query triangulates again. Code that moves vertices
    // after a query needs it, or answers come from the old triangles.
    r.re_triangulate();
    EXPECT_TRUE(r.triangles.empty());
    for (const Point2d& q : probes) EXPECT_TRUE(r.enclosed(q));
    EXPECT_EQ(r.triangles.size(), 2u);
}

TEST(PolygonEnclosed, NonConvexAndClockwiseRings) {
    OwnedPolygon P;
    // U shape
    P.add(c_ply::POUT, {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    // the same shape stored as a hole (reversed to clockwise, with a warning)
    testing::internal::CaptureStderr();
    P.add(c_ply::PIN, {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    testing::internal::GetCapturedStderr();
    for (c_ply& r : P) {
        EXPECT_TRUE(r.enclosed(Point2d(0.5, 2.5)));
        EXPECT_TRUE(r.enclosed(Point2d(2.5, 2.5)));
        // (1.5, 1) lies on the floor of the notch and counts as inside because it is on the
        // boundary.
        EXPECT_TRUE(r.enclosed(Point2d(1.5, 1)));
        EXPECT_FALSE(r.enclosed(Point2d(1.5, 2)));  // in the notch
        // A simple ring of n vertices splits into n - 2 triangles, here 8 - 2 = 6. A ring queried
        // alone answers for the area it bounds, even when its type is a hole.
        EXPECT_EQ(r.triangles.size(), 6u);
    }
}

TEST(PolygonEnclosed, TooFewVerticesEncloseNothing) {
    c_ply r(c_ply::POUT);
    r.beginPoly();
    r.addVertex(0, 0);
    r.addVertex(1, 0);
    r.endPoly();
    std::vector<triangle> out;
    r.triangulate(out);
    EXPECT_TRUE(out.empty());
    // The point lies on the segment between the two vertices, but without a triangle there is
    // nothing to contain it.
    EXPECT_FALSE(r.enclosed(Point2d(0.5, 0)));
    r.destroy();

    OwnedPolygon empty;
    EXPECT_FALSE(empty.enclosed(Point2d(0, 0)));
}

TEST(PolygonEnclosed, SquareWithHole) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 4)).add(c_ply::PIN, reversed(square(1, 1, 2)));
    struct Case {
        Point2d q;
        bool inside;
        const char* what;
    };
    // The hole removes its interior only. Its edges and corners still belong to the polygon, just
    // like the outer edges.
    const std::vector<Case> cases = {
        {{2, 2}, false, "center of the hole"},         {{1.5, 2.5}, false, "inside the hole"},
        {{0.5, 2}, true, "between hole and boundary"}, {{3.5, 3.5}, true, "corner region"},
        {{1, 2}, true, "on the hole's edge"},          {{3, 3}, true, "hole corner"},
        {{4, 2}, true, "on the outer edge"},           {{4.5, 2}, false, "outside"},
    };
    for (const Case& c : cases) EXPECT_EQ(P.enclosed(c.q), c.inside) << c.what;
    // With v vertices and h holes a triangulation has v + 2h - 2 triangles: 8 + 2 - 2 = 8.
    EXPECT_EQ(P.triangles.size(), 8u);
    // The table still has 8 entries after eight queries, so it was built once; rebuilding it per
    // query would have appended duplicates.
    ASSERT_EQ(P.all_vertices.size(), 8u);
}

TEST(PolygonEnclosed, TwoOuterRingsAreTriangulatedAsParts) {
    OwnedPolygon P;
    P.add(c_ply::POUT, square(0, 0, 1)).add(c_ply::POUT, {{5, 0}, {7, 0}, {7, 1}, {6, 2}, {5, 1}});
    std::vector<triangle> out;
    P.triangulate(out);
    // A square gives 2 triangles and a pentagon 3. Each part is triangulated with its own
    // numbering, so the second part's indices must be shifted by 4 to fit the whole polygon's
    // table: 0 to 3 for the square, 4 to 8 for the pentagon.
    ASSERT_EQ(out.size(), 2u + 3u);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LT(out[i].v[k], 4);
    for (int i = 2; i < 5; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(out[i].v[k], 4);
            EXPECT_LT(out[i].v[k], 9);
        }
    EXPECT_TRUE(P.enclosed(Point2d(0.5, 0.5)));
    EXPECT_TRUE(P.enclosed(Point2d(6, 1.5)));
    EXPECT_FALSE(P.enclosed(Point2d(3, 0.5)));
    // Inside the pentagon's bounding box but outside its slanted edge from (6,2) to (5,1), which
    // is at height 1.2 where x is 5.2.
    EXPECT_FALSE(P.enclosed(Point2d(5.2, 1.9)));
}

TEST(PolygonEnclosed, LeadingHoleDoesNotShiftTheOuterTriangles) {
    // [hole, outer]: the hole is dropped, and the outer ring's triangles
    // must still index the outer ring's vertices in this polygon's table
    OwnedPolygon P;
    P.add(c_ply::PIN, reversed(square(10, 10, 1))).add(c_ply::POUT, square(0, 0, 4));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(P.enclosed(Point2d(2, 2)));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(P.enclosed(Point2d(10.5, 10.5)));
    ASSERT_EQ(P.triangles.size(), 2u);
    // The dropped hole still occupies entries 0 to 3 of the table, so the square's vertices are 4
    // to 7. Indices counted from the first part alone would point at the hole's corners.
    for (const triangle& t : P.triangles)
        for (int k = 0; k < 3; ++k) EXPECT_GE(t.v[k], 4);
}
