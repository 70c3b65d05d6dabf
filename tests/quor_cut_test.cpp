// Cutting polygons: splits along boundary cuts, hole merges, hole cuts and the
// rewiring of the cuts that wait to be applied. Every scenario checks that the
// pieces tile the input (areas and sample-point coverage) and that every piece
// is a valid polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/quor_cut.h"

using namespace quor2d::detail;

namespace {

typedef std::vector<Point2d> Pts;
typedef std::vector<Pts> Shape;  // first ring outer (counter-clockwise), then holes (clockwise)

Pts square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}
Pts holeSquare(double x0, double y0, double side) {  // clockwise
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
}
const double kPi = 3.14159265358979323846;

// A heap polygon built from a shape, with its vertices listed ring after ring.
struct Built {
    c_polygon* poly = nullptr;
    std::vector<ply_vertex*> v;
};

Built build(const Shape& shape) {
    Built b;
    b.poly = new c_polygon();
    for (size_t i = 0; i < shape.size(); ++i) {
        c_ply ring(i == 0 ? c_ply::POUT : c_ply::PIN);
        ring.beginPoly();
        for (const Point2d& p : shape[i]) ring.addVertex(p[0], p[1]);
        ring.endPoly();
        b.poly->push_back(ring);
    }
    b.poly->build_all();
    markParentPly(b.poly);
    for (c_ply& ring : *b.poly) {
        ply_vertex* v = ring.getHead();
        do {
            b.v.push_back(v);
            v = v->next;
        } while (v != ring.getHead());
    }
    return b;
}

Pts ringPts(const c_ply& ring) {
    Pts out;
    ply_vertex* v = ring.getHead();
    do {
        out.push_back(v->getPos());
        v = v->next;
    } while (v != ring.getHead() && out.size() < 100000);
    return out;
}

double area2(const Pts& r) {
    double s = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point2d& a = r[i];
        const Point2d& b = r[(i + 1) % r.size()];
        s += a[0] * b[1] - b[0] * a[1];
    }
    return s;
}

double orient(const Point2d& a, const Point2d& b, const Point2d& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

int winding(const Pts& r, const Point2d& p) {
    int w = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point2d& a = r[i];
        const Point2d& b = r[(i + 1) % r.size()];
        if (a[1] <= p[1]) {
            if (b[1] > p[1] && orient(a, b, p) > 0) ++w;
        } else {
            if (b[1] <= p[1] && orient(a, b, p) < 0) --w;
        }
    }
    return w;
}

int winding(const Shape& s, const Point2d& p) {
    int w = 0;
    for (const Pts& r : s) w += winding(r, p);
    return w;
}

Shape shapeOf(const c_polygon& g) {
    Shape s;
    for (const c_ply& r : g) s.push_back(ringPts(r));
    return s;
}

bool strictlyInside(const Point2d& a, const Point2d& b, const Point2d& p) {
    if (std::fabs(orient(a, b, p)) > 1e-12) return false;
    if (p == a || p == b) return false;
    return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
           p[1] <= std::max(a[1], b[1]);
}

// Closed, consistently linked rings with back links to the piece; outer ring
// counter-clockwise and holes clockwise; no two edges cross and no vertex
// lies inside another edge. Zero-width bridges (two edges with the same end
// positions) are allowed: they are how merged holes look.
void expectValidPiece(c_polygon* g, const std::string& what) {
    ASSERT_FALSE(g->empty()) << what;
    std::vector<std::pair<Point2d, Point2d>> edges;
    bool first = true;
    for (c_ply& ring : *g) {
        EXPECT_EQ(ring.getType(), first ? c_ply::POUT : c_ply::PIN) << what;
        ply_vertex* h = ring.getHead();
        ASSERT_NE(h, nullptr) << what;
        EXPECT_EQ(ring.getTail(), h->pre) << what;
        int n = 0;
        ply_vertex* v = h;
        do {
            ASSERT_EQ(v->next->pre, v) << what;
            EXPECT_EQ(v->getExtra().parentPly, &ring) << what;
            EXPECT_EQ(v->getExtra().parentPolygon, g) << what;
            edges.push_back({v->getPos(), v->next->getPos()});
            v = v->next;
            ASSERT_LT(++n, 100000) << what;
        } while (v != h);
        EXPECT_GE(n, 3) << what;
        double a = area2(ringPts(ring));
        if (first) EXPECT_GT(a, 0) << what;
        else EXPECT_LT(a, 0) << what;
        first = false;
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Point2d &a = edges[i].first, &b = edges[i].second;
            const Point2d &c = edges[j].first, &d = edges[j].second;
            double o1 = orient(a, b, c), o2 = orient(a, b, d);
            double o3 = orient(c, d, a), o4 = orient(c, d, b);
            EXPECT_FALSE(o1 * o2 < 0 && o3 * o4 < 0)
                << what << ": edges cross: (" << a << ")-(" << b << ") and (" << c << ")-(" << d << ")";
            EXPECT_FALSE(strictlyInside(a, b, c) || strictlyInside(a, b, d) || strictlyInside(c, d, a) ||
                         strictlyInside(c, d, b))
                << what << ": vertex on an edge: (" << a << ")-(" << b << ") and (" << c << ")-(" << d << ")";
        }
    }
}

// The pieces cover the input exactly once: equal total area, and every sample
// point of a grid lies in as many pieces as the input covers it (0 or 1).
void expectTiling(const Shape& input, const std::vector<c_polygon*>& pieces, const std::string& what) {
    double inArea = 0;
    for (const Pts& r : input) inArea += area2(r);
    double outArea = 0;
    std::vector<Shape> shapes;
    for (c_polygon* g : pieces) {
        shapes.push_back(shapeOf(*g));
        for (const Pts& r : shapes.back()) outArea += area2(r);
    }
    EXPECT_NEAR(inArea, outArea, 1e-9 * std::max(1.0, std::fabs(inArea))) << what;

    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const Point2d& p : input[0])
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const int N = 61;
    int mismatches = 0;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Point2d p(lo[0] + (hi[0] - lo[0]) * (i + 0.3719) / N, lo[1] + (hi[1] - lo[1]) * (j + 0.6137) / N);
            int expected = winding(input, p);
            int total = 0;
            for (const Shape& s : shapes) {
                int w = winding(s, p);
                if (w != 0 && w != 1) ++mismatches;
                total += w;
            }
            if (total != expected) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

// No vertex is held by two pieces (each would free it).
void expectDisjointVertices(const std::vector<c_polygon*>& pieces, const std::string& what) {
    std::set<ply_vertex*> seen;
    for (c_polygon* g : pieces)
        for (c_ply& r : *g) {
            ply_vertex* v = r.getHead();
            do {
                EXPECT_TRUE(seen.insert(v).second) << what << ": vertex shared between rings";
                v = v->next;
            } while (v != r.getHead());
        }
}

void release(std::vector<c_polygon*>& pieces) {
    for (c_polygon* g : pieces) {
        g->destroy();
        delete g;
    }
    pieces.clear();
}

// A shape split along one cut between its vertices p and q (indices over
// all rings) into N1 and N2; everything is freed at the end of the scope.
struct OneCut {
    Built b;
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    OneCut(const Shape& shape, int p, int q) : b(build(shape)) {
        std::vector<c_diagonal> cuts = {c_diagonal(b.v[p], b.v[q])};
        std::pair<c_polygon*, c_polygon*> halves(N1, N2);
        cutPolys_new(halves, cuts[0], cuts, cuts.begin());
    }
    ~OneCut() {
        dropRingsKeepVertices(*b.poly);
        delete b.poly;
        std::vector<c_polygon*> pieces = {N1, N2};
        release(pieces);
    }
};

// Applies cuts in order the way the decomposition driver dispatches them, and
// frees the polygons a split leaves empty.
struct Applier {
    std::vector<c_polygon*> pieces;
    int skipped = 0;

    void run(c_polygon* input, std::vector<c_diagonal>& cuts) {
        pieces = {input};
        markParentPly(input);
        for (auto it = cuts.begin(); it != cuts.end(); ++it) {
            c_diagonal& cut = *it;
            ply_vertex* P = cut.getV1();
            ply_vertex* Q = cut.getV2();
            c_ply* RP = P->getExtra().parentPly;
            c_ply* RQ = Q->getExtra().parentPly;
            c_polygon* G = P->getExtra().parentPolygon;
            bool outP = RP->getType() == c_ply::POUT;
            bool outQ = RQ->getType() == c_ply::POUT;
            if (outP && outQ) {
                c_polygon* N1 = new c_polygon();
                c_polygon* N2 = new c_polygon();
                std::pair<c_polygon*, c_polygon*> halves(N1, N2);
                EXPECT_TRUE(cutPolys_new(halves, cut, cuts, it));
                if (N2->empty()) {  // not applied: G's rings were handed to N1 whole
                    ++skipped;
                    G->splice(G->end(), *N1);
                    G->all_vertices.clear();
                    G->build_all();
                    markParentPly(G);
                    delete N1;
                    delete N2;
                    continue;
                }
                pieces.erase(std::find(pieces.begin(), pieces.end(), G));
                pieces.push_back(N1);
                pieces.push_back(N2);
                dropRingsKeepVertices(*G);
                delete G;
            } else if (RP == RQ) {
                c_polygon* H = cutHole(cut, cuts, it);
                if (H->empty()) {
                    ++skipped;
                    delete H;
                    continue;
                }
                pieces.push_back(H);
            } else {
                c_ply* survivor = outQ ? RQ : RP;
                c_ply* absorbed = outQ ? RP : RQ;
                if (!merge2Holes(cut, cuts, it, survivor)) {
                    ++skipped;
                    continue;
                }
                EXPECT_TRUE(removeRing(*G, absorbed));
                markParentPly(G);
            }
        }
    }
};

struct Scenario {
    const char* name;
    Shape shape;
    std::vector<std::pair<int, int>> cuts;  // vertex indices, ring after ring
    int pieces;
    int skipped;
};

Shape lShape() { return {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}; }
Shape hexagon() {
    Pts r;
    for (int i = 0; i < 6; ++i) r.push_back(Point2d(std::cos(i * kPi / 3), std::sin(i * kPi / 3)));
    return {r};
}
Shape star() {  // 8 vertices, even ones on the tips, odd ones reflex
    Pts r;
    for (int i = 0; i < 8; ++i) {
        double rad = (i % 2 == 0) ? 2.0 : 0.8;
        r.push_back(Point2d(rad * std::cos(i * kPi / 4), rad * std::sin(i * kPi / 4)));
    }
    return {r};
}
// Outer square [0,10]^2: 0 (0,0), 1 (10,0), 2 (10,10), 3 (0,10); hole [4,6]^2:
// 4 (4,4), 5 (4,6), 6 (6,6), 7 (6,4).
Shape squareWithHole() { return {square(0, 0, 10), holeSquare(4, 4, 2)}; }
// Outer square; hole A [6,8]x[1,3] below the diagonal 0-2 (vertices 4..7);
// hole B [1,3]x[6,8] above it (vertices 8..11).
Shape squareTwoHoles() { return {square(0, 0, 10), holeSquare(6, 1, 2), holeSquare(1, 6, 2)}; }
// Outer square 0..3; U-shaped hole open at the top (vertices 4..11, clockwise):
// 4 (3,3), 5 (3,7), 6 (4,7), 7 (4,4), 8 (6,4), 9 (6,7), 10 (7,7), 11 (7,3).
Shape squareWithU() { return {square(0, 0, 10), {{3, 3}, {3, 7}, {4, 7}, {4, 4}, {6, 4}, {6, 7}, {7, 7}, {7, 3}}}; }
// Outer square 0..3; hole A [1,2]^2 (4..7); the U hole of squareWithU
// (8..15: 8 (3,3), 9 (3,7), 10 (4,7), 11 (4,4), 12 (6,4), 13 (6,7), 14 (7,7),
// 15 (7,3)); hole S [4.5,5.5]x[5,6] between the U's arms (16..19: 16 (4.5,5),
// 17 (4.5,6), 18 (5.5,6), 19 (5.5,5)); hole B [8,9]x[1,2] (20..23). The cut
// 10-13 closes the U's opening: S lies in the separated region, A and B not.
Shape squareWithUAndIsland() {
    return {square(0, 0, 10),
            holeSquare(1, 1, 1),
            {{3, 3}, {3, 7}, {4, 7}, {4, 4}, {6, 4}, {6, 7}, {7, 7}, {7, 3}},
            holeSquare(4.5, 5, 1),
            holeSquare(8, 1, 1)};
}
// Outer square 0..3; hole 4..7 [4,6]^2; small hole 8..11 inside the triangle
// (0,0), (4,4), (4,6), next to the hole's corner (4,4); small hole 12..15
// [7,8]x[0.5,1.5], seen from (0,0) between the x axis and the diagonal.
Shape squareThreeHoles() {
    return {square(0, 0, 10), holeSquare(4, 4, 2), holeSquare(2.9, 3.9, 0.2), holeSquare(7, 0.5, 1)};
}

std::vector<Scenario> scenarios() {
    // clang-format off
    return {
        {"convex square, one diagonal", {square(0, 0, 1)}, {{0, 2}}, 2, 0},
        {"hexagon fan from one vertex", hexagon(), {{0, 2}, {0, 3}, {0, 4}}, 4, 0},
        {"hexagon fan, middle cut first", hexagon(), {{0, 3}, {0, 2}, {0, 4}}, 4, 0},
        {"hexagon fan, cuts reversed", hexagon(), {{3, 0}, {2, 0}, {0, 4}}, 4, 0},
        {"hexagon inner triangle, cuts chained end to end", hexagon(), {{0, 2}, {2, 4}, {4, 0}}, 4, 0},
        {"hexagon inner triangle, reversed ends", hexagon(), {{2, 0}, {4, 2}, {0, 4}}, 4, 0},
        {"L shape at its reflex vertex", lShape(), {{3, 0}}, 2, 0},
        {"star: cut off every tip", star(), {{1, 3}, {3, 5}, {5, 7}, {7, 1}}, 5, 0},
        {"star: tips in mixed order and orientation", star(), {{5, 3}, {1, 7}, {3, 1}, {7, 5}}, 5, 0},
        {"star: fan from one reflex vertex", star(), {{1, 3}, {1, 5}, {1, 7}, {5, 3}, {7, 5}}, 6, 0},
        {"square with holes on both sides of the cut", squareTwoHoles(), {{0, 2}}, 2, 0},
        {"hole merged into the boundary, then four splits", squareWithHole(),
         {{0, 4}, {6, 2}, {1, 7}, {3, 5}}, 4, 0},
        {"hole to boundary, cut given hole end first", squareWithHole(), {{4, 0}, {2, 6}}, 2, 0},
        {"two holes joined, then joined to the boundary, then split", squareTwoHoles(),
         {{4, 11}, {0, 4}, {9, 2}}, 2, 0},
        {"merges sharing the end at the hole corner (short cut in the narrow corner)", squareThreeHoles(),
         {{0, 4}, {4, 10}, {0, 12}, {5, 3}, {6, 2}, {7, 1}}, 4, 0},
        {"U-shaped hole closed by a cut", squareWithU(), {{6, 9}}, 2, 0},
        {"U hole cut, then cuts from its ends on both sides", squareWithU(),
         {{6, 9}, {6, 8}, {6, 3}, {9, 2}, {0, 4}, {11, 1}}, 6, 0},
        {"U hole closed around another hole", squareWithUAndIsland(), {{10, 13}}, 2, 0},
        {"U hole closed around another hole, which is then merged and cut", squareWithUAndIsland(),
         {{10, 13}, {16, 11}, {18, 13}, {0, 4}, {1, 20}}, 3, 0},
        // Faulty cut lists: the cuts that cannot be applied are skipped and
        // the pieces stay valid.
        {"crossing cuts: the second spans two pieces", {square(0, 0, 1)}, {{0, 2}, {1, 3}}, 2, 1},
        {"the same cut twice", {square(0, 0, 1)}, {{0, 2}, {0, 2}}, 2, 1},
        {"the same cut twice, reversed", {square(0, 0, 1)}, {{0, 2}, {2, 0}}, 2, 1},
        {"cut along a boundary edge", {square(0, 0, 1)}, {{0, 1}}, 1, 1},
        {"cut through the outside of an L", lShape(), {{2, 4}}, 1, 1},
        {"hole-to-boundary cut crossing an applied split", squareTwoHoles(), {{0, 2}, {5, 3}}, 2, 1},
        {"hole cut through the inside of the hole", squareWithHole(), {{4, 6}}, 1, 1},
        {"hole cut along a hole edge", squareWithHole(), {{4, 5}}, 1, 1},
    };
    // clang-format on
}

}  // namespace

TEST(QuorCutSplit, SquareDiagonalGivesTwoTrianglesWithDuplicatedEnds) {
    Built b = build({square(0, 0, 1)});
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[0], b.v[2])};
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    std::pair<c_polygon*, c_polygon*> halves(N1, N2);
    EXPECT_TRUE(cutPolys_new(halves, cuts[0], cuts, cuts.begin()));

    ASSERT_EQ(N1->size(), 1u);
    ASSERT_EQ(N2->size(), 1u);
    ply_vertex* a = N1->front().getHead();
    EXPECT_EQ(a, b.v[0]);
    ply_vertex* d2 = a->next;  // duplicate of vertex 2
    EXPECT_NE(d2, b.v[2]);
    EXPECT_EQ(d2->getPos(), b.v[2]->getPos());
    EXPECT_EQ(d2->next, b.v[3]);
    EXPECT_EQ(b.v[3]->next, a);
    ply_vertex* c = N2->front().getHead();
    EXPECT_EQ(c, b.v[2]);
    ply_vertex* d0 = c->next;  // duplicate of vertex 0
    EXPECT_NE(d0, b.v[0]);
    EXPECT_EQ(d0->getPos(), b.v[0]->getPos());
    EXPECT_EQ(d0->next, b.v[1]);
    EXPECT_EQ(b.v[1]->next, c);
    // The applied cut keeps its ends, which now lie in different pieces.
    EXPECT_EQ(cuts[0].getV1(), b.v[0]);
    EXPECT_EQ(cuts[0].getV2(), b.v[2]);
    EXPECT_EQ(N1->all_vertices.size(), 3u);
    EXPECT_EQ(N2->all_vertices.size(), 3u);

    dropRingsKeepVertices(*b.poly);
    delete b.poly;
    std::vector<c_polygon*> pieces = {N1, N2};
    expectValidPiece(N1, "first");
    expectValidPiece(N2, "second");
    expectTiling({square(0, 0, 1)}, pieces, "square");
    release(pieces);
}

TEST(QuorCutSplit, RemainingCutsFollowTheirFarEnd) {
    // Hexagon split by 0-3. Ring A = 0, 3', 4, 5; ring B = 3, 0', 1, 2.
    Built b = build(hexagon());
    std::vector<c_diagonal> cuts = {
        c_diagonal(b.v[0], b.v[3]),  // applied
        c_diagonal(b.v[0], b.v[2]),  // far end in B: 0 -> 0'
        c_diagonal(b.v[4], b.v[0]),  // far end in A: keeps 0
        c_diagonal(b.v[1], b.v[3]),  // far end in B: keeps 3
        c_diagonal(b.v[3], b.v[5]),  // far end in A: 3 -> 3'
        c_diagonal(b.v[5], b.v[1]),  // neither end is 0 or 3: untouched (it crosses)
    };
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    std::pair<c_polygon*, c_polygon*> halves(N1, N2);
    cutPolys_new(halves, cuts[0], cuts, cuts.begin());
    ply_vertex* d0 = b.v[3]->next;
    ply_vertex* d3 = b.v[0]->next;

    EXPECT_EQ(cuts[0].getV1(), b.v[0]);
    EXPECT_EQ(cuts[0].getV2(), b.v[3]);
    EXPECT_EQ(cuts[1].getV1(), d0);
    EXPECT_EQ(cuts[1].getV2(), b.v[2]);
    EXPECT_EQ(cuts[2].getV1(), b.v[4]);
    EXPECT_EQ(cuts[2].getV2(), b.v[0]);
    EXPECT_EQ(cuts[3].getV1(), b.v[1]);
    EXPECT_EQ(cuts[3].getV2(), b.v[3]);
    EXPECT_EQ(cuts[4].getV1(), d3);
    EXPECT_EQ(cuts[4].getV2(), b.v[5]);
    EXPECT_EQ(cuts[5].getV1(), b.v[5]);
    EXPECT_EQ(cuts[5].getV2(), b.v[1]);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(cuts[i].getV1()->getExtra().parentPolygon, cuts[i].getV2()->getExtra().parentPolygon) << i;
        EXPECT_NEAR(cuts[i].length, std::sqrt(3.0), 1e-12) << i;
    }

    dropRingsKeepVertices(*b.poly);
    delete b.poly;
    std::vector<c_polygon*> pieces = {N1, N2};
    release(pieces);
}

TEST(QuorCutSplit, CutsBeforeTheAppliedOneAreNotTouched) {
    Built b = build(hexagon());
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[0], b.v[2]), c_diagonal(b.v[0], b.v[3])};
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    std::pair<c_polygon*, c_polygon*> halves(N1, N2);
    cutPolys_new(halves, cuts[1], cuts, cuts.begin() + 1);
    EXPECT_EQ(cuts[0].getV1(), b.v[0]);  // would belong to 0' if it were still to come
    EXPECT_EQ(cuts[0].getV2(), b.v[2]);
    dropRingsKeepVertices(*b.poly);
    delete b.poly;
    std::vector<c_polygon*> pieces = {N1, N2};
    release(pieces);
}

TEST(QuorCutSplit, HoleGoesToThePieceThatEnclosesIt) {
    Built b = build(squareTwoHoles());
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[0], b.v[2])};
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    std::pair<c_polygon*, c_polygon*> halves(N1, N2);
    cutPolys_new(halves, cuts[0], cuts, cuts.begin());
    // Ring A (0, 2', 3) is the upper-left triangle and gets hole B; ring B
    // (2, 0', 1) is the lower-right one and gets hole A.
    ASSERT_EQ(N1->size(), 2u);
    ASSERT_EQ(N2->size(), 2u);
    EXPECT_EQ(std::next(N1->begin())->getHead(), b.v[8]);
    EXPECT_EQ(std::next(N2->begin())->getHead(), b.v[4]);
    EXPECT_EQ(b.v[8]->getExtra().parentPolygon, N1);
    EXPECT_EQ(b.v[8]->getExtra().parentPly, &*std::next(N1->begin()));
    EXPECT_EQ(b.v[4]->getExtra().parentPolygon, N2);
    EXPECT_EQ(N1->all_vertices.size(), 7u);
    dropRingsKeepVertices(*b.poly);
    delete b.poly;
    std::vector<c_polygon*> pieces = {N1, N2};
    release(pieces);
}

// After a split, every vertex of both new rings carries the normal and reflex
// flag of its current edges: the cut ends and their duplicates (a reflex
// corner that becomes convex or straight, a straight vertex that becomes
// two corners) as much as the vertices the cut did not touch.
TEST(QuorCutSplit, VertexGeometryFollowsTheNewEdges) {
    struct Case {
        std::string name;
        Shape shape;
        int p, q;
    };
    const Pts ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    const Pts ell7 = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    const std::vector<Case> cases = {
        {"square diagonal", {square(0, 0, 10)}, 0, 2},
        {"reflex corner split into two convex ones", {ell}, 3, 0},
        {"reflex corner to a straight vertex", {ell7}, 4, 1},
        {"cut with a hole on one side", squareTwoHoles(), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneCut split(c.shape, c.p, c.q);
        ASSERT_FALSE(split.N2->empty());
        for (c_polygon* g : {split.N1, split.N2}) {
            ply_vertex* v = g->front().getHead();
            do {
                const Vector2d normal = v->getNormal();
                const bool reflex = v->isReflex();
                ply_vertex fresh(v->getPos());
                fresh.next = v->next;
                fresh.pre = v->pre;
                fresh.computeExtraInfo();
                EXPECT_EQ(normal[0], fresh.getNormal()[0]) << v->getPos()[0] << "," << v->getPos()[1];
                EXPECT_EQ(normal[1], fresh.getNormal()[1]) << v->getPos()[0] << "," << v->getPos()[1];
                EXPECT_EQ(reflex, fresh.isReflex()) << v->getPos()[0] << "," << v->getPos()[1];
                v = v->next;
            } while (v != g->front().getHead());
        }
    }
}

// Every hole lands in the piece whose boundary winds around it, also when
// the ray from its head runs along boundary edges and through boundary
// vertices, when the hole lies a hair's breadth from the cut, when its head
// lies on a line through two boundary vertices, and with many holes.
TEST(QuorCutSplit, EveryHoleGoesToTheSideThatHoldsIt) {
    struct Case {
        std::string name;
        Shape shape;
        int p, q;  // cut ends (indices over all rings)
    };
    // An L-shaped boundary with its step edge at y = 5.
    const Pts ell = {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 10}, {0, 10}};
    // The same with its step edge tilted by 2e-13: the ray from a head at
    // y = 5 meets it, far from the edge but close to its line.
    const Pts tilted = {{0, 0}, {10, 0}, {10, 5 - 1e-13}, {20, 5 + 1e-13}, {20, 10}, {0, 10}};
    const double eps = 1e-11;
    // A thin clockwise triangle below the diagonal y = x of [0,10]^2, one
    // edge parallel to it at about 7e-12.
    const Pts hairline = {{5, 5 - eps}, {6, 6 - eps}, {6, 4}};
    // Boundary with collinear vertices on every side; the hole heads lie on
    // lines through two boundary vertices.
    const Pts octo = {{0, 0}, {4, 0}, {8, 0}, {8, 4}, {8, 8}, {4, 8}, {0, 8}, {0, 4}};
    Shape many = {square(0, 0, 100)};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != j) many.push_back(holeSquare(5 + 20 * i, 5 + 20 * j, 4));
    // clang-format off
    const std::vector<Case> cases = {
        {"ray from the head along an edge and through vertices", {ell, holeSquare(2, 5, 1), holeSquare(14, 6, 1)}, 1, 5},
        {"ray from the head along the line of a tilted edge", {tilted, holeSquare(2, 5, 1), holeSquare(14, 6, 1)}, 1, 5},
        {"head on the level of a boundary vertex", {ell, holeSquare(6, 5, 1), holeSquare(1, 1, 1)}, 1, 5},
        {"hole a hair's breadth from the cut", {square(0, 0, 10), hairline, holeSquare(1, 7, 1)}, 0, 2},
        {"heads on lines through boundary vertices",
         {octo, holeSquare(2, 5, 1), holeSquare(4, 2, 1), holeSquare(6, 2, 1), holeSquare(1, 3, 1)}, 0, 4},
        {"twenty holes", many, 0, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneCut split(c.shape, c.p, c.q);
        ASSERT_FALSE(split.N2->empty());
        size_t holes = 0;
        for (c_polygon* g : {split.N1, split.N2}) {
            const Pts outer = ringPts(g->front());
            for (auto h = std::next(g->begin()); h != g->end(); ++h, ++holes) {
                // The mean of a convex hole's corners lies inside it, so on its side of the cut.
                Point2d m(0, 0);
                const Pts hp = ringPts(*h);
                for (const Point2d& x : hp) m = m + (x - Point2d(0, 0)) / (double)hp.size();
                EXPECT_EQ(winding(outer, m), 1) << "hole headed at " << hp[0][0] << "," << hp[0][1];
            }
            expectValidPiece(g, c.name);
        }
        EXPECT_EQ(holes, c.shape.size() - 1);
    }
}

TEST(QuorCutMerge, HoleJoinsBoundaryThroughABridge) {
    Built b = build(squareWithHole());
    c_ply* outer = &b.poly->front();
    c_ply* hole = &*std::next(b.poly->begin());
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[0], b.v[4])};
    EXPECT_TRUE(merge2Holes(cuts[0], cuts, cuts.begin(), outer));
    EXPECT_TRUE(removeRing(*b.poly, hole));
    ASSERT_EQ(b.poly->size(), 1u);
    EXPECT_EQ(outer->getType(), c_ply::POUT);
    EXPECT_EQ(outer->getHead(), b.v[0]);
    // boundary 0, then the bridge to the hole, around the hole clockwise, back
    // along the bridge, then the rest of the boundary.
    Pts expected = {{0, 0}, {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(ringPts(*outer), expected);
    EXPECT_EQ(b.poly->all_vertices.size(), 10u);
    EXPECT_NEAR(area2(ringPts(*outer)), 2 * (100 - 4), 1e-9);
    EXPECT_NEAR(outer->getArea(), 2 * (100 - 4), 1e-3);  // cached area recomputed for the merged ring
    expectValidPiece(b.poly, "merged");
    std::vector<c_polygon*> pieces = {b.poly};
    expectTiling(squareWithHole(), pieces, "merged");
    release(pieces);
}

TEST(QuorCutMerge, TwoHolesBecomeOneHole) {
    Built b = build(squareTwoHoles());
    c_ply* holeA = &*std::next(b.poly->begin());
    c_ply* holeB = &*std::next(b.poly->begin(), 2);
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[4], b.v[11])};  // (6,1) to (3,6)
    EXPECT_TRUE(merge2Holes(cuts[0], cuts, cuts.begin(), holeA));
    EXPECT_TRUE(removeRing(*b.poly, holeB));
    ASSERT_EQ(b.poly->size(), 2u);
    EXPECT_EQ(holeA->getType(), c_ply::PIN);
    EXPECT_EQ(ringPts(*holeA).size(), 10u);
    EXPECT_NEAR(area2(ringPts(*holeA)), -16, 1e-9);
    EXPECT_NEAR(holeA->getArea(), -16, 1e-3);
    expectValidPiece(b.poly, "two holes");
    std::vector<c_polygon*> pieces = {b.poly};
    expectTiling(squareTwoHoles(), pieces, "two holes");
    release(pieces);
}

TEST(QuorCutMerge, RemainingCutsTakeTheInstanceWhoseCornerTheyLeaveInto) {
    // Bridge 0 (0,0) - 4 (4,4). At 4 the duplicate 4' holds the corner between
    // the bridge and the edge to 5 (4,6); at 0 the duplicate 0' holds the
    // corner between the edge to 1 (10,0) and the bridge.
    Built b = build(squareThreeHoles());
    c_ply* outer = &b.poly->front();
    std::vector<c_diagonal> cuts = {
        c_diagonal(b.v[0], b.v[4]),   // applied
        c_diagonal(b.v[4], b.v[10]),  // short cut into the narrow corner at 4: -> 4'
        c_diagonal(b.v[3], b.v[4]),   // 4's other side of the bridge, towards (0,10): -> 4'
        c_diagonal(b.v[4], b.v[1]),   // towards (10,0): keeps 4
        c_diagonal(b.v[12], b.v[0]),  // from (7,0.5), below the bridge: -> 0'
        c_diagonal(b.v[0], b.v[9]),   // towards the small hole above the bridge: keeps 0
    };
    ASSERT_TRUE(merge2Holes(cuts[0], cuts, cuts.begin(), outer));
    ply_vertex* d0 = b.v[4]->next;  // 0', successor of 4
    ply_vertex* d4 = b.v[0]->next;  // 4', successor of 0
    EXPECT_EQ(d0->getPos(), b.v[0]->getPos());
    EXPECT_EQ(d4->getPos(), b.v[4]->getPos());
    EXPECT_EQ(cuts[1].getV1(), d4);
    EXPECT_EQ(cuts[2].getV2(), d4);
    EXPECT_EQ(cuts[3].getV1(), b.v[4]);
    EXPECT_EQ(cuts[4].getV2(), d0);
    EXPECT_EQ(cuts[5].getV1(), b.v[0]);
    EXPECT_NEAR(cuts[4].length, std::sqrt(49.25), 1e-12);
    removeRing(*b.poly, &*std::next(b.poly->begin()));
    markParentPly(b.poly);
    b.poly->destroy();
    delete b.poly;
}

TEST(QuorCutMerge, EndsInDifferentPolygonsAreNotMerged) {
    Built b = build(squareTwoHoles());
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[0], b.v[2]), c_diagonal(b.v[5], b.v[3])};
    c_polygon* N1 = new c_polygon();
    c_polygon* N2 = new c_polygon();
    std::pair<c_polygon*, c_polygon*> halves(N1, N2);
    cutPolys_new(halves, cuts[0], cuts, cuts.begin());
    dropRingsKeepVertices(*b.poly);
    delete b.poly;
    Shape before1 = shapeOf(*N1), before2 = shapeOf(*N2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(merge2Holes(cuts[1], cuts, cuts.begin() + 1, N2->front().getHead()->getExtra().parentPly));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("! Warning: cut skipped"), std::string::npos) << err;
    EXPECT_EQ(shapeOf(*N1), before1);
    EXPECT_EQ(shapeOf(*N2), before2);
    std::vector<c_polygon*> pieces = {N1, N2};
    release(pieces);
}

TEST(QuorCutHole, UShapedHoleClosedByACut) {
    Built b = build(squareWithU());
    c_ply* K = &*std::next(b.poly->begin());
    // 6 (4,7) to 9 (6,7) closes the opening of the U.
    std::vector<c_diagonal> cuts = {
        c_diagonal(b.v[6], b.v[9]), c_diagonal(b.v[6], b.v[8]),  // into the separated region: instance on the new piece
        c_diagonal(b.v[3], b.v[6]),                              // into the rest: instance on the enlarged hole
        c_diagonal(b.v[9], b.v[7]),                              // into the separated region
        c_diagonal(b.v[2], b.v[9]),                              // into the rest
    };
    c_polygon* H = cutHole(cuts[0], cuts, cuts.begin());
    ASSERT_EQ(H->size(), 1u);
    c_ply& piece = H->front();
    EXPECT_EQ(piece.getType(), c_ply::POUT);
    Pts pp = ringPts(piece);
    EXPECT_EQ(pp.size(), 4u);
    EXPECT_NEAR(area2(pp), 2 * 6.0, 1e-9);  // [4,6] x [4,7]
    ASSERT_EQ(b.poly->size(), 2u);
    EXPECT_EQ(K->getType(), c_ply::PIN);
    EXPECT_EQ(ringPts(*K).size(), 6u);
    EXPECT_NEAR(area2(ringPts(*K)), -2 * 16.0, 1e-9);  // [3,7] x [3,7]
    EXPECT_NEAR(K->getArea(), -2 * 16.0, 1e-3);
    EXPECT_NEAR(piece.getArea(), 2 * 6.0, 1e-3);

    auto onPiece = [&](ply_vertex* v) { return v->getExtra().parentPolygon == H; };
    EXPECT_TRUE(onPiece(cuts[1].getV1()));
    EXPECT_TRUE(onPiece(cuts[1].getV2()));
    EXPECT_FALSE(onPiece(cuts[2].getV2()));
    EXPECT_EQ(cuts[2].getV2()->getExtra().parentPly, K);
    EXPECT_TRUE(onPiece(cuts[3].getV1()));
    EXPECT_EQ(cuts[4].getV2()->getExtra().parentPly, K);
    EXPECT_EQ(cuts[2].getV2()->getPos(), Point2d(4, 7));
    EXPECT_EQ(cuts[4].getV2()->getPos(), Point2d(6, 7));

    std::vector<c_polygon*> pieces = {b.poly, H};
    expectValidPiece(b.poly, "rest");
    expectValidPiece(H, "piece");
    expectTiling(squareWithU(), pieces, "U");
    expectDisjointVertices(pieces, "U");
    release(pieces);
}

// Holes lying in the region a hole cut separates go to the new piece with
// their ring objects; the other holes stay, in their order.
TEST(QuorCutHole, HolesInTheSeparatedRegionMoveToTheNewPiece) {
    Built b = build(squareWithUAndIsland());
    std::vector<c_ply*> rings;
    for (c_ply& r : *b.poly) rings.push_back(&r);
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[10], b.v[13]), c_diagonal(b.v[16], b.v[11])};
    c_polygon* H = cutHole(cuts[0], cuts, cuts.begin());
    ASSERT_EQ(H->size(), 2u);
    EXPECT_EQ(&*std::next(H->begin()), rings[3]);  // S, the same ring object
    EXPECT_EQ(ringPts(*rings[3]), holeSquare(4.5, 5, 1));
    ASSERT_EQ(b.poly->size(), 4u);
    std::vector<c_ply*> kept;
    for (c_ply& r : *b.poly) kept.push_back(&r);
    EXPECT_EQ(kept, (std::vector<c_ply*>{rings[0], rings[1], rings[2], rings[4]}));
    // Parent links and vertex tables follow the move: the cut from S to the
    // U's inner corner now lies in the new piece.
    EXPECT_EQ(cuts[1].getV1()->getExtra().parentPolygon, H);
    EXPECT_EQ(cuts[1].getV2()->getExtra().parentPolygon, H);
    EXPECT_EQ(H->all_vertices.size(), 8u);
    EXPECT_EQ(b.poly->all_vertices.size(), 4u + 4u + 6u + 4u);
    std::vector<c_polygon*> pieces = {b.poly, H};
    expectValidPiece(b.poly, "rest");
    expectValidPiece(H, "piece");
    expectTiling(squareWithUAndIsland(), pieces, "U around a hole");
    release(pieces);
}

TEST(QuorCutScenario, PiecesTileTheInput) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        Built b = build(s.shape);
        std::vector<c_diagonal> cuts;
        for (auto& c : s.cuts) cuts.push_back(c_diagonal(b.v[c.first], b.v[c.second]));
        Applier ap;
        testing::internal::CaptureStderr();
        ap.run(b.poly, cuts);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ap.skipped, s.skipped);
        if (s.skipped > 0) EXPECT_NE(err.find("! Warning: cut skipped"), std::string::npos) << err;
        else EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
        EXPECT_EQ((int)ap.pieces.size(), s.pieces);
        for (c_polygon* g : ap.pieces) expectValidPiece(g, s.name);
        expectTiling(s.shape, ap.pieces, s.name);
        expectDisjointVertices(ap.pieces, s.name);
        release(ap.pieces);
    }
}

// Merged holes that no later cut used come back as holes: the ring along the
// bridges splits into the outer boundary and one hole per bridge, and the
// retracing vertex instances are handed back.
TEST(QuorCutMerge, BridgesNoCutUsedBecomeHolesAgain) {
    Built b = build(squareTwoHoles());
    c_ply* outer = &b.poly->front();
    c_ply* holeA = &*std::next(b.poly->begin());
    c_ply* holeB = &*std::next(b.poly->begin(), 2);
    std::vector<c_diagonal> cuts = {c_diagonal(b.v[4], b.v[11]), c_diagonal(b.v[0], b.v[4])};
    ASSERT_TRUE(merge2Holes(cuts[0], cuts, cuts.begin(), holeA));  // the two holes join
    EXPECT_TRUE(removeRing(*b.poly, holeB));
    markParentPly(b.poly);
    ASSERT_TRUE(merge2Holes(cuts[1], cuts, cuts.begin() + 1, outer));  // and join the boundary
    EXPECT_TRUE(removeRing(*b.poly, holeA));
    markParentPly(b.poly);
    ASSERT_EQ(b.poly->size(), 1u);

    std::vector<ply_vertex*> dropped;
    EXPECT_EQ(splitBridges(*b.poly, dropped), 2);
    EXPECT_EQ(dropped.size(), 4u);
    ASSERT_EQ(b.poly->size(), 3u);
    for (c_ply& r : *b.poly) r.doInit();
    b.poly->all_vertices.clear();
    b.poly->build_all();
    markParentPly(b.poly);
    EXPECT_EQ(ringPts(b.poly->front()).size(), 4u);
    for (auto it = std::next(b.poly->begin()); it != b.poly->end(); ++it) {
        EXPECT_EQ(ringPts(*it).size(), 4u);
        EXPECT_NEAR(area2(ringPts(*it)), -8, 1e-9);
    }
    expectValidPiece(b.poly, "holes restored");
    std::vector<c_polygon*> pieces = {b.poly};
    expectTiling(squareTwoHoles(), pieces, "holes restored");
    // Nothing left to split; a ring without bridges stays as it is.
    EXPECT_EQ(splitBridges(*b.poly, dropped), 0);
    EXPECT_EQ(dropped.size(), 4u);
    for (ply_vertex* v : dropped) delete v;
    release(pieces);
}
