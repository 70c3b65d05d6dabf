#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/SE2d.h"
#include "src/SE2d_skeleton.h"

using namespace quor2d::detail;

namespace {

typedef std::vector<std::pair<double, double>> Coords;

// Rings are listed counter-clockwise, without repeating the first point at the end.
const Coords RECT_4x1 = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
const Coords RECT_10x1 = {{0, 0}, {10, 0}, {10, 1}, {0, 1}};
const Coords L_SHAPE = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
const Coords SQUARE = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};

// Polygons, loose vertices and a builder that the test releases at the end.
class SkeletonFixture : public testing::Test {
protected:
    ~SkeletonFixture() override {
        for (c_polygon* p : polys) {
            p->destroy();
            delete p;
        }
    }

    // The polygon is registered before its ring is built, so both exits leave it with the fixture.
    // An empty list gives a polygon without rings, which serves as a holder in cut() and as the
    // case of a record with no outline.
    c_polygon* poly(const Coords& outer) {
        c_polygon* P = new c_polygon();
        polys.push_back(P);
        if (outer.empty()) return P;
        c_ply ring(c_ply::POUT);
        ring.beginPoly();
        for (const auto& c : outer) ring.addVertex(c.first, c.second);
        ring.endPoly();
        P->push_back(ring);
        return P;
    }

    // A record on the builder's todolist (which owns it).
    se_m* record(c_polygon* P) {
        se_m* r = new se_m(P);
        se.todolist.push_back(r);
        se.sem_map[P] = r;
        return r;
    }

    // A cut between two fresh vertices at the given positions.
    c_diagonal cut(double x1, double y1, double x2, double y2) {
        // The diagonal refers to its two vertices and the holder polygon keeps them alive, so the
        // vertices stay usable after the returned c_diagonal is gone.
        c_polygon* holder = poly({});
        c_ply ring(c_ply::POUT);
        ring.beginPoly();
        ply_vertex* a = ring.addVertex(x1, y1);
        ply_vertex* b = ring.addVertex(x2, y2);
        // The two vertices are linked by hand into a cycle, a -> b -> a, and made head and tail,
        // in place of a call to endPoly. A walk along the ring thus ends after two steps.
        a->next = b;
        b->next = a;
        b->pre = a;
        a->pre = b;
        ring.head = a;
        ring.tail = b;
        holder->push_back(ring);  // so that the fixture frees the two vertices
        return c_diagonal(a, b);
    }

    // A one-sided mouth from p to q, attached the way hole merges attach them.
    se_mouth* branch(se_m* r, double px, double py, double qx, double qy) {
        c_diagonal d = cut(px, py, qx, qy);
        // The new mouth is appended, so back() is the one just made. This needs a non-null r.
        se.addHoleDiagBranch(d.getV1(), d.getV2(), r);
        return r->mouths.back();
    }

    SE2d se;
    std::vector<c_polygon*> polys;
};

std::vector<std::pair<double, double>> mouthPoints(const se_mouth* m) {
    std::vector<std::pair<double, double>> out;
    for (const Point2d& p : m->points) out.push_back({p[0], p[1]});
    return out;
}

//
// Builder
//

TEST_F(SkeletonFixture, SkeletonBuilderOneSplitSharesOneMouth) {
    // The 4x1 rectangle is cut at x = 2, with left as the first piece and right as the second.
    // Both must receive the very same mouth object, not equal copies.
    se_m* parent = record(poly({{0, 0}, {4, 0}, {4, 1}, {0, 1}}));
    se_m* left = new se_m(poly({{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
    se_m* right = new se_m(poly({{2, 0}, {4, 0}, {4, 1}, {2, 1}}));
    se.todolist.push_back(left);
    se.todolist.push_back(right);

    // updateMouth prints "test" for an older mouth that it finds on the border of neither piece.
    // The parent has no mouths here, so silence is expected.
    testing::internal::CaptureStdout();
    updateMouth(left, right, parent, cut(2, 0, 2, 1));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    ASSERT_EQ(1u, left->mouths.size());
    ASSERT_EQ(1u, right->mouths.size());
    se_mouth* m = left->mouths.front();
    EXPECT_EQ(m, right->mouths.front());
    EXPECT_EQ(left, m->side1);
    EXPECT_EQ(right, m->side2);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{2, 0}, {2, 1}}), mouthPoints(m));
    EXPECT_DOUBLE_EQ(2, m->center[0]);
    EXPECT_DOUBLE_EQ(0.5, m->center[1]);
    EXPECT_DOUBLE_EQ(-1, m->normal[0]);  // (0,1) turned by +90 degrees
    EXPECT_DOUBLE_EQ(0, m->normal[1]);
    // One reference for each record that lists the mouth. The parent is not among them, since a
    // new cut goes to the pieces alone.
    EXPECT_EQ(2, m->refs);
    EXPECT_TRUE(parent->mouths.empty());
}

// The parent R = [2,4]x[0,1] holds the mouth m of an earlier cut at x = 2
// (sides: L and R). R is split again; where does m go?
TEST_F(SkeletonFixture, SkeletonBuilderHandsOlderMouthsToTheSideThatHoldsThem) {
    enum Goes { FIRST, SECOND, BOTH };
    // In each case the first piece lies to the left of the directed cut, which is why "edge of
    // second" runs its cut downwards, from (3,1) to (3,0). A mouth on a piece's edge goes to that
    // piece; one on neither goes by its longer part. With the cut at y = 0.25, 0.75 of m lies to
    // the left, so the first piece gets it; at y = 0.75 that much lies to the right, so the second
    // does.
    struct Case {
        const char* name;
        Coords first, second;
        double cut[4];
        Goes goes;
        // True when m matches an edge of neither piece. The cases bracket the tolerance: ends off
        // by 5e-11 still match, ends off by 1e-9 do not.
        bool printsTest;
        // False for the unmatched mouths: a piece lists m, but m goes on naming L and R as its
        // sides.
        bool sidesChange;
    };
    // clang-format off
    const Case cases[] = {
        {"edge of first", {{2, 0}, {3, 0}, {3, 1}, {2, 1}}, {{3, 0}, {4, 0}, {4, 1}, {3, 1}},
         {3, 0, 3, 1}, FIRST, false, true},
        {"edge of second", {{3, 0}, {4, 0}, {4, 1}, {3, 1}}, {{2, 0}, {3, 0}, {3, 1}, {2, 1}},
         {3, 1, 3, 0}, SECOND, false, true},
        {"edge of first, ends within tolerance",
         {{2 + 5e-11, 0}, {3, 0}, {3, 1}, {2, 1 - 5e-11}}, {{3, 0}, {4, 0}, {4, 1}, {3, 1}},
         {3, 0, 3, 1}, FIRST, false, true},
        {"edge of both", {{2, 0}, {2, 1}, {1, 0.5}}, {{2, 0}, {4, 0}, {4, 1}, {2, 1}},
         {2, 0, 2, 1}, BOTH, false, true},
        {"neither, longer part left of the cut", {{2, 0.25}, {4, 0.25}, {4, 1}, {2, 1}},
         {{2, 0}, {4, 0}, {4, 0.25}, {2, 0.25}}, {2, 0.25, 4, 0.25}, FIRST, true, false},
        {"neither, longer part right of the cut", {{2, 0.75}, {4, 0.75}, {4, 1}, {2, 1}},
         {{2, 0}, {4, 0}, {4, 0.75}, {2, 0.75}}, {2, 0.75, 4, 0.75}, SECOND, true, false},
        {"ends just outside tolerance", {{2 + 1e-9, 0}, {3, 0}, {3, 1}, {2, 1}},
         {{3, 0}, {4, 0}, {4, 1}, {3, 1}}, {3, 0, 3, 1}, SECOND, true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SE2d local;
        se_m* L = new se_m(poly({{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
        se_m* R = new se_m(poly({{2, 0}, {4, 0}, {4, 1}, {2, 1}}));
        updateMouth(L, R, nullptr, cut(2, 0, 2, 1));
        ASSERT_EQ(1u, R->mouths.size());
        se_mouth* m = R->mouths.front();

        se_m* F = new se_m(poly(c.first));
        se_m* S = new se_m(poly(c.second));
        testing::internal::CaptureStdout();
        updateMouth(F, S, R, cut(c.cut[0], c.cut[1], c.cut[2], c.cut[3]));
        EXPECT_EQ(c.printsTest ? "test\n" : "", testing::internal::GetCapturedStdout());

        // Every record ends with the new cut's mouth last.
        ASSERT_FALSE(F->mouths.empty());
        ASSERT_FALSE(S->mouths.empty());
        se_mouth* fresh = F->mouths.back();
        EXPECT_EQ(fresh, S->mouths.back());
        EXPECT_EQ(F, fresh->side1);
        EXPECT_EQ(S, fresh->side2);

        // A size of two means the old mouth and the new cut's mouth, so a mouth handed over twice
        // would fail as well.
        bool inF = F->mouths.size() == 2 && F->mouths.front() == m;
        bool inS = S->mouths.size() == 2 && S->mouths.front() == m;
        EXPECT_EQ(c.goes != SECOND, inF);
        EXPECT_EQ(c.goes != FIRST, inS);
        if (!c.sidesChange) {
            EXPECT_EQ(L, m->side1);
            EXPECT_EQ(R, m->side2);
        } else if (c.goes == BOTH) {
            // With both pieces on m, they take both sides and L is no longer named, although L
            // still lists m.
            EXPECT_EQ(F, m->side1);
            EXPECT_EQ(S, m->side2);
        } else {
            EXPECT_EQ(L, m->side1);  // the side that was R is replaced
            EXPECT_EQ(c.goes == FIRST ? F : S, m->side2);
        }

        // The records go in any order; shared mouths stay valid until the
        // last record naming them is gone, and sides never dangle.
        delete R;
        EXPECT_NE(R, m->side1);
        EXPECT_NE(R, m->side2);
        delete L;
        EXPECT_NE(L, m->side1);
        local.todolist.push_back(F);
        local.todolist.push_back(S);
    }  // local's destruction releases F and S and with them every mouth
}

TEST_F(SkeletonFixture, SkeletonBuilderDistributesManyMouthsInLinearTime) {
    // A 100,000-vertex ring whose parent holds 2,000 mouths on its edges and
    // 2,000 that lie elsewhere.
    const int N = 100000, M = 2000;
    // The points run counter-clockwise round the unit circle, starting at (1,0).
    Coords circle;
    for (int i = 0; i < N; ++i) {
        double a = 2 * M_PI * i / N;
        circle.push_back({std::cos(a), std::sin(a)});
    }
    c_polygon* big = poly(circle);
    se_m* parent = record(poly(circle));
    se_m* first = record(big);
    se_m* second = record(poly(SQUARE));
    ply_vertex* v = big->front().getHead();
    // Each step moves on by N / M = 50 vertices, so the 2,000 mouths go exactly once round the
    // ring. They start at vertices of the first piece's polygon but are attached to the parent,
    // which has its own copy of the same circle.
    for (int k = 0; k < M; ++k) {
        se.addHoleDiagBranch(v, nullptr, parent);
        for (int s = 0; s < N / M; ++s) v = v->next;
    }
    // These mouths are vertical segments at x = 5, 6, 7 and so on, far outside the unit circle, so
    // neither piece can have them on its border.
    for (int k = 0; k < M; ++k) branch(parent, 5 + k, 5, 5 + k, 6);
    ASSERT_EQ((size_t)(2 * M), parent->mouths.size());

    testing::internal::CaptureStdout();
    auto t0 = std::chrono::steady_clock::now();
    updateMouth(first, second, parent, cut(1, 0, -1, 0));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string out = testing::internal::GetCapturedStdout();

    // Comparing every mouth with every edge would take about 4,000 x 100,000 = 400 million steps.
    // The limit is wall-clock time and covers updateMouth alone, not the setup.
    EXPECT_LT(secs, 1.0);
    // "test\n" has five characters, so 2,000 unmatched mouths give 10,000.
    EXPECT_EQ((size_t)M * 5, out.size());  // "test\n" once per mouth off the ring
    size_t onRing = 0;                     // the ring's mouths and the new cut's mouth
    // A matched mouth has its side changed from the parent to the first piece, while an unmatched
    // one keeps naming the parent. The side therefore tells the two kinds apart even where both
    // are in first's list.
    for (se_mouth* m : first->mouths)
        if (m->side1 == first) ++onRing;
    EXPECT_EQ((size_t)M + 1, onRing);
    // The new cut's mouth is in both lists and would count twice, hence the minus one: 2,000 +
    // 2,000 + 1 = 4,001 different mouths, none lost and none doubled.
    EXPECT_EQ((size_t)(2 * M + 1), first->mouths.size() + second->mouths.size() - 1);
}

TEST_F(SkeletonFixture, SkeletonBuilderHoleBranchIsOneSided) {
    se_m* r = record(poly(RECT_4x1));
    se_mouth* m = branch(r, 1, 0.5, 3, 0.5);
    ASSERT_EQ(1u, r->mouths.size());
    EXPECT_EQ(r, m->side1);
    EXPECT_EQ(nullptr, m->side2);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{1, 0.5}, {3, 0.5}}), mouthPoints(m));
    EXPECT_DOUBLE_EQ(2, m->center[0]);
    EXPECT_DOUBLE_EQ(0.5, m->center[1]);
    EXPECT_DOUBLE_EQ(0, m->normal[0]);
    // The direction (2,0) turned by +90 degrees and scaled to length one gives (0,1).
    EXPECT_DOUBLE_EQ(1, m->normal[1]);

    // Nothing to attach, or nothing to attach to: no mouth, no crash.
    se.addHoleDiagBranch(nullptr, nullptr, r);
    // The list holds one mouth here, so the conditional yields a real vertex. This call thus tests
    // a null record, where the one before it tests null vertices.
    se.addHoleDiagBranch(r->mouths.empty() ? nullptr : cut(0, 0, 1, 1).getV1(), nullptr, nullptr);
    EXPECT_EQ(1u, r->mouths.size());
}

TEST_F(SkeletonFixture, SkeletonBuilderDegenerateCutsStayFinite) {
    se_m* a = record(poly(RECT_4x1));
    se_m* b = record(poly(SQUARE));
    branch(a, 7, 7, 8, 8);  // will be found in neither piece
    se_m* a1 = record(poly(RECT_4x1));
    se_m* a2 = record(poly(SQUARE));

    testing::internal::CaptureStdout();
    // The one "test" comes from the older mouth at (7,7)-(8,8). A cut without length has no
    // direction, so its normal must come out as (0,0) and not as the NaN of a division by zero.
    updateMouth(a1, a2, a, cut(1, 1, 1, 1));  // zero-length cut
    EXPECT_EQ("test\n", testing::internal::GetCapturedStdout());
    se_mouth* m = a1->mouths.back();
    EXPECT_EQ(0, m->normal[0]);
    EXPECT_EQ(0, m->normal[1]);

    // A zero-length hole branch and null records.
    se_mouth* z = branch(b, 2, 2, 2, 2);
    EXPECT_TRUE(std::isfinite(z->normal[0]) && std::isfinite(z->normal[1]));
    // The output of the two calls with null records is captured and dropped: what matters is that
    // they return, and that a lone first piece becomes side1 with side2 left null.
    testing::internal::CaptureStdout();
    updateMouth(nullptr, nullptr, a, cut(0, 0, 1, 0));
    updateMouth(b, nullptr, nullptr, cut(0, 0, 1, 0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b, b->mouths.back()->side1);
    EXPECT_EQ(nullptr, b->mouths.back()->side2);
}

// Records the order in which records are extracted.
class RecordingExtractor : public ExtracSkeleton {
public:
    void extract(se_m* r) override { seen.push_back(r); }
    std::vector<se_m*> seen;
};

TEST_F(SkeletonFixture, SkeletonBuilderUpdateRunsTheExtractorOnTheTodolist) {
    se_m* a = record(poly(RECT_4x1));
    se_m* b = record(poly(SQUARE));
    branch(a, 0, 0, 0, 1);
    se.UpdateSkeleton();  // no extractor: nothing happens
    EXPECT_EQ(0, a->skeleton.GetVertexCount());
    EXPECT_EQ(0, b->skeleton.GetVertexCount());

    RecordingExtractor rec;
    // The extractor is a local of the test and is gone before the fixture destroys se, so the
    // builder must neither own it nor use it in its destructor.
    se.extractor = &rec;
    se.UpdateSkeleton();
    EXPECT_EQ((std::vector<se_m*>{a, b}), rec.seen);

    ES_PA pa;
    se.extractor = &pa;
    se.UpdateSkeleton();
    // Two axis ends each, plus the center of the one mouth for a.
    EXPECT_EQ(3, a->skeleton.GetVertexCount());
    EXPECT_EQ(2, b->skeleton.GetVertexCount());

    // begin() releases the todolist records and forgets their map entries.
    se.begin();
    EXPECT_TRUE(se.todolist.empty());
    EXPECT_TRUE(se.sem_map.empty());
    se.UpdateSkeleton();
}

TEST_F(SkeletonFixture, SkeletonBuilderFullSplitThenPrincipalAxes) {
    c_polygon* whole = poly({{0, 0}, {8, 0}, {8, 1}, {0, 1}});
    se_m* w = record(whole);
    se_m* l = new se_m(poly({{0, 0}, {4, 0}, {4, 1}, {0, 1}}));
    se_m* r = new se_m(poly({{4, 0}, {8, 0}, {8, 1}, {4, 1}}));
    updateMouth(l, r, w, cut(4, 0, 4, 1));
    // The parent leaves the list before it is deleted, as the builder would otherwise release it
    // again and also extract it.
    se.todolist.remove(w);
    delete w;
    se.todolist.push_back(l);
    se.todolist.push_back(r);
    ES_PA pa;
    se.extractor = &pa;
    se.UpdateSkeleton();

    // Each half: the axis (1,.5)-(3,.5) or (5,.5)-(7,.5), and the mouth
    // center (4,.5) hung on the end nearer to it.
    struct Expect {
        se_m* rec;
        double ax0, ax1, hang;
    };
    for (const Expect& e : {Expect{l, 1, 3, 3}, Expect{r, 5, 7, 5}}) {
        const SkeletonGraph& g = e.rec->skeleton;
        ASSERT_EQ(3, g.GetVertexCount());
        // Edges are stored in both directions, so the axis and the mouth's arm count as four.
        EXPECT_EQ(4, g.GetEdgeCount());
        EXPECT_NEAR(e.ax0, g.v[0].data.x, 1e-6);
        EXPECT_NEAR(e.ax1, g.v[1].data.x, 1e-6);
        EXPECT_NEAR(4, g.v[2].data.x, 1e-12);
        // The mouth hangs on the axis end at x = 3 for the left half, which is id 1, and on the
        // end at x = 5 for the right half, which is id 0.
        int hangId = std::fabs(g.v[0].data.x - e.hang) < 1e-6 ? 0 : 1;
        EXPECT_TRUE(g.v[2].hasEdgeTo(hangId));
    }
}

//
// Extractors
//

TEST_F(SkeletonFixture, SkeletonPrincipalAxisSegment) {
    // The expected ends fit one rule: take the box round the ring along its axes and pull each end
    // of the middle line in by the box's width, stopping at the center. For 4x1 the half length 2
    // less 1 leaves the center plus or minus 1, so x runs from 1 to 3. The 2x2 square would give 1
    // - 2 < 0, hence zero length. The L's box is centered on (1,1), which is not the mean of its
    // vertices.
    double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        Coords ring;
        double sx, sy, ex, ey;
    };
    // clang-format off
    const Case cases[] = {
        {"4x1 rectangle", RECT_4x1, 1, 0.5, 3, 0.5},
        {"upright 1x4 rectangle", {{0, 0}, {1, 0}, {1, 4}, {0, 4}}, 0.5, 1, 0.5, 3},
        {"square: zero length at the center", SQUARE, 1, 1, 1, 1},
        {"L: zero length at the inner corner", L_SHAPE, 1, 1, 1, 1},
        {"rectangle turned by 45 degrees",
         {{0, 0}, {4 * h, 4 * h}, {3 * h, 5 * h}, {-h, h}}, 2.5 * h, 3.5 * h, 0.5 * h, 1.5 * h},
        {"no rings", {}, 0, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ES_PASegment s = ComputePA(*poly(c.ring));
        // The direction of the axis is the eigenvector's sign: accept both.
        bool fwd = std::fabs(s.start[0] - c.sx) < 1e-5 && std::fabs(s.start[1] - c.sy) < 1e-5 &&
                   std::fabs(s.end[0] - c.ex) < 1e-5 && std::fabs(s.end[1] - c.ey) < 1e-5;
        bool bwd = std::fabs(s.end[0] - c.sx) < 1e-5 && std::fabs(s.end[1] - c.sy) < 1e-5 &&
                   std::fabs(s.start[0] - c.ex) < 1e-5 && std::fabs(s.start[1] - c.ey) < 1e-5;
        EXPECT_TRUE(fwd || bwd) << s.start[0] << "," << s.start[1] << " - " << s.end[0] << "," << s.end[1];
    }
}

// Undirected edges as sorted id pairs; fails on an edge without its twin or
// on a repeated edge.
std::set<std::pair<int, int>> undirected(const SkeletonGraph& g) {
    // A multiset keeps repeated edges, so the counts below can tell a doubled edge from a single
    // one; a set would hide it.
    std::multiset<std::pair<int, int>> directed;
    for (const auto& vx : g.v)
        for (const auto& e : vx.edgelist) {
            EXPECT_DOUBLE_EQ(1.0, e.weight.weight);
            directed.insert({vx.vid, e.vertex2id});
        }
    std::set<std::pair<int, int>> out;
    for (const auto& d : directed) {
        EXPECT_EQ(1u, directed.count(d)) << d.first << "->" << d.second;
        EXPECT_EQ(1u, directed.count({d.second, d.first})) << d.first << "->" << d.second;
        out.insert({std::min(d.first, d.second), std::max(d.first, d.second)});
    }
    EXPECT_EQ((int)directed.size(), g.GetEdgeCount());
    return out;
}

struct Seg {
    double px, py, qx, qy;
};

// Edges are written with the smaller id first, the form that undirected() returns.
struct GraphCase {
    const char* name;
    Coords ring;
    std::vector<Seg> mouths;
    std::vector<std::pair<double, double>> vertices;  // in id order
    std::set<std::pair<int, int>> edges;
};

void checkGraph(const SkeletonGraph& g, const GraphCase& c) {
    // A wrong count ends this helper before g.v is indexed, but the calling test goes on with its
    // next case.
    ASSERT_EQ((int)c.vertices.size(), g.GetVertexCount());
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        EXPECT_NEAR(c.vertices[i].first, g.v[i].data.x, 1e-5) << "vertex " << i;
        EXPECT_NEAR(c.vertices[i].second, g.v[i].data.y, 1e-5) << "vertex " << i;
        EXPECT_EQ((int)i, g.v[i].vid);
    }
    EXPECT_EQ(c.edges, undirected(g));
}

// Ids go to the axis vertices first, in order along the axis, then to the mouth centers in the
// order they were attached. A mouth beside the axis joins it at its foot point: for the one
// centered on (7,1) that is (7,.5), and the axis then runs from the far end (1,.5) to there and
// drops the stretch up to 9. Feet at 4.1 and 5.1 are close enough to share the first one. On a
// zero-length axis the mouths hang on id 0.
TEST_F(SkeletonFixture, SkeletonPrincipalAxisGraphs) {
    // clang-format off
    const GraphCase cases[] = {
        {"no mouth: the axis alone", RECT_4x1, {}, {{1, .5}, {3, .5}}, {{0, 1}}},
        {"rectangle, mouths at both ends", RECT_4x1, {{0, 1, 0, 0}, {4, 0, 4, 1}},
         {{1, .5}, {3, .5}, {0, .5}, {4, .5}}, {{0, 1}, {0, 2}, {1, 3}}},
        {"L, mouths at both arm ends", L_SHAPE, {{3, 0, 3, 1}, {1, 3, 0, 3}},
         {{1, 1}, {1, 1}, {3, .5}, {.5, 3}}, {{0, 1}, {0, 2}, {0, 3}}},
        {"one mouth at the start", RECT_10x1, {{0, 1, 0, 0}},
         {{1, .5}, {9, .5}, {0, .5}}, {{0, 1}, {0, 2}}},
        {"one mouth in the middle: a single axis vertex", RECT_10x1, {{4.9, 1, 5.1, 1}},
         {{5, .5}, {5, 1}}, {{0, 1}}},
        {"one mouth at 3/4: axis from the start to it", RECT_10x1, {{6.9, 1, 7.1, 1}},
         {{1, .5}, {7, .5}, {7, 1}}, {{0, 1}, {1, 2}}},
        {"one mouth at 1/4: axis from it to the end", RECT_10x1, {{2.9, 1, 3.1, 1}},
         {{3, .5}, {9, .5}, {3, 1}}, {{0, 1}, {0, 2}}},
        {"two close mouths share an axis vertex", RECT_10x1, {{4, 1, 4.2, 1}, {5, 1, 5.2, 1}},
         {{4.1, .5}, {9, .5}, {4.1, 1}, {5.1, 1}}, {{0, 1}, {0, 2}, {0, 3}}},
        {"three spread mouths", RECT_10x1, {{0, 1, 0, 0}, {4.9, 1, 5.1, 1}, {10, 0, 10, 1}},
         {{1, .5}, {5, .5}, {9, .5}, {0, .5}, {5, 1}, {10, .5}},
         {{0, 1}, {1, 2}, {0, 3}, {1, 4}, {2, 5}}},
        {"square: zero-length axis", SQUARE, {{2, 0, 2, 2}}, {{1, 1}, {1, 1}, {2, 1}},
         {{0, 1}, {0, 2}}},
        {"zero-length mouth", RECT_4x1, {{0, .5, 0, .5}}, {{1, .5}, {3, .5}, {0, .5}},
         {{0, 1}, {0, 2}}},
    };
    // clang-format on
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        se_m* r = record(poly(c.ring));
        for (const Seg& s : c.mouths) branch(r, s.px, s.py, s.qx, s.qy);
        testing::internal::CaptureStdout();
        ES_PA().extract(r);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        checkGraph(r->skeleton, c);
        ASSERT_EQ(c.mouths.size(), r->mouths.size());  // the record keeps its mouths
    }
}

// The centroid here is the mean of the vertices, not of the area: the L's six x values add up to
// 8, giving 8/6, while its area centroid would be at 1.1. It has id 0 whenever it is present; with
// exactly two mouths it is left out and their centers are joined directly.
TEST_F(SkeletonFixture, SkeletonCentersGraphs) {
    const GraphCase cases[] = {
        {"no mouth: the centroid alone", RECT_4x1, {}, {{2, .5}}, {}},
        {"one mouth: a one-armed star", RECT_4x1, {{0, 1, 0, 0}}, {{2, .5}, {0, .5}}, {{0, 1}}},
        {"two mouths: joined directly", RECT_4x1, {{0, 1, 0, 0}, {4, 0, 4, 1}}, {{0, .5}, {4, .5}}, {{0, 1}}},
        {"three mouths: a star on the centroid",
         L_SHAPE,
         {{3, 0, 3, 1}, {1, 3, 0, 3}, {0, 0, 0, 1}},
         {{8.0 / 6, 8.0 / 6}, {3, .5}, {.5, 3}, {0, .5}},
         {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        se_m* r = record(poly(c.ring));
        for (const Seg& s : c.mouths) branch(r, s.px, s.py, s.qx, s.qy);
        ES_Centers().extract(r);
        checkGraph(r->skeleton, c);
    }

    // A record without rings: the centroid is undefined, the arm still forms.
    se_m* r = record(poly({}));
    branch(r, 0, 0, 0, 1);
    ES_Centers().extract(r);
    ASSERT_EQ(2, r->skeleton.GetVertexCount());
    EXPECT_TRUE(std::isnan(r->skeleton.v[0].data.x));
    EXPECT_EQ(2, r->skeleton.GetEdgeCount());
}

TEST_F(SkeletonFixture, SkeletonExtractorsRefillOnRepeatedRuns) {
    se_m* r = record(poly(RECT_4x1));
    branch(r, 0, 1, 0, 0);
    ES_PA().extract(r);
    // The second run must clear the graph first; adding to it would give six vertices. The switch
    // to the other extractor likewise leaves just the centroid and the mouth center.
    ES_PA().extract(r);
    EXPECT_EQ(3, r->skeleton.GetVertexCount());
    ES_Centers().extract(r);
    EXPECT_EQ(2, r->skeleton.GetVertexCount());
    ES_PA().extract(nullptr);
    se_m orphan(nullptr);  // no polygon at all
    ES_PA().extract(&orphan);
    EXPECT_EQ(2, orphan.skeleton.GetVertexCount());
}

TEST(SkeletonFactory, NamesMapToExtractors) {
    struct Case {
        const char* name;
        bool pa;
    };
    // The spelling "Principle Axis" is the accepted key; "Principal Axis" is among the unknown
    // names in the next test.
    const Case cases[] = {{"PA", true}, {"Principle Axis", true}, {"Centers", false}, {"centers", false}};
    for (const Case& c : cases) {
        // create_ES returns a plain pointer that the caller has to delete.
        std::unique_ptr<ExtracSkeleton> e(ES_Factory::create_ES(c.name));
        ASSERT_NE(nullptr, e) << c.name;
        EXPECT_EQ(c.pa, dynamic_cast<ES_PA*>(e.get()) != nullptr) << c.name;
        EXPECT_EQ(!c.pa, dynamic_cast<ES_Centers*>(e.get()) != nullptr) << c.name;
    }
}

TEST(SkeletonFactoryDeathTest, UnknownNamesEndTheProgram) {
    for (const char* name : {"pa", "CENTERS", "Principal Axis", ""}) {
        // The pattern is anchored at both ends, so the message must be the whole of stderr.
        // "Unknow" has to match the program's text letter for letter.
        std::string expect = std::string("^! ERROR: ES_Factory::create_ES: Unknow type=") + name + "\n$";
        // The call ends the process, so EXPECT_EXIT runs it in a child process and checks for exit
        // code 1 there.
        EXPECT_EXIT(ES_Factory::create_ES(name), testing::ExitedWithCode(1), expect) << name;
    }
}

}  // namespace
