// Tests of the decomposer: pockets and pocket minima, feature points and the
// simplified polygon, the candidate filter, the cut choice and the repair of
// chosen cuts, and determinism over the shape corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/bpc.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_cut.h"
#include "src/quor_use.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

using testsupport::OwnedPolygon;

typedef std::vector<std::pair<double, double>> Ring;

// Builds a polygon: first ring outer boundary (counter-clockwise), the
// others holes (clockwise).
void makePolygon(c_polygon& P, const std::vector<Ring>& rings) {
    bool first = true;
    for (const Ring& r : rings) {
        c_ply ply(first ? c_ply::POUT : c_ply::PIN);
        ply.beginPoly();
        for (auto& p : r) ply.addVertex(p.first, p.second, false);
        ply.endPoly(false);
        P.push_back(ply);
        first = false;
    }
    P.build_all();
}

std::vector<ply_vertex*> ringVertices(c_ply& ring) {
    std::vector<ply_vertex*> out;
    ply_vertex* v = ring.getHead();
    do {
        out.push_back(v);
        v = v->getNext();
    } while (v != ring.getHead());
    return out;
}

std::string key(const ply_vertex* v) {
    char buf[64];
    snprintf(buf, sizeof buf, "(%.6g,%.6g)", v->getPos()[0], v->getPos()[1]);
    return buf;
}

// The cuts as text, independent of vertex objects and end order.
std::vector<std::string> cutKeys(const std::vector<c_diagonal>& cuts) {
    std::vector<std::string> out;
    for (const c_diagonal& d : cuts) {
        std::string a = key(d.getV1()), b = key(d.getV2());
        out.push_back(a < b ? a + "-" + b : b + "-" + a);
    }
    return out;
}

bool samePos(const ply_vertex* v, double x, double y) {
    return std::fabs(v->getPos()[0] - x) < 1e-9 && std::fabs(v->getPos()[1] - y) < 1e-9;
}

// True when the cuts of `cuts` that end at v resolve v: one alone, or two
// together (taken in the order that partitions v's angle).
bool notchResolved(ply_vertex* v, const std::vector<c_diagonal>& cuts, double tau) {
    std::vector<c_diagonal> at;
    for (const c_diagonal& d : cuts)
        if (d.getV1() == v || d.getV2() == v) at.push_back(d);
    for (const c_diagonal& d : at)
        if (d.is_resolving(v, tau, PI_F)) return true;
    for (size_t i = 0; i < at.size(); ++i)
        for (size_t j = 0; j < at.size(); ++j)
            if (i != j && at[i].is_resolving(at[j], v, tau, PI_F)) return true;
    return false;
}

const Ring kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Ring kHexagon = {{1, 0}, {0.5, 0.866}, {-0.5, 0.866}, {-1, 0}, {-0.5, -0.866}, {0.5, -0.866}};
const Ring kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
const Ring kU = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
const Ring kComb = {{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3},
                    {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
// Pocket between (8,8) and (0,8) whose floor descends in steps.
const Ring kStair = {{0, 0}, {8, 0}, {8, 8}, {6, 6}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {0, 8}};

// The U with its arms' tops tilted, so that both arm tops are hull
// vertices and the pocket region is convex.
const Ring kSlantedU = {{0, 0}, {3, 0}, {3, 3}, {2, 3.2}, {2, 1}, {1, 1}, {1, 3.2}, {0, 3}};

// A comb of four teeth whose tops lie on a concave-down arc: every gap is a
// pocket of its own.
Ring arcComb() {
    auto f = [](double x) { return 4 - 0.05 * (x - 3.5) * (x - 3.5); };
    Ring r = {{0, 0}, {7, 0}};
    for (int t = 3; t >= 0; --t) {
        double x1 = 2 * t + 1, x0 = 2 * t;
        r.push_back({x1, f(x1)});
        r.push_back({x0, f(x0)});
        if (t > 0) {
            r.push_back({x0, 1});
            r.push_back({x0 - 1, 1});
        }
    }
    return r;
}

Ring star(int points, double rOut, double rIn) {
    Ring r;
    for (int i = 0; i < 2 * points; ++i) {
        double a = M_PI * i / points;
        double rad = (i % 2 == 0) ? rOut : rIn;
        r.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    return r;
}

struct ShapeCase {
    const char* name;
    std::vector<Ring> rings;
    size_t notches;  // expected pocket minima of the outer boundary
    bool hasCuts;
};

class QuorBuildShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(QuorBuildShapes, ChoosesCutsThatResolveEveryNotch) {
    const ShapeCase& c = GetParam();
    const double tau = 0.05;
    OwnedPolygon P;
    makePolygon(P, c.rings);
    c_quor q;
    q.build(P, tau, true);

    EXPECT_EQ(c.notches, q.pms.size());
    EXPECT_EQ(c.hasCuts, !q.cuts.empty());
    if (!c.hasCuts) {
        EXPECT_TRUE(q.bpcs.empty());
        EXPECT_TRUE(q.all_diagonals.empty());
    }
    for (ply_vertex* v : q.pms) {
        EXPECT_TRUE(v->getExtra().isPM()) << key(v);
        EXPECT_GE(v->getExtra().concavity, tau) << key(v);
        EXPECT_TRUE(notchResolved(v, q.cuts, tau)) << c.name << " notch " << key(v);
    }
    for (const c_diagonal& d : q.cuts) {
        // Every chosen cut runs between two vertices of the polygon, inside it.
        EXPECT_NE(d.getV1(), d.getV2());
        EXPECT_NE(d.getV1()->getNext(), d.getV2());
        EXPECT_NE(d.getV2()->getNext(), d.getV1());
        Point2d m((d.getV1()->getPos()[0] + d.getV2()->getPos()[0]) / 2,
                  (d.getV1()->getPos()[1] + d.getV2()->getPos()[1]) / 2);
        EXPECT_TRUE(P.enclosed(m)) << c.name;
    }

    // A second build on an identical polygon chooses the same cuts.
    OwnedPolygon P2;
    makePolygon(P2, c.rings);
    c_quor q2;
    q2.build(P2, tau, true);
    EXPECT_EQ(cutKeys(q.cuts), cutKeys(q2.cuts));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, QuorBuildShapes,
    // Where the tops of a U or a comb lie on one hull edge, the notches next
    // to the collinear tops are ends of kid pockets and are left to the
    // next decomposition of the pieces: a U then has one notch, a comb three.
    ::testing::Values(ShapeCase{"square", {kSquare}, 0, false}, ShapeCase{"hexagon", {kHexagon}, 0, false},
                      ShapeCase{"L", {kL}, 1, true}, ShapeCase{"U", {kU}, 1, true},
                      ShapeCase{"slantedU", {kSlantedU}, 2, true}, ShapeCase{"comb", {kComb}, 3, true},
                      ShapeCase{"arcComb", {arcComb()}, 6, true}, ShapeCase{"star5", {star(5, 1, 0.4)}, 5, true},
                      ShapeCase{"star12", {star(12, 1, 0.7)}, 12, true}, ShapeCase{"stair", {kStair}, 2, true}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST(QuorPockets, LShapeHasOnePocketWithItsCornerAsMinimum) {
    OwnedPolygon P;
    makePolygon(P, {kL});
    c_quor q;
    q.build(P, 0.05, true);
    auto v = ringVertices(P.front());

    ASSERT_EQ(1u, q.bpcs.size());
    c_BPC* node = q.bpcs.front();
    EXPECT_EQ(v[2], node->bridge_start);  // (2,1)
    EXPECT_EQ(v[4], node->bridge_end);    // (1,2)
    EXPECT_TRUE(node->kids.empty());      // a V-shaped pocket region needs no cut
    ASSERT_EQ(1u, q.pms.size());
    EXPECT_EQ(v[3], q.pms.front());
    EXPECT_FLOAT_EQ((float)std::sqrt(0.5), v[3]->getExtra().concavity);
    EXPECT_EQ(node, v[3]->getExtra().bpc);

    // The one notch has candidates, and the chosen cuts are one of its cut sets.
    ASSERT_FALSE(v[3]->getExtra().cutsets.empty());
    bool isOneSet = false;
    for (const c_cutset& cs : v[3]->getExtra().cutsets) {
        std::vector<c_diagonal> expected = cs.m_cuts;
        if (expected.size() != q.cuts.size()) continue;
        bool all = true;
        for (const c_diagonal& d : expected) all = all && std::find(q.cuts.begin(), q.cuts.end(), d) != q.cuts.end();
        isOneSet = isOneSet || all;
    }
    EXPECT_TRUE(isOneSet);

    // Feature points: bridge ends and the notch among them, each once, and a
    // simplified polygon of feature points linked both ways to the input.
    std::set<ply_vertex*> feats(q.total_features.begin(), q.total_features.end());
    EXPECT_EQ(feats.size(), q.total_features.size());
    EXPECT_TRUE(feats.count(v[2]) && feats.count(v[3]) && feats.count(v[4]));
    ASSERT_EQ(1u, q.simplified_polygon.size());
    ASSERT_EQ(1u, q.reduced_polygon.size());
    EXPECT_EQ(P.front().getHead(), q.reduced_polygon.front().getHead());
    EXPECT_EQ(q.total_features.size(), q.simplified_polygon.all_vertices.size());
    for (ply_vertex* s : q.simplified_polygon.all_vertices) {
        ply_vertex* in = s->getExtra().other_v;
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(s, in->getExtra().other_v);
        EXPECT_TRUE(feats.count(in));
        EXPECT_EQ(s->getPos(), in->getPos());
    }
}

TEST(QuorPockets, StaircasePocketGetsNestedKidsInsideItsChain) {
    OwnedPolygon P;
    makePolygon(P, {kStair});
    c_quor q;
    q.build(P, 0.05, true);
    ASSERT_EQ(1u, q.bpcs.size());
    c_BPC* node = q.bpcs.front();
    EXPECT_TRUE(samePos(node->bridge_start, 8, 8));
    EXPECT_TRUE(samePos(node->bridge_end, 0, 8));
    ASSERT_FALSE(node->kids.empty());
    EXPECT_EQ(2 * node->kids.size(), node->kid_endpoints.size());

    // Chain positions of the pocket, to check that every kid (at every
    // depth) lies within its parent's chain.
    std::map<const ply_vertex*, int> index;
    int i = 0;
    for (ply_vertex* v = node->bridge_start;; v = v->getNext()) {
        index[v] = ++i;
        if (v == node->bridge_end) break;
    }
    std::vector<c_BPC*> todo(node->kids.begin(), node->kids.end());
    while (!todo.empty()) {
        c_BPC* k = todo.back();
        todo.pop_back();
        ASSERT_TRUE(index.count(k->bridge_start) && index.count(k->bridge_end));
        EXPECT_LT(index[k->bridge_start] + 1, index[k->bridge_end]);  // not neighbours
        EXPECT_LE(index[k->parent->bridge_start], index[k->bridge_start]);
        EXPECT_GE(index[k->parent->bridge_end], index[k->bridge_end]);
        todo.insert(todo.end(), k->kids.begin(), k->kids.end());
    }
}

// Pocket-link and ring-link tests of the candidate filter, on the U with a
// hand-made pocket node over its top notch.
TEST(QuorFilter, BridgeBreakingFollowsPocketAndRingLinks) {
    OwnedPolygon P;
    makePolygon(P, {kU});
    auto v = ringVertices(P.front());
    c_BPC node;
    ASSERT_TRUE(node.build(v[3], v[6]));
    ASSERT_EQ(v[3], node.bridge_start);
    c_ply ringA, ringB;

    struct Case {
        const char* name;
        int a, b;
        bool pocketA, pocketB;  // give the end the node as pocket link
        c_ply *linkA, *linkB;   // ring links
        bool expected;
    } cases[] = {
        {"no links", 0, 2, false, false, nullptr, nullptr, false},
        {"different ring links", 0, 2, false, false, &ringA, &ringB, true},
        {"same ring link", 0, 2, false, false, &ringA, &ringA, false},
        {"same pocket", 4, 5, true, true, nullptr, nullptr, false},
        {"far vertex", 4, 0, true, false, nullptr, nullptr, true},
        {"far vertex, link on b", 0, 4, false, true, nullptr, nullptr, true},
        {"own chain", 4, 5, true, false, nullptr, nullptr, false},
        {"own bridge end", 4, 6, true, false, nullptr, nullptr, false},
        {"own bridge start is not walked", 4, 3, true, false, nullptr, nullptr, true},
    };
    c_quor q;
    for (const Case& c : cases) {
        for (ply_vertex* x : v) {
            x->getExtra().bpc = nullptr;
            x->getExtra().linked_ply = nullptr;
        }
        v[c.a]->getExtra().bpc = c.pocketA ? &node : nullptr;
        v[c.b]->getExtra().bpc = c.pocketB ? &node : nullptr;
        v[c.a]->getExtra().linked_ply = c.linkA;
        v[c.b]->getExtra().linked_ply = c.linkB;
        EXPECT_EQ(c.expected, q.is_bridge_breaking(v[c.a], v[c.b])) << c.name;
    }
    // The full filter adds the midpoint test: the U's mouth (v2 to v7 runs
    // across the notch) is rejected although its links would pass.
    for (ply_vertex* x : v) x->getExtra().bpc = nullptr;
    v[2]->getExtra().bpc = &node;
    EXPECT_TRUE(q.is_bridge_breaking(v[2], v[7]));
    EXPECT_FALSE(q.isDiagonal(v[2], v[7], P, P));
    v[4]->getExtra().bpc = &node;
    EXPECT_TRUE(q.isDiagonal(v[4], v[0], P, P));
    EXPECT_FALSE(q.isDiagonal(nullptr, v[0], P, P));
}

TEST(QuorFilter, CandidatesAreStoredAtBothEndsInInputVertices) {
    OwnedPolygon P;
    makePolygon(P, {kU});
    c_quor q;
    q.build(P, 0.05, false);
    ASSERT_FALSE(q.all_diagonals.empty());
    std::set<ply_vertex*> input;
    for (ply_vertex* v : ringVertices(P.front())) input.insert(v);
    for (const c_diagonal& d : q.all_diagonals) {
        EXPECT_TRUE(input.count(d.getV1()) && input.count(d.getV2()));
        auto& l1 = d.getV1()->getExtra().diagonals;
        auto& l2 = d.getV2()->getExtra().diagonals;
        EXPECT_NE(l1.end(), std::find(l1.begin(), l1.end(), d));
        EXPECT_NE(l2.end(), std::find(l2.begin(), l2.end(), d));
        // Never between two vertices of the same pocket chain or without links.
        EXPECT_TRUE(q.is_bridge_breaking(d.getV1(), d.getV2()));
    }
}

// Repair of chosen cuts: a polygon with a V notch from the top.
TEST(QuorResolveCuts, RepairsCrossingCutsAndCleansUp) {
    const Ring notch = {{0, 0}, {4, 0}, {4, 4}, {2.5, 4}, {2, 2}, {1.5, 4}, {0, 4}};
    struct Case {
        const char* name;
        Ring ring;
        double tau;
        std::vector<std::pair<int, int>> cuts;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"crossing kept from the inside first end", notch, 0.05, {{0, 3}}, {{0, 4}}},
        {"crossing kept from the inside second end", notch, 0.05, {{3, 0}}, {{4, 0}}},
        {"touching the boundary at its end only", notch, 0.05, {{0, 4}}, {{0, 4}}},
        {"ring edge erased, also as last cut", notch, 0.05, {{0, 4}, {1, 0}}, {{0, 4}}},
        {"duplicate: the earlier is erased", notch, 0.05, {{0, 4}, {1, 4}, {4, 0}}, {{1, 4}, {4, 0}}},
        {"skinny erased unless last", kSquare, 3.0, {{0, 2}, {1, 3}}, {{1, 3}}},
        {"not skinny with a small tau", kSquare, 0.05, {{0, 2}, {1, 3}}, {{0, 2}, {1, 3}}},
    };
    for (const Case& c : cases) {
        OwnedPolygon P;
        makePolygon(P, {c.ring});
        auto v = ringVertices(P.front());
        c_quor q;
        q.tau = c.tau;
        for (auto& e : c.cuts) q.cuts.push_back(c_diagonal(v[e.first], v[e.second]));
        q.resolveIntersectedCuts(P);
        ASSERT_EQ(c.expected.size(), q.cuts.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(v[c.expected[i].first], q.cuts[i].getV1()) << c.name << " cut " << i;
            EXPECT_EQ(v[c.expected[i].second], q.cuts[i].getV2()) << c.name << " cut " << i;
        }
    }
}

TEST(QuorResolveCuts, CutCrossingAtItsOwnEndIsNotACrossing) {
    // The cut ends 1e-9 beyond an edge: the crossing lies closer than 1e-8
    // to its end and is ignored.
    OwnedPolygon P;
    makePolygon(P, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
    c_ply& ring = P.front();
    auto v = ringVertices(ring);
    c_quor q;
    q.tau = 0.05;
    ply_vertex outside(Point2d(2, -1e-9));
    q.cuts.push_back(c_diagonal(v[2], &outside));
    q.resolveIntersectedCuts(P);
    ASSERT_EQ(1u, q.cuts.size());
    EXPECT_EQ(&outside, q.cuts[0].getV2());
}

// An M: the cut between the two top corners passes the middle peak, and the
// stretches from both ends up to it run over the valleys, outside. No end
// can be kept: the cut is reported and left as it was.
TEST(QuorResolveCuts, UnrepairableCutIsReportedAndKept) {
    OwnedPolygon P;
    makePolygon(P, {{{0, 0}, {4, 0}, {4, 3}, {3, 1}, {2, 3}, {1, 1}, {0, 3}}});
    auto v = ringVertices(P.front());
    c_quor q;
    q.tau = 0.05;
    q.cuts.push_back(c_diagonal(v[6], v[2]));
    testing::internal::CaptureStderr();
    q.resolveIntersectedCuts(P);
    EXPECT_EQ("error in resolving intersected cuts...\n", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, q.cuts.size());
    EXPECT_EQ(v[6], q.cuts[0].getV1());
    EXPECT_EQ(v[2], q.cuts[0].getV2());
}

// A thin star arm with a small notch (vertex 7, reflex) on one flank, as a
// piece of a random star leaves it. The knapsack's cut 6-0 crosses the
// flank edge 8-9 once; the repair keeps the end 6 (its stretch to the
// crossing lies inside, the other does not) and redirects the cut to 8, the
// end of the crossed edge nearer to 6. The repaired cut 6-8 bridges the
// notch at 7 and so runs outside the polygon: the repair moves an end once
// and does not test the result. The driver skips that cut with a warning,
// and the pieces still cover the polygon exactly.
const Ring kStarArm = {{-0.16947851011007228, 0.18136967514279087}, {-0.1434192286692092, 0.19794252326734102},
                       {-0.3281843661804144, 0.45052100243425913},  {-0.5468481510702269, 0.7416972412086552},
                       {-0.5760262974027782, 0.7791835279179474},   {-0.27027358409842245, 0.36366017956343233},
                       {-0.25097043629497634, 0.3370796537051274},  {-0.2708585407954258, 0.33819629429318304},
                       {-0.34066339075526997, 0.41821812192608204}, {-0.16305811994188935, 0.1995387574414137}};

TEST(QuorResolveCuts, RepairedCutCanStillLeaveThePolygon) {
    auto hasCut = [](const std::vector<c_diagonal>& cuts, ply_vertex* a, ply_vertex* b) {
        return std::find(cuts.begin(), cuts.end(), c_diagonal(a, b)) != cuts.end();
    };
    {
        OwnedPolygon P;
        makePolygon(P, {kStarArm});
        auto v = ringVertices(P.front());
        c_quor q;
        q.build(P, 0.05, false);
        EXPECT_TRUE(hasCut(q.cuts, v[6], v[0]));  // unrepaired: crosses the edge 8-9
    }
    OwnedPolygon P;
    makePolygon(P, {kStarArm});
    auto v = ringVertices(P.front());
    double area = P.front().getArea();
    c_quor q;
    q.build(P, 0.05, true);
    ASSERT_TRUE(hasCut(q.cuts, v[6], v[8]));
    EXPECT_FALSE(hasCut(q.cuts, v[6], v[0]));
    markParentPly(&P);
    EXPECT_FALSE(isCutInsidePolygon(c_diagonal(v[6], v[8])));

    DriverState run;
    std::vector<c_polygon*> result;
    std::vector<c_diagonal> all;
    P.build_all();
    testing::internal::CaptureStderr();
    iterativeDecompose(P, q.cuts, 0.05, result, all, run, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("! Warning: skipped a cut that does not run inside its polygon"), std::string::npos) << err;
    EXPECT_FALSE(hasCut(all, v[6], v[8]));
    double total = 0;
    for (c_polygon* piece : result) total += piece->front().getArea();
    EXPECT_NEAR(area, total, 1e-12);
    // The pieces (P among them when it was not split) go with the decomposition.
    result.erase(std::remove(result.begin(), result.end(), static_cast<c_polygon*>(&P)), result.end());
    releaseDecomposition(result, run);
}

TEST(QuorOrder, CombinedNotchesFollowCreationOrderOnce) {
    OwnedPolygon P;
    makePolygon(P, {kComb});
    auto v = ringVertices(P.front());
    std::list<ply_vertex*> a = {v[9], v[4], v[13]}, b = {v[4], v[1], v[13]}, out;
    c_quor q;
    q.combineMinimumPnts(a, b, out);
    EXPECT_EQ((std::list<ply_vertex*>{v[1], v[4], v[9], v[13]}), out);
}

TEST(QuorConvexHole, DiameterAndWidth) {
    struct Case {
        const char* name;
        Ring ring;
        Point2d m1, m2;
        double w;
    } cases[] = {
        {"unit square", kSquare, Point2d(0, 0), Point2d(1, 1), std::sqrt(2.0)},
        {"rectangle 2x1", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, Point2d(0, 0), Point2d(2, 1), 4 / std::sqrt(5.0)},
        {"thin rectangle", {{0, 0}, {1, 0}, {1, 0.02}, {0, 0.02}}, Point2d(0, 0), Point2d(1, 0.02), 0.04},
    };
    for (const Case& c : cases) {
        OwnedPolygon P;
        makePolygon(P, {c.ring});
        ply_vertex *m1, *m2, *m3;
        double w = determineConcavityForConvexHole(P.front(), m1, m2, m3);
        EXPECT_NEAR(c.w, w, 1e-4) << c.name;
        EXPECT_EQ(c.m1, m1->getPos()) << c.name;
        EXPECT_EQ(c.m2, m2->getPos()) << c.name;
        EXPECT_FLOAT_EQ(m1->getExtra().concavity, m2->getExtra().concavity);
        for (ply_vertex* x : ringVertices(P.front()))
            if (x != m1 && x != m2) {
                EXPECT_EQ(0, x->getExtra().concavity);
                EXPECT_EQ(nullptr, x->getExtra().other_v);
            }
    }
}

// The all-pairs diameter search, as the reference for the faster one:
// every vertex's farthest vertex (sqrt of the squared distance rounded to
// float, first of equals from its successor on), m1 the first vertex with the
// largest such distance, m2 its farthest, m3 the first vertex farthest from
// the line m1-m2; the annotations of every vertex but m1 and m2 are cleared.
double referenceDiameter(c_ply& ring, ply_vertex*& m1, ply_vertex*& m2, ply_vertex*& m3) {
    std::vector<ply_vertex*> vs = ringVertices(ring);
    for (ply_vertex* u : vs) {
        float best = 0;
        ply_vertex* far = u->getNext();
        for (ply_vertex* w = u->getNext(); w != u; w = w->getNext()) {
            float d = std::sqrt((float)(u->getPos() - w->getPos()).normsqr());
            if (d > best) {
                best = d;
                far = w;
            }
        }
        u->getExtra().concavity = best;
        u->getExtra().other_v = far;
    }
    float diameter = -1;
    for (ply_vertex* u : vs)
        if (u->getExtra().concavity > diameter) {
            diameter = u->getExtra().concavity;
            m1 = u;
        }
    m2 = m1->getExtra().other_v;
    m2->getExtra().concavity = m1->getExtra().concavity;
    float width = -1;
    m3 = m1;
    for (ply_vertex* u : vs) {
        float d = (float)distToSeg(m1->getPos(), m2->getPos(), u->getPos());
        if (d > width) {
            width = d;
            m3 = u;
        }
    }
    for (ply_vertex* u : vs)
        if (u != m1 && u != m2) {
            u->getExtra().concavity = 0;
            u->getExtra().other_v = nullptr;
        }
    return std::min(2 * distToSeg(m1->getPos(), m2->getPos(), m3->getPos()), (double)m1->getExtra().concavity);
}

// Rings full of equal distances (regular polygons, lattice points, repeated
// and coincident vertices) and random near-convex rings: the diameter search
// must pick the same poles, width vertex and values as the all-pairs loop,
// and leave the same annotations on every vertex.
TEST(QuorConvexHole, DiameterSearchMatchesAllPairs) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = std::acos(-1.0);
    std::vector<std::pair<std::string, Ring>> rings;
    for (int n : {3, 4, 63, 64, 65, 100, 128, 257, 360, 1000, 1024, 4096}) {
        for (double r : {1.0, 1e-3, 12345.678}) {
            for (double cx : {0.0, 1e4}) {
                Ring ring;
                double phase = (n % 3 == 0) ? 0 : unit(rng);
                for (int i = 0; i < n; ++i) {
                    double a = 2 * pi * i / n + phase;
                    ring.push_back({cx + r * std::cos(a), cx + r * std::sin(a)});
                }
                rings.push_back({"regular " + std::to_string(n), ring});
            }
        }
    }
    // Lattice boundaries: many exactly equal distances.
    for (int k : {5, 17, 40, 101}) {
        Ring ring;
        for (int i = 0; i < k; ++i) ring.push_back({(double)i, 0});
        for (int i = 0; i < k; ++i) ring.push_back({(double)k, (double)i});
        for (int i = k; i > 0; --i) ring.push_back({(double)i, (double)k});
        for (int i = k; i > 0; --i) ring.push_back({0, (double)i});
        rings.push_back({"lattice square " + std::to_string(k), ring});
    }
    // A regular polygon with every vertex repeated, and one collapsed ring.
    {
        Ring ring;
        for (int i = 0; i < 200; ++i) {
            double a = 2 * pi * (i / 2) / 100;
            ring.push_back({std::cos(a), std::sin(a)});
        }
        rings.push_back({"doubled vertices", ring});
        rings.push_back({"one point", Ring(100, {0.5, -0.25})});
    }
    // Small rings (the all-pairs path): random points on a coarse grid, so
    // that equal distances are everywhere, a point repeated, and a ring of
    // one repeated point.
    for (int t = 0; t < 200; ++t) {
        int n = 3 + t % 61;
        Ring ring;
        for (int i = 0; i < n; ++i) ring.push_back({std::round(unit(rng) * 4), std::round(unit(rng) * 4)});
        rings.push_back({"small grid " + std::to_string(t), ring});
    }
    rings.push_back({"small one point", Ring(10, {0.5, -0.25})});
    // Random near-convex rings: jittered circles and ellipses, coordinates
    // rounded to a coarse grid now and then so that ties occur.
    for (int t = 0; t < 60; ++t) {
        int n = 64 + (int)(unit(rng) * 3000);
        double jitter = (t % 3 == 0) ? 0 : 1e-3 * unit(rng);
        double ex = 0.2 + unit(rng);
        double grid = (t % 4 == 1) ? 1.0 / 64 : 0;
        Ring ring;
        for (int i = 0; i < n; ++i) {
            double a = 2 * pi * i / n;
            double x = ex * std::cos(a) + jitter * (unit(rng) - 0.5);
            double y = std::sin(a) + jitter * (unit(rng) - 0.5);
            if (grid > 0) {
                x = std::round(x / grid) * grid;
                y = std::round(y / grid) * grid;
            }
            ring.push_back({x, y});
        }
        rings.push_back({"random " + std::to_string(t), ring});
    }

    for (auto& named : rings) {
        OwnedPolygon A, B;
        makePolygon(A, {named.second});
        makePolygon(B, {named.second});
        std::vector<ply_vertex*> va = ringVertices(A.front()), vb = ringVertices(B.front());
        ASSERT_EQ(va.size(), vb.size());
        // Left-overs from an earlier step must be cleared either way.
        for (size_t i = 0; i < va.size(); ++i) {
            va[i]->getExtra().concavity = vb[i]->getExtra().concavity = 7;
            va[i]->getExtra().other_v = va[0];
            vb[i]->getExtra().other_v = vb[0];
        }
        ply_vertex *a1 = nullptr, *a2 = nullptr, *a3 = nullptr, *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
        double wa = referenceDiameter(A.front(), a1, a2, a3);
        double wb = determineConcavityForConvexHole(B.front(), b1, b2, b3);
        auto index = [](const std::vector<ply_vertex*>& vs, const ply_vertex* v) {
            return v == nullptr ? -1 : (int)(std::find(vs.begin(), vs.end(), v) - vs.begin());
        };
        EXPECT_EQ(wa, wb) << named.first;
        EXPECT_EQ(index(va, a1), index(vb, b1)) << named.first;
        EXPECT_EQ(index(va, a2), index(vb, b2)) << named.first;
        EXPECT_EQ(index(va, a3), index(vb, b3)) << named.first;
        for (size_t i = 0; i < va.size(); ++i) {
            ASSERT_EQ(va[i]->getExtra().concavity, vb[i]->getExtra().concavity) << named.first << " " << i;
            ASSERT_EQ(index(va, va[i]->getExtra().other_v), index(vb, vb[i]->getExtra().other_v))
                << named.first << " " << i;
        }
    }
}

TEST(QuorHoles, ConvexHoleKeptOrDroppedByItsWidth) {
    const Ring outer = {{-2, -2}, {3, -2}, {3, 3}, {-2, 3}};
    const Ring squareHole = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const Ring thinHole = {{0, 0}, {0, 0.02}, {1, 0.02}, {1, 0}};
    {
        OwnedPolygon P;
        makePolygon(P, {outer, squareHole});
        c_quor q;
        q.build(P, 0.05, true);
        ASSERT_EQ(2u, P.size());
        EXPECT_FALSE(P.back().is_tiny);
        // Both diameter ends and the two other corners are notches.
        std::set<ply_vertex*> notches(q.inner_pms.begin(), q.inner_pms.end());
        EXPECT_EQ(4u, notches.size());
        for (ply_vertex* v : ringVertices(P.back())) {
            EXPECT_TRUE(notches.count(v)) << key(v);
            EXPECT_GT(v->getExtra().concavity, 0.7f);
        }
        EXPECT_FALSE(q.cuts.empty());
        // The outer ring has no pocket: its features come from its poles.
        EXPECT_TRUE(q.bpcs.empty());
        EXPECT_FALSE(q.convex_features.empty());
    }
    {
        OwnedPolygon P;
        makePolygon(P, {outer, thinHole});
        c_quor q;
        q.build(P, 0.05, true);
        EXPECT_EQ(1u, P.size());  // the hole disappears
        EXPECT_TRUE(q.inner_pms.empty());
        EXPECT_TRUE(q.cuts.empty());
    }
}

TEST(QuorHoles, LShapedHoleIsMeasuredThroughItsInnerCut) {
    const Ring outer = {{-3, -3}, {5, -3}, {5, 5}, {-3, 5}};
    const Ring lHole = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};  // clockwise
    OwnedPolygon P;
    makePolygon(P, {outer, lHole});
    c_quor q;
    q.build(P, 0.05, true);
    ASSERT_EQ(2u, P.size());
    auto h = ringVertices(P.back());

    // The inside of the hole needs one cut, from its inner corner (1,1) to
    // (0,0); it is the root, and both its ends are feature points.
    const c_diagonal& root = q.root_cut;
    ASSERT_NE(nullptr, root.getV1());
    EXPECT_TRUE((root.getV1() == h[0] && root.getV2() == h[3]) || (root.getV1() == h[3] && root.getV2() == h[0]));
    std::set<ply_vertex*> feats(q.inner_features.begin(), q.inner_features.end());
    EXPECT_EQ(6u, feats.size());

    // The reflex root end: cut length plus the other end's distance from the
    // line through its reflex neighbours (1,2) and (2,1).
    EXPECT_NEAR(std::sqrt(2.0) + std::sqrt(0.5), h[0]->getExtra().concavity, 1e-5);
    // The other corners: their distance from the root cut's line.
    EXPECT_NEAR(std::sqrt(2.0), h[1]->getExtra().concavity, 1e-5);
    EXPECT_NEAR(std::sqrt(0.5), h[2]->getExtra().concavity, 1e-5);
    std::set<ply_vertex*> notches(q.inner_pms.begin(), q.inner_pms.end());
    EXPECT_EQ((std::set<ply_vertex*>{h[0], h[1], h[2], h[4], h[5]}), notches);  // not the inner corner

    for (ply_vertex* v : q.inner_pms) EXPECT_TRUE(notchResolved(v, q.cuts, 0.05)) << key(v);
}

// Every shape of the corpus, holes included (but the very largest): the build
// ends without assertion and chooses the same cuts twice in a row.
TEST(QuorCorpus, ShapesBuildDeterministically) {
    DIR* dir = opendir(QUOR2D_CORPUS_DIR);
    ASSERT_NE(nullptr, dir);
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.substr(n.size() - 5) == ".poly") files.push_back(n);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    int built = 0;
    for (const std::string& f : files) {
        c_polygon input;
        ASSERT_TRUE(readPoly(std::string(QUOR2D_CORPUS_DIR) + "/" + f, input)) << f;
        if (input.getSize() > 20000) {
            input.destroy();
            continue;
        }
        input.normalize();
        std::vector<std::string> first;
        for (int run = 0; run < 2; ++run) {
            c_polygon P;
            P.copy(input);
            c_quor q;
            q.build(P, 0.05, true);
            if (run == 0) first = cutKeys(q.cuts);
            else EXPECT_EQ(first, cutKeys(q.cuts)) << f;
            P.destroy();
        }
        input.destroy();
        ++built;
    }
    EXPECT_GT(built, 150);
}

}  // namespace
