// Decomposition driver: applying cut lists (splits, hole merges, hole cuts),
// the validity test of cuts, piece preparation, the iterative and fixed-depth
// modes, and the skeleton records the driver maintains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/SE2d.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_cut.h"
#include "src/quor_use.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

using testsupport::makeRing;

typedef std::vector<Point2d> Pts;

// A heap polygon built from rings (first outer, then holes), numbered.
c_polygon* makePolygon(const std::vector<std::pair<c_ply::POLYTYPE, Pts>>& rings) {
    c_polygon* P = new c_polygon();
    for (auto& r : rings) P->push_back(makeRing(r.first, r.second));
    P->build_all();
    return P;
}

c_polygon* outer(const Pts& pts) { return makePolygon({{c_ply::POUT, pts}}); }

// The i-th vertex of the ring'th ring, walked from the head.
ply_vertex* vert(c_polygon& P, int ring, int i) {
    auto it = P.begin();
    std::advance(it, ring);
    ply_vertex* v = it->getHead();
    for (int k = 0; k < i; ++k) v = v->getNext();
    return v;
}

int ringSize(const c_ply& r) {
    int n = 0;
    ply_vertex* v = r.getHead();
    do {
        ++n;
        v = v->getNext();
    } while (v != r.getHead());
    return n;
}

// Twice the signed area of a ring, computed afresh.
double area2(const c_ply& r) {
    double a = 0;
    ply_vertex* v = r.getHead();
    do {
        const Point2d& p = v->getPos();
        const Point2d& q = v->getNext()->getPos();
        a += p[0] * q[1] - q[0] * p[1];
        v = v->getNext();
    } while (v != r.getHead());
    return a;
}

double polygonArea2(const c_polygon& P) {
    double a = 0;
    for (const c_ply& r : P) a += area2(r);
    return a;
}

// Every vertex points at its ring and polygon, and each ring is closed.
void expectConsistent(c_polygon* P) {
    for (c_ply& r : *P) {
        ply_vertex* v = r.getHead();
        do {
            EXPECT_EQ(v->getExtra().parentPly, &r);
            EXPECT_EQ(v->getExtra().parentPolygon, P);
            EXPECT_EQ(v->getNext()->getPre(), v);
            v = v->getNext();
        } while (v != r.getHead());
    }
}

// Runs the driver's own release at the end of each test, and clears the
// decoration that the driver feeds.
class QuorUse : public ::testing::Test {
protected:
    void TearDown() override {
        releaseDecomposition(pieces, run);
        for (c_polygon* p : owned) {
            p->destroy();
            delete p;
        }
    }
    // Starts the skeleton for P the way the iterative driver does.
    void startRecord(c_polygon* P) {
        se_m* rec = new se_m(P);
        se.todolist.push_back(rec);
        se.sem_map[P] = rec;
    }
    DriverState run;  // the run the driver reports to
    SE2d& se = run.skeleton;
    std::vector<c_polygon*> pieces;  // released by releaseDecomposition
    std::vector<c_polygon*> owned;   // released by the test
};

const Pts kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// An L: notch at (1,1).
const Pts kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
// A U opening upwards: notches at (1,2) index 5 and (2,2) index 4.
const Pts kU = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};

}  // namespace

TEST_F(QuorUse, CutValidityTable) {
    struct Case {
        const char* what;
        Pts ring;
        int a, b;
        bool inside;
    };
    const Case cases[] = {
        {"diagonal of a square", kSquare, 0, 2, true},
        {"ring edge", kSquare, 0, 1, false},
        {"L: notch to opposite corner", kL, 3, 0, true},
        {"L: corners across the notch, outside", kL, 2, 4, false},
        {"U: across the opening, outside", kU, 3, 6, false},
        {"U: ring edge", kU, 0, 1, false},
        {"U: notch to far bottom corner", kU, 5, 1, true},
        {"U: leaves through the boundary", kU, 0, 3, false},
        // The segment from (0,0) to (2,2) passes through the vertex (1,1).
        {"through a boundary vertex", {{0, 0}, {3, 0}, {3, 3}, {2, 2.0}, {1, 1}, {0.5, 3}}, 0, 3, false},
    };
    for (const Case& c : cases) {
        c_polygon* P = outer(c.ring);
        owned.push_back(P);
        markParentPly(P);
        c_diagonal d(vert(*P, 0, c.a), vert(*P, 0, c.b));
        EXPECT_EQ(isCutInsidePolygon(d), c.inside) << c.what;
        c_diagonal rev(vert(*P, 0, c.b), vert(*P, 0, c.a));
        EXPECT_EQ(isCutInsidePolygon(rev), c.inside) << c.what << " (reversed)";
    }
}

TEST_F(QuorUse, EmptyCutListKeepsThePolygon) {
    c_polygon* P = outer(kSquare);
    owned.push_back(P);
    std::vector<c_diagonal> cuts;
    c_quor_use use;
    testing::internal::CaptureStderr();
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: no cut for this iteration.\n");
    ASSERT_EQ(use.m_pieces.size(), 1u);
    EXPECT_EQ(use.m_pieces[0], P);
    EXPECT_EQ(use.m_applied_cuts.size(), 0u);
    expectConsistent(P);
}

TEST_F(QuorUse, SplitSquareGivesTwoTrianglesWithOneSharedMouth) {
    c_polygon* P = outer(kSquare);
    owned.push_back(P);  // emptied by the split; the caller's object
    startRecord(P);
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 0), vert(*P, 0, 2))};
    c_quor_use use;
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    ASSERT_EQ(use.m_pieces.size(), 2u);
    EXPECT_EQ(use.m_applied_cuts.size(), 1u);
    EXPECT_TRUE(P->empty());
    for (c_polygon* piece : use.m_pieces) {
        pieces.push_back(piece);
        ASSERT_EQ(piece->size(), 1u);
        EXPECT_EQ(ringSize(piece->front()), 3);
        EXPECT_NEAR(polygonArea2(*piece), 1.0, 1e-12);
        expectConsistent(piece);
        // Prepared for the next decomposition: table rebuilt, numbering fresh.
        EXPECT_EQ(piece->all_vertices.size(), 3u);
    }
    // The old record left the builder; one record per piece, sharing the mouth.
    ASSERT_EQ(se.todolist.size(), 2u);
    EXPECT_EQ(se.sem_map.count(P), 0u);
    se_m* r1 = se.sem_map[use.m_pieces[0]];
    se_m* r2 = se.sem_map[use.m_pieces[1]];
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    ASSERT_EQ(r1->mouths.size(), 1u);
    ASSERT_EQ(r2->mouths.size(), 1u);
    EXPECT_EQ(r1->mouths.front(), r2->mouths.front());
    EXPECT_EQ(r1->mouths.front()->side1, r1);
    EXPECT_EQ(r1->mouths.front()->side2, r2);
}

TEST_F(QuorUse, TwoCutsOnOnePolygonSplitItTwice) {
    // A strip of three unit squares; cuts at x=1 and x=2.
    c_polygon* P = outer({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}});
    owned.push_back(P);
    startRecord(P);
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 1), vert(*P, 0, 6)),
                                    c_diagonal(vert(*P, 0, 2), vert(*P, 0, 5))};
    c_quor_use use;
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    ASSERT_EQ(use.m_pieces.size(), 3u);
    EXPECT_EQ(use.m_applied_cuts.size(), 2u);
    double total = 0;
    for (c_polygon* piece : use.m_pieces) {
        pieces.push_back(piece);
        EXPECT_EQ(ringSize(piece->front()), 4);
        EXPECT_NEAR(polygonArea2(*piece), 2.0, 1e-12);
        total += polygonArea2(*piece);
        expectConsistent(piece);
    }
    EXPECT_NEAR(total, 6.0, 1e-12);
    // The middle square touches both others: its record lists both mouths.
    ASSERT_EQ(se.todolist.size(), 3u);
    size_t mouthCount = 0;
    for (se_m* r : se.todolist) mouthCount = std::max(mouthCount, r->mouths.size());
    EXPECT_EQ(mouthCount, 2u);
}

TEST_F(QuorUse, CutOutsideThePolygonIsSkipped) {
    c_polygon* P = outer(kU);
    owned.push_back(P);
    startRecord(P);
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 3), vert(*P, 0, 6))};
    c_quor_use use;
    testing::internal::CaptureStderr();
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("! Warning: skipped a cut"), std::string::npos) << err;
    ASSERT_EQ(use.m_pieces.size(), 1u);
    EXPECT_EQ(use.m_pieces[0], P);
    EXPECT_EQ(use.m_applied_cuts.size(), 0u);
    EXPECT_EQ(ringSize(P->front()), 8);
    expectConsistent(P);
}

// The cut list names only the cuts that took effect, in the order applied:
// a skipped cut is left out, in the applier and in the run's list in both
// modes. In a polygon without holes every applied cut splits one piece in
// two, so the pieces outnumber the listed cuts by one.
TEST_F(QuorUse, CutListHoldsOnlyAppliedCuts) {
    const Point2d across[2] = {{2, 3}, {1, 3}};  // over the U's opening: skipped
    const Point2d inside[2] = {{1, 1}, {3, 0}};  // notch to the far bottom corner
    auto same = [](const c_diagonal& d, const Point2d* ends) {
        return d.getV1()->getPos() == ends[0] && d.getV2()->getPos() == ends[1];
    };
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode == 0 ? "applier" : mode == 1 ? "iterative" : "fixed depth");
        c_polygon* P = outer(kU);
        std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 3), vert(*P, 0, 6)),
                                        c_diagonal(vert(*P, 0, 5), vert(*P, 0, 1))};
        std::vector<c_diagonal> all;
        std::vector<c_polygon*> result;
        testing::internal::CaptureStderr();
        if (mode == 0) {
            startRecord(P);
            c_quor_use use;
            use.decomposePolygonUsingCuts(*P, cuts, run, true);
            all = use.m_applied_cuts;
            result = use.m_pieces;
        } else if (mode == 1) {
            iterativeDecompose(*P, cuts, 0.05, result, all, run, true);
        } else {
            decomposeMoreTimes(*P, cuts, 0.05, result, all, run, true, 0);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("! Warning: skipped a cut"), std::string::npos) << err;
        ASSERT_FALSE(all.empty());
        EXPECT_TRUE(same(all[0], inside));
        for (const c_diagonal& d : all) {
            EXPECT_FALSE(same(d, across));
            EXPECT_FALSE(d.getV1()->getPos() == d.getV2()->getPos());
        }
        if (mode != 1) {
            EXPECT_EQ(all.size(), 1u);
        }
        EXPECT_EQ(result.size(), all.size() + 1);
        if (std::find(result.begin(), result.end(), P) == result.end()) delete P;
        releaseDecomposition(result, run);
    }
}

TEST_F(QuorUse, HoleMergeJoinsTheHoleIntoTheBoundary) {
    c_polygon* P =
        makePolygon({{c_ply::POUT, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, {c_ply::PIN, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}});
    owned.push_back(P);
    startRecord(P);
    // From the outer corner (0,0) to the hole corner (1,1).
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 0), vert(*P, 1, 0))};
    c_quor_use use;
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    ASSERT_EQ(use.m_pieces.size(), 1u);
    EXPECT_EQ(use.m_pieces[0], P);
    ASSERT_EQ(P->size(), 1u);
    EXPECT_EQ(P->front().getType(), c_ply::POUT);
    EXPECT_EQ(ringSize(P->front()), 10);
    EXPECT_NEAR(area2(P->front()), 2 * (16 - 4), 1e-12);
    expectConsistent(P);
    // A one-sided mouth on the polygon's record.
    se_m* rec = se.sem_map[P];
    ASSERT_EQ(rec->mouths.size(), 1u);
    EXPECT_EQ(rec->mouths.front()->side1, rec);
    EXPECT_EQ(rec->mouths.front()->side2, nullptr);
    pieces.push_back(P);
    owned.clear();
}

// A cut from a hole to the boundary of another polygon (one that an earlier
// cut of the same list split off) is left out with one warning: merging it
// would join the hole of one piece to the boundary of the other across the
// cut between them, and the merged ring would overlap the other piece.
TEST_F(QuorUse, HoleToBoundaryCutAcrossAnAppliedCutIsLeftOut) {
    // A 6 x 2 strip with a vertex pair at x = 3 and a square hole at x 4..5.
    c_polygon* P = makePolygon({{c_ply::POUT, {{0, 0}, {3, 0}, {6, 0}, {6, 2}, {3, 2}, {0, 2}}},
                                {c_ply::PIN, {{4, 0.5}, {4, 1.5}, {5, 1.5}, {5, 0.5}}}});
    owned.push_back(P);
    startRecord(P);
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 0, 1), vert(*P, 0, 4)),   // x = 3
                                    c_diagonal(vert(*P, 1, 0), vert(*P, 0, 0))};  // hole to (0, 0)
    c_quor_use use;
    testing::internal::CaptureStderr();
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warning! the cut's two end points belong two different polygons\n"), std::string::npos) << err;
    EXPECT_EQ(use.m_applied_cuts.size(), 1u);
    ASSERT_EQ(use.m_pieces.size(), 2u);
    // The left piece is the 3 x 2 rectangle, the right one keeps its hole.
    double total = 0;
    for (c_polygon* piece : use.m_pieces) {
        pieces.push_back(piece);
        expectConsistent(piece);
        const double a = polygonArea2(*piece);
        EXPECT_TRUE(std::fabs(a - 12) < 1e-12 || std::fabs(a - 10) < 1e-12) << a;
        EXPECT_EQ(piece->size(), std::fabs(a - 10) < 1e-12 ? 2u : 1u);
        total += a;
    }
    EXPECT_NEAR(total, 22, 1e-12);
}

TEST_F(QuorUse, HoleCutSeparatesTheRegionInsideAUShapedHole) {
    // A U-shaped hole (opening upwards), cut across its opening.
    Pts hole = {{1, 1}, {1, 5}, {2, 5}, {2, 2}, {4, 2}, {4, 5}, {5, 5}, {5, 1}};  // clockwise
    c_polygon* P = makePolygon({{c_ply::POUT, {{0, 0}, {6, 0}, {6, 6}, {0, 6}}}, {c_ply::PIN, hole}});
    owned.push_back(P);
    startRecord(P);
    // From (2,5) to (4,5): closes the U; the block between the arms is cut off.
    std::vector<c_diagonal> cuts = {c_diagonal(vert(*P, 1, 2), vert(*P, 1, 5))};
    c_quor_use use;
    use.decomposePolygonUsingCuts(*P, cuts, run, true);
    ASSERT_EQ(use.m_pieces.size(), 2u);
    EXPECT_EQ(use.m_pieces[0], P);
    c_polygon* H = use.m_pieces[1];
    ASSERT_EQ(H->size(), 1u);
    EXPECT_EQ(H->front().getType(), c_ply::POUT);
    EXPECT_NEAR(area2(H->front()), 2 * 6.0, 1e-12);  // the 2 x 3 block
    ASSERT_EQ(P->size(), 2u);
    // Outer area minus the enlarged hole (U plus block: 4 x 4 = 16).
    EXPECT_NEAR(polygonArea2(*P), 2 * (36.0 - 16.0), 1e-12);
    expectConsistent(P);
    expectConsistent(H);
    ASSERT_EQ(se.todolist.size(), 2u);
    EXPECT_EQ(se.sem_map[P]->mouths.size(), 1u);
    EXPECT_EQ(se.sem_map[H]->mouths.front(), se.sem_map[P]->mouths.front());
    pieces = {P, H};
    owned.clear();
}

TEST_F(QuorUse, ReInitializeResetsAnnotationsAndDropsDegenerateRings) {
    c_polygon* P =
        makePolygon({{c_ply::POUT, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, {c_ply::PIN, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}});
    pieces.push_back(P);
    // A two-vertex ring, as a degenerate split could leave.
    c_ply two(c_ply::PIN);
    two.beginPoly();
    two.addVertex(3, 3);
    two.addVertex(3.5, 3);
    two.endPoly();
    P->push_back(two);
    P->build_all();  // the table now holds stale duplicates
    ply_vertex* v = vert(*P, 0, 1);
    v->getExtra().concavity = 0.5f;
    v->getExtra().flag = 7;
    v->getExtra().cut_concavity = 0.25f;
    v->getExtra().other_v = v;
    v->getExtra().parentPolygon = P;
    v->getExtra().diagonals.push_back(c_diagonal(v, vert(*P, 0, 3)));

    testing::internal::CaptureStderr();
    reInitializePolygon(*P, run);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(P->size(), 2u);
    EXPECT_EQ(P->all_vertices.size(), 8u);
    for (size_t i = 0; i < P->all_vertices.size(); ++i) EXPECT_EQ(P->all_vertices[i]->getVID(), (int)i);
    EXPECT_EQ(v->getExtra().concavity, 0.0f);
    EXPECT_EQ(v->getExtra().flag, 0);
    EXPECT_EQ(v->getExtra().cut_concavity, 0.0f);
    EXPECT_EQ(v->getExtra().other_v, nullptr);
    EXPECT_EQ(v->getExtra().parentPolygon, nullptr);
    EXPECT_EQ(v->getExtra().diagonals.size(), 1u);  // cut candidates are kept
    EXPECT_FLOAT_EQ(P->front().getArea(), 32.0f);
}

TEST_F(QuorUse, MinMaxConcavityFromPocketMinima) {
    c_polygon* P = outer(kL);
    owned.push_back(P);
    ply_vertex* notch = vert(*P, 0, 3);
    ply_vertex* plain = vert(*P, 0, 1);
    ply_vertex* noCut = vert(*P, 0, 4);
    notch->getExtra().concavity = 0.25f;
    notch->getExtra().linked_ply = &P->front();
    notch->getExtra().diagonals.push_back(c_diagonal(notch, vert(*P, 0, 0)));
    plain->getExtra().concavity = 0.125f;  // not a pocket minimum
    noCut->getExtra().concavity = 0.5f;
    noCut->getExtra().linked_ply = &P->front();  // a pocket minimum without cuts
    DriverState records;
    c_quor q(records);
    q.pms = {notch, plain};
    q.inner_pms = {noCut};
    testing::internal::CaptureStderr();
    updateMINMAXConcavity(q, records);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "0.25\n");
    EXPECT_EQ(records.drawing.concavities, (std::vector<float>{0.25f, 0.125f, 0.5f}));
    EXPECT_EQ(records.drawing.min_concavity, 0.25f);
    EXPECT_EQ(records.drawing.max_concavity, 0.25f);
}

TEST_F(QuorUse, ConvexPolygonIsTheOnlyComponent) {
    for (bool iterate : {true, false}) {
        c_polygon* P = outer(kSquare);
        std::vector<c_diagonal> cuts, all;
        std::vector<c_polygon*> result;
        testing::internal::CaptureStderr();
        if (iterate) iterativeDecompose(*P, cuts, 0.05, result, all, run, true);
        else decomposeMoreTimes(*P, cuts, 0.05, result, all, run, true, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "Warning: no cut for this iteration.\n");
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], P);
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(se.todolist.size(), 1u);
        EXPECT_EQ(se.initial_polygon, P);
        releaseDecomposition(result, run);
    }
}

TEST_F(QuorUse, IterativeModeResolvesEveryNotchOfAComb) {
    // A comb of three teeth: every piece must end convex, and the pieces
    // must cover the comb exactly.
    Pts comb = {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (bool iterate : {true, false}) {
        c_polygon* P = outer(comb);
        double a0 = polygonArea2(*P);
        std::vector<c_diagonal> all;
        std::vector<c_polygon*> result;
        c_quor q;
        testing::internal::CaptureStderr();
        q.build(*P, 0.05, true);
        P->build_all();
        std::vector<c_diagonal> first = q.cuts;
        if (iterate) iterativeDecompose(*P, q.cuts, 0.05, result, all, run, true);
        else decomposeMoreTimes(*P, q.cuts, 0.05, result, all, run, true, 0);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(first.empty());
        EXPECT_GE(all.size(), first.size());
        double total = 0;
        for (c_polygon* piece : result) {
            total += polygonArea2(*piece);
            if (iterate) {
                // Convex: no strict right turn along the counter-clockwise ring.
                const c_ply& r = piece->front();
                ply_vertex* v = r.getHead();
                do {
                    Vector2d in = v->getPos() - v->getPre()->getPos();
                    Vector2d out = v->getNext()->getPos() - v->getPos();
                    EXPECT_GE(in % out, -1e-12);
                    v = v->getNext();
                } while (v != r.getHead());
            }
        }
        EXPECT_NEAR(total, a0, 1e-9);
        if (iterate) {
            EXPECT_EQ(result.size(), 4u);
        }
        // One record per final piece.
        EXPECT_EQ(se.todolist.size(), result.size());
        if (std::find(result.begin(), result.end(), P) == result.end()) delete P;
        releaseDecomposition(result, run);
    }
}

// The final pieces consist of simple rings, whatever cuts of one pass left:
// a hole merged by a cut that no other cut follows stays a hole of its piece,
// and two cuts from one corner to the same hole (the second leaving a piece
// that touches itself at the corner) get one more cut from the hole's far
// side to the boundary.
TEST_F(QuorUse, FinalPiecesHaveSimpleRings) {
    const Pts square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Pts hole = {{4, 4}, {4, 6}, {6, 6}, {6, 4}};
    struct Case {
        const char* what;
        std::vector<int> holeEnds;  // cuts from the corner (0,0) to these hole vertices
        size_t pieces;
        size_t cuts;  // recorded cuts, one added when a piece touched itself
    };
    const Case cases[] = {
        {"one merge", {1}, 1, 1},
        {"two cuts from one corner to the hole", {1, 3}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c_polygon* P = makePolygon({{c_ply::POUT, square}, {c_ply::PIN, hole}});
        std::vector<c_diagonal> cuts, all;
        for (int k : c.holeEnds) cuts.push_back(c_diagonal(vert(*P, 0, 0), vert(*P, 1, k)));
        std::vector<c_polygon*> result;
        testing::internal::CaptureStderr();
        decomposeMoreTimes(*P, cuts, 0.05, result, all, run, true, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.size(), c.pieces);
        EXPECT_EQ(all.size(), c.cuts);
        double total = 0;
        for (c_polygon* piece : result) {
            ASSERT_FALSE(piece->empty());
            expectConsistent(piece);
            bool first = true;
            for (const c_ply& r : *piece) {
                EXPECT_EQ(r.getType(), first ? c_ply::POUT : c_ply::PIN);
                if (first) EXPECT_GT(area2(r), 0);
                else EXPECT_LT(area2(r), 0);
                first = false;
                std::vector<std::pair<double, double>> seen;
                ply_vertex* v = r.getHead();
                do {
                    seen.push_back({v->getPos()[0], v->getPos()[1]});
                    v = v->getNext();
                } while (v != r.getHead());
                std::sort(seen.begin(), seen.end());
                EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end())
                    << "a ring passes a point twice";
            }
            total += polygonArea2(*piece);
        }
        EXPECT_NEAR(total, 2 * 96.0, 1e-9);
        if (c.pieces == 1) {
            EXPECT_EQ(result[0]->size(), 2u);
        }  // the hole is back
        // A split leaves the start polygon empty; its owner releases it.
        bool split = std::find(result.begin(), result.end(), P) == result.end();
        releaseDecomposition(result, run);
        if (split) delete P;
    }
}
