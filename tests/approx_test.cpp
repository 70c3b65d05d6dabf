// Polyline simplification: the chain method (approximate and its parts) and
// Douglas-Peucker, on straight, L-shaped, noisy and degenerate chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "src/dp_approx.h"
#include "src/poly_approx.h"
#include "src/polygon.h"
#include "tests/pointer_chain.h"

using namespace quor2d::detail;

namespace {

// An open polyline built through c_plyline; vertices are named by index.
struct Line {
    c_plyline pl;
    std::vector<ply_vertex*> v;
    explicit Line(const std::vector<Point2d>& pts) {
        pl.beginPoly();
        for (const Point2d& p : pts) v.push_back(pl.addVertex(p[0], p[1], false));
        pl.endPoly();
        for (size_t i = 0; i < v.size(); ++i) v[i]->vid = (int)i;
    }
    ~Line() { pl.destroy(); }
    static std::vector<int> indices(const std::list<ply_vertex*>& l) {
        std::vector<int> r;
        for (ply_vertex* x : l) r.push_back(x->vid);
        return r;
    }
};

std::vector<Point2d> straight(int n) {
    std::vector<Point2d> p;
    for (int i = 0; i < n; ++i) p.push_back(Point2d(0.1 * i, 0.05 * i));
    return p;
}

// Horizontal leg of n vertices to the corner (index n-1), then a vertical leg
// of n-1 more vertices.
std::vector<Point2d> lshape(int n) {
    std::vector<Point2d> p;
    for (int i = 0; i < n; ++i) p.push_back(Point2d(0.1 * i, 0));
    for (int i = 1; i < n; ++i) p.push_back(Point2d(0.1 * (n - 1), 0.1 * i));
    return p;
}

// Deterministic small noise in [-amp, amp] perpendicular to each leg.
std::vector<Point2d> noisy(std::vector<Point2d> p, double amp, bool lshaped, int n) {
    unsigned s = 12345;
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        if (lshaped && (int)i == n - 1) continue;  // keep the corner exact
        s = s * 1103515245u + 12345u;
        double r = ((s >> 8) % 2001) / 1000.0 - 1.0;
        if (lshaped && (int)i > n - 1) p[i] = Point2d(p[i][0] + amp * r, p[i][1]);
        else p[i] = Point2d(p[i][0], p[i][1] + amp * r);
    }
    return p;
}

struct ApproxCase {
    std::string name;
    std::vector<Point2d> pts;
    double tol;
    std::vector<int> expected;
};

// Every result is a subsequence of the chain from head to tail.
void expectOrderedSubset(const std::list<ply_vertex*>& out, const Line& l) {
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), l.v.front());
    EXPECT_EQ(out.back(), l.v.back());
    int last = -1;
    for (ply_vertex* x : out) {
        EXPECT_GE(x->vid, last);
        last = x->vid;
    }
}

// A walk of n steps on a grid of 0.25: mostly right, sometimes up or down
// or in place, so that equal distances and repeated positions are common.
std::vector<Point2d> gridWalk(std::mt19937& rng, int n) {
    std::vector<Point2d> p;
    int x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
        p.push_back(Point2d(x * 0.25, y * 0.25));
        int step = (int)(rng() % 6);
        if (step < 3) x += 1;
        else if (step == 3) y += 1;
        else if (step == 4) y -= 1;
    }
    return p;
}

}  // namespace

TEST(ApproxTest, FurthestPicksFirstFarthestOrEnd) {
    struct C {
        std::string name;
        std::vector<Point2d> pts;
        int expected;
    };
    const std::vector<C> cases = {
        {"straight: the end", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 3},
        {"single bump", {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}}, 2},
        {"tie: the first", {{0, 0}, {1, 1}, {2, -1}, {3, 0}}, 1},
        {"beyond the ends counts by line distance", {{0, 0}, {-1, 0.5}, {1, 0.2}, {2, 0}}, 1},
        {"coinciding ends: the end", {{0, 0}, {1, 1}, {0, 0}}, 2},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.pts);
        EXPECT_EQ(furthest(l.v.front(), l.v.back())->vid, c.expected);
    }
}

TEST(ApproxTest, ChainMethodOnTypicalChains) {
    const int n = 11;  // L corner at index 10
    const std::vector<ApproxCase> cases = {
        {"two vertices", {{0, 0}, {1, 1}}, 0.05, {0, 1}},
        {"straight", straight(20), 0.05, {0, 19}},
        {"straight, tiny tol", straight(20), 1e-9, {0, 19}},
        {"L-shape", lshape(n), 0.05, {0, n - 1, 2 * n - 2}},
        {"noisy L within tol", noisy(lshape(n), 0.01, true, n), 0.05, {0, n - 1, 2 * n - 2}},
        // The first pass always inserts the farthest vertex as a seed.
        {"L-shape, tol above the corner's deviation", lshape(n), 2.0, {0, n - 1, 2 * n - 2}},
        {"repeated positions on a straight line", {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.05, {0, 5}},
        // Vertices 1 and 2 lie at distances that differ in double but not
        // once rounded to float: the first of them is the seed.
        {"distances equal once rounded: the first", {{0, 0}, {1, 1.0}, {2, 1.0 + 1e-9}, {3, 0}}, 0.5, {0, 1, 3}},
        {"same, three close vertices", {{0, 0}, {1, 1.0}, {2, 1.0 + 1e-9}, {3, 1.0}, {4, 0}}, 2.0, {0, 1, 4}},
    };
    for (const ApproxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.pts);
        std::list<ply_vertex*> out;
        approximate(l.pl, c.tol, out);
        expectOrderedSubset(out, l);
        EXPECT_EQ(Line::indices(out), c.expected);

        std::list<ply_vertex*> viaEntry;
        approximateMedthod(l.pl, c.tol, viaEntry, false);
        EXPECT_EQ(viaEntry, out);

        std::vector<int> viaPositions = {99};  // replaced, not appended to
        approximatePoints(c.pts, c.tol, viaPositions);
        EXPECT_EQ(viaPositions, c.expected);
    }
    std::vector<int> none = {99};
    approximatePoints({}, 0.05, none);
    EXPECT_TRUE(none.empty());
    approximatePoints({Point2d(2, 3)}, 0.05, none);
    EXPECT_EQ(none, std::vector<int>{0});
}

// A noisy straight chain within tol: the first pass seeds the farthest
// vertex, and that pass already fits, so exactly one inner vertex remains.
TEST(ApproxTest, ChainMethodNoisyStraightStopsAfterFirstPass) {
    Line l(noisy(straight(40), 0.01, false, 0));
    std::list<ply_vertex*> out;
    approximate(l.pl, 0.05, out);
    expectOrderedSubset(out, l);
    EXPECT_EQ(out.size(), 3u);
}

// A zigzag needs several passes: every vertex that sticks out more than the
// tolerance must survive, and all others on straight stretches go.
TEST(ApproxTest, ChainMethodKeepsEveryCornerOfAZigzag) {
    std::vector<Point2d> pts;
    std::vector<int> corners;
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 4; ++i) pts.push_back(Point2d(k * 4 + i, (k % 2 == 0) ? i : 4 - i));
    }
    pts.push_back(Point2d(20, 4));
    Line l(pts);
    std::list<ply_vertex*> out;
    approximate(l.pl, 0.05, out);
    expectOrderedSubset(out, l);
    // corners at x = 0, 4, 8, 12, 16, 20
    std::vector<double> xs;
    for (ply_vertex* x : out) xs.push_back(x->pos[0]);
    EXPECT_EQ(xs, (std::vector<double>{0, 4, 8, 12, 16, 20}));
}

// Whatever the tolerance (zero, negative, NaN) and however degenerate the
// chain, approximate ends and returns head ... tail in chain order.
TEST(ApproxTest, ChainMethodAlwaysEnds) {
    const std::vector<std::pair<std::string, std::vector<Point2d>>> chains = {
        {"straight", straight(30)},
        {"L-shape", lshape(8)},
        {"noisy L", noisy(lshape(15), 0.02, true, 15)},
        {"all one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"repeats at a corner", {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 2}}},
        {"back and forth", {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {0, 0}, {3, 1}}},
        {"ends coincide", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        // Passes that gain one repeated (5,0) each and never fit at 0.25.
        {"V whose seed keeps turning into a repeated end", {{0, 0}, {3, 0}, {4, -2}, {5, 0}}},
    };
    for (double tol : {0.0, -1.0, 1e-12, 0.05, 0.25, (double)NAN}) {
        for (const auto& c : chains) {
            SCOPED_TRACE(c.first + " tol " + std::to_string(tol));
            Line l(c.second);
            std::list<ply_vertex*> out;
            approximate(l.pl, tol, out);
            expectOrderedSubset(out, l);
        }
    }
}

// With tol <= 0 the passes run until no seed can be inserted: every true
// corner is kept, while collinear vertices are not needed.
TEST(ApproxTest, ChainMethodNonPositiveTolKeepsExactCorners) {
    Line l(lshape(6));
    std::list<ply_vertex*> out;
    approximate(l.pl, 0.0, out);
    EXPECT_EQ(Line::indices(out), (std::vector<int>{0, 5, 10}));
}

TEST(ApproxTest, ChainMethodSingleVertex) {
    Line l({{2, 3}});
    std::list<ply_vertex*> out;
    approximate(l.pl, 0.05, out);
    EXPECT_EQ(Line::indices(out), (std::vector<int>{0}));
}

TEST(ApproxTest, ChainCompOrdersSmallestErrorFirst) {
    c_chain a, b;
    a.error = 2;
    b.error = 1;
    EXPECT_TRUE(chain_comp(&a, &b));
    EXPECT_FALSE(chain_comp(&b, &a));
    EXPECT_FALSE(chain_comp(&a, &a));
}

// expand: growth direction and the rules at a boundary shared with a
// neighbouring chain.
TEST(ApproxTest, ExpandGrowthRules) {
    // 0..6 along the x axis, vertex 3 lifted.
    Line l({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}});
    auto chainAt = [&](int pm, int left, int right, double nx, double ny) {
        c_chain c;
        c.pm = l.v[pm];
        c.left = l.v[left];
        c.right = l.v[right];
        c.normal[0] = nx;
        c.normal[1] = ny;
        return c;
    };

    {  // Alone, both sides open: grows left when the right step is farther.
        c_chain k = chainAt(2, 2, 2, 0, 1);
        ASSERT_TRUE(expand(&k));
        EXPECT_EQ(k.left, l.v[1]);
        EXPECT_EQ(k.error, 0.0f);
    }
    {  // Tie (both 0): grows right.
        c_chain k = chainAt(5, 5, 5, 0, 1);
        ASSERT_TRUE(expand(&k));
        EXPECT_EQ(k.right, l.v[6]);
    }
    {  // Both ends reached: cannot grow.
        c_chain k = chainAt(3, 0, 6, 0, 1);
        EXPECT_FALSE(expand(&k));
    }
    {  // At the head: only right growth; the error is that vertex's distance.
        c_chain k = chainAt(0, 0, 2, 0, 1);
        ASSERT_TRUE(expand(&k));
        EXPECT_EQ(k.right, l.v[3]);
        EXPECT_FLOAT_EQ(k.error, 1.0f);
    }
    {  // A shared boundary that sits on the neighbour's pm never moves.
        c_chain p = chainAt(2, 0, 2, 0, 1);
        c_chain k = chainAt(4, 2, 6, 0, 1);
        k.prev_chain = &p;
        p.next_chain = &k;
        EXPECT_FALSE(expand(&k));
    }
    {  // A shared boundary moves when that lowers the summed distances:
        // vertex 3 is off the left chain's line but on the right chain's.
        c_chain p = chainAt(1, 0, 3, 0, 1);
        // right chain: line through 3 and 4, normal of direction (1,-1)
        double s = std::sqrt(0.5);
        c_chain k = chainAt(4, 3, 4, -s, -s);
        k.prev_chain = &p;
        p.next_chain = &k;
        // k may not take vertex 2 (the sum at 3 is 1 + 0, at 2 it is
        // 0 + 1.41), so it grows right into the free vertex 5.
        ASSERT_TRUE(expand(&k));
        EXPECT_EQ(k.right, l.v[5]);
        // p's right is shared with k's left (vertex 3): moving it to 4
        // needs 1 + 0 > dist_p(4) + dist_k(4) = 0 + 0, and k's left is not
        // k's pm, so p takes 3's place and k gives vertex 3 up.
        ASSERT_TRUE(expand(&p));
        EXPECT_EQ(p.right, l.v[4]);
        EXPECT_EQ(k.left, l.v[4]);
        EXPECT_FLOAT_EQ(p.error, 0.0f);  // vertex 4 lies on p's line
        EXPECT_FLOAT_EQ(k.error, k.estimate_dist(k.left, k.right));
    }
}

TEST(ApproxTest, ChainDistances) {
    Line l({{1, 1}, {4, 5}, {0, 3}});
    c_chain c;
    c.pm = l.v[0];
    c.normal[0] = 0;
    c.normal[1] = -1;
    EXPECT_FLOAT_EQ(c.distance(l.v[1]), 4.0f);
    EXPECT_FLOAT_EQ(c.distance(l.v[2]), 2.0f);
    EXPECT_FLOAT_EQ(c.estimate_dist(l.v[1], l.v[2]), 4.0f);
    EXPECT_FLOAT_EQ(c.estimate_dist(l.v[2], l.v[0]), 2.0f);
}

TEST(ApproxTest, DouglasPeucker) {
    const int n = 11;
    struct C {
        std::string name;
        std::vector<Point2d> pts;
        double tol;
        std::vector<int> expected;  // kept interior vertices
    };
    const std::vector<C> cases = {
        {"adjacent ends", {{0, 0}, {1, 1}}, 0.05, {}},
        {"straight", straight(20), 0.05, {}},
        {"interior within tol", {{0, 0}, {1, 0.04}, {2, -0.04}, {3, 0}}, 0.05, {}},
        {"L-shape", lshape(n), 0.05, {n - 1}},
        {"noisy L", noisy(lshape(n), 0.01, true, n), 0.05, {n - 1}},
        {"noisy straight", noisy(straight(40), 0.01, false, 0), 0.05, {}},
        {"exactly tol is not kept", {{0, 0}, {1, 0.5}, {2, 0}}, 0.5, {}},
        {"just above tol is kept", {{0, 0}, {1, 0.5}, {2, 0}}, 0.4999, {1}},
        {"equal distances: the first, then the rest", {{0, 0}, {1, 1}, {2, -1}, {3, 0}}, 0.5, {1, 2}},
        {"second falls within tol of the line from the first kept", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, 0.5, {1}},
        {"same, lower tol", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, 0.4, {1, 2}},
        {"chain order of nested splits",
         {{0, 0}, {1, 2}, {2, 0}, {3, 3}, {4, 0}, {5, 1}, {6, 0}},
         0.1,
         {1, 2, 3, 4, 5}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.pts);
        std::list<ply_vertex*> out;
        out.push_back(l.v[0]);  // dp_approximate empties the list first
        dp_approximate(l.v.front(), l.v.back(), c.tol, out);
        EXPECT_EQ(Line::indices(out), c.expected);
    }
}

TEST(ApproxTest, DouglasPeuckerAppendsAndWorksOnRings) {
    // dpReduction appends; on a closed ring it runs from s to e along next.
    c_ply ring(c_ply::POUT);
    ring.beginPoly();
    std::vector<ply_vertex*> v;
    for (Point2d p : {Point2d(0, 0), Point2d(1, 0), Point2d(2, 0), Point2d(2, 2), Point2d(0, 2)})
        v.push_back(ring.addVertex(p[0], p[1], false));
    ring.endPoly(false);
    std::list<ply_vertex*> out{v[4]};
    dpReduction(v[0], v[4], 0.1, out);
    EXPECT_EQ(out, (std::list<ply_vertex*>{v[4], v[2], v[3]}));
    // s == e: the whole ring once round. The line through s and e is a
    // point, so every distance is 0: nothing is kept at a positive tol and
    // every vertex at a negative one, and the walk ends after one turn.
    std::list<ply_vertex*> all;
    dp_approximate(v[0], v[0], 0.1, all);
    EXPECT_TRUE(all.empty());
    dp_approximate(v[0], v[0], -1, all);
    EXPECT_EQ(all, (std::list<ply_vertex*>{v[1], v[2], v[3], v[4]}));
    ring.destroy();
}

TEST(ApproxTest, DouglasPeuckerLongConvexChainKeepsAll) {
    // A convex arc: at a tiny tolerance every interior vertex is kept.
    std::vector<Point2d> pts;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        double x = i;
        pts.push_back(Point2d(x, -x * x * 1e-3));
    }
    Line l(pts);
    std::list<ply_vertex*> out;
    dp_approximate(l.v.front(), l.v.back(), 1e-9, out);
    EXPECT_EQ(out.size(), (size_t)(n - 2));
}

TEST(ApproxTest, MethodWithDouglasPeuckerSwitch) {
    const int n = 11;
    Line l(lshape(n));
    std::list<ply_vertex*> out;
    approximateMedthod(l.pl, 0.05, out, true);
    EXPECT_EQ(Line::indices(out), (std::vector<int>{0, n - 1, 2 * n - 2}));
}

// The chain method spelled out on vertex links with the public pieces
// (furthest, c_chain, expand, chain_comp) and one std heap of the chains,
// re-heapified after every growth step; approximate must give the same
// list on every chain and tolerance, also where errors tie.
namespace {

float refPass(std::list<ply_vertex*>& W, bool& seeded) {
    seeded = false;
    float best = -FLT_MAX;
    std::list<ply_vertex*>::iterator bestPos;
    ply_vertex* bestSeed = nullptr;
    for (auto it = W.begin(); it != W.end() && std::next(it) != W.end(); ++it) {
        ply_vertex* a = *it;
        ply_vertex* b = *std::next(it);
        ply_vertex* f = furthest(a, b);
        if (f == a || f == b) continue;
        float S = (float)mathtool::distToSeg(a->getPos(), b->getPos(), f->getPos());
        if (S > best) {
            best = S;
            bestPos = std::next(it);
            bestSeed = f;
        }
    }
    if (bestSeed != nullptr) {
        W.insert(bestPos, bestSeed);
        seeded = true;
    }
    size_t n = W.size() < 2 ? 0 : W.size() - 1;
    std::vector<c_chain> chains(n);
    size_t c = 0;
    for (auto it = W.begin(); c < n; ++it, ++c) {
        ply_vertex* a = *it;
        ply_vertex* b = *std::next(it);
        c_chain& K = chains[c];
        K.pm = K.left = K.right = furthest(a, b);
        Vector2d u = (b->getPos() - a->getPos()).normalize();
        K.normal[0] = u[1];
        K.normal[1] = -u[0];
        if (c > 0) {
            K.prev_chain = &chains[c - 1];
            chains[c - 1].next_chain = &K;
        }
    }
    std::vector<c_chain*> heap;
    for (c_chain& K : chains) heap.push_back(&K);
    std::make_heap(heap.begin(), heap.end(), chain_comp);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), chain_comp);
        c_chain* K = heap.back();
        heap.pop_back();
        if (expand(K)) {
            heap.push_back(K);
            std::make_heap(heap.begin(), heap.end(), chain_comp);
        }
    }
    float maxErr = 0;
    if (n > 0) {
        W.clear();
        W.push_back(chains[0].left);
        for (c_chain& K : chains) {
            W.push_back(K.right);
            if (K.error > maxErr) maxErr = K.error;
        }
    }
    return maxErr;
}

// The refinement loop as defined: passes until every chain fits, and for
// tol <= 0 until a pass inserts no seed. It keeps every list it makes and
// gives up after `maxPasses` passes instead of stopping anywhere else, so it
// shares no stop with approximate.
struct RefRun {
    std::vector<std::vector<int>> lists;  // the list after every pass
    bool ended = false;                   // ended within maxPasses
};

RefRun refApproximate(const Line& l, double tol, int maxPasses) {
    RefRun r;
    if (l.v.size() == 1) {
        r.lists.push_back({0});
        r.ended = true;
        return r;
    }
    std::list<ply_vertex*> out = {l.v.front(), l.v.back()};
    for (int pass = 0; pass < maxPasses && !r.ended; ++pass) {
        bool seeded = false;
        float maxErr = refPass(out, seeded);
        r.lists.push_back(Line::indices(out));
        r.ended = tol > (double)maxErr || (tol <= 0 && !seeded);
    }
    return r;
}

// approximate against the defined loop: approximate stops at one of the
// loop's lists (or beyond all the reference made). For tol > 0 it is the
// list the loop ends with wherever the loop ends within the reference's
// passes; for tol <= 0 or NaN, where the loop as defined never fits, it is
// that list unless approximate's own bound of 2n + 4 entries came first.
void expectMatchesReference(Line& l, double tol, int maxPasses) {
    std::list<ply_vertex*> out;
    approximate(l.pl, tol, out);
    const std::vector<int> got = Line::indices(out);
    const RefRun ref = refApproximate(l, tol, maxPasses);
    const bool seen = std::find(ref.lists.begin(), ref.lists.end(), got) != ref.lists.end();
    EXPECT_TRUE(seen || got.size() > ref.lists.back().size()) << "stopped off the loop's lists";
    if (!ref.ended) return;
    if (tol > 0 || got.size() <= 2 * l.v.size() + 4) {
        EXPECT_EQ(got, ref.lists.back());
    }
}

}  // namespace

TEST(ApproxTest, ChainMethodMatchesLinkedReference) {
    std::mt19937 rng(20261216);
    std::vector<std::pair<std::string, std::vector<Point2d>>> chains = {
        {"straight", straight(30)},
        {"L-shape", lshape(9)},
        {"noisy L", noisy(lshape(15), 0.02, true, 15)},
        {"all one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"repeats at a corner", {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 2}}},
        {"back and forth", {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {0, 0}, {3, 1}}},
        {"V with repeated end", {{0, 0}, {3, 0}, {4, -2}, {5, 0}}},
        {"long pass sequence", {{0, 0}, {3, 1}, {4, 0}, {6, 0}, {7, -2}, {9, -2}, {10, 0}}},
    };
    // Walks on a coarse grid (many equal errors, collinear runs, repeated
    // positions) and smooth noisy arcs (few ties), of several lengths.
    for (int k = 0; k < 60; ++k) {
        const int n = 2 + (int)(rng() % 60);
        chains.push_back({"grid walk " + std::to_string(k), gridWalk(rng, n)});
    }
    for (int k = 0; k < 30; ++k) {
        std::vector<Point2d> p;
        const int n = 3 + (int)(rng() % 80);
        std::uniform_real_distribution<double> noise(-0.01, 0.01);
        for (int i = 0; i < n; ++i) {
            double t = 3.0 * i / n;
            p.push_back(Point2d(std::cos(t) + noise(rng), std::sin(t) + noise(rng)));
        }
        chains.push_back({"arc " + std::to_string(k), p});
    }
    for (const auto& c : chains) {
        for (double tol : {0.0, 0.0375, 0.05, 0.1, 0.25, (double)NAN}) {
            SCOPED_TRACE(c.first + " tol " + std::to_string(tol));
            Line l(c.second);
            expectMatchesReference(l, tol, 100);
        }
    }
}

// remakeMinHeap and popMinHeap must leave the array exactly as
// std::make_heap and std::pop_heap do, also where keys tie (ties decide
// which chain grows next) and with NaN keys.
TEST(ApproxTest, RemakeMinHeapArrangesLikeMakeHeap) {
    std::mt19937 rng(7);
    const std::vector<std::pair<std::string, std::function<float(int)>>> keys = {
        {"distinct", [&](int) { return (float)(rng() % 100000); }},
        {"all equal", [&](int) { return 0.0f; }},
        {"three values", [&](int) { return (float)(rng() % 3); }},
        {"mostly zero", [&](int) { return rng() % 4 == 0 ? (float)(rng() % 5) : 0.0f; }},
        {"with NaN", [&](int) { return rng() % 7 == 0 ? NAN : (float)(rng() % 4); }},
    };
    auto before = [](const std::vector<float>& key) { return [&key](int a, int b) { return key[a] > key[b]; }; };
    for (const auto& kc : keys) {
        for (int len = 0; len < 70; ++len) {
            for (int trial = 0; trial < 20; ++trial) {
                SCOPED_TRACE(kc.first + " len " + std::to_string(len));
                std::vector<float> key(len);
                for (int i = 0; i < len; ++i) key[i] = kc.second(i);
                std::vector<int> h(len);
                for (int i = 0; i < len; ++i) h[i] = i;
                std::shuffle(h.begin(), h.end(), rng);
                // Half the trials start from a heap with a few keys changed
                // afterwards, as between two growth steps.
                if (trial % 2 == 1 && len > 0) {
                    std::make_heap(h.begin(), h.end(), before(key));
                    for (int j = 0; j < 3; ++j) key[rng() % len] = kc.second(0);
                }
                std::vector<int> expected = h;
                std::make_heap(expected.begin(), expected.end(), before(key));
                remakeMinHeap(h, key);
                ASSERT_EQ(h, expected);
                // Taking the top off goes as std::pop_heap does.
                std::pop_heap(expected.begin(), expected.end(), before(key));
                popMinHeap(h, key);
                ASSERT_EQ(h, expected);
            }
        }
    }
}

// One working storage handed to many calls, of long and short chains in
// turn, gives every call the list a fresh one gives.
TEST(ApproxTest, ReusedScratchGivesTheSameLists) {
    std::mt19937 rng(99);
    c_approx_scratch scratch;
    for (int k = 0; k < 80; ++k) {
        const int n = (k % 3 == 0) ? 1 + (int)(rng() % 120) : 1 + (int)(rng() % 8);
        const std::vector<Point2d> p = gridWalk(rng, n);
        for (double tol : {0.0, 0.05, 0.25}) {
            SCOPED_TRACE("chain " + std::to_string(k) + " tol " + std::to_string(tol));
            std::vector<int> fresh, reused = {7, 7, 7};
            approximatePoints(p, tol, fresh);
            approximatePoints(p, tol, reused, scratch);
            EXPECT_EQ(reused, fresh);
        }
    }
}

// Where the refinement loop stops. A chain whose passes add a repeated entry
// each, for a while, and then go on to fit keeps what the finished loop
// keeps; a chain whose passes would add a repeat forever stops once that is
// certain, with the list of that pass.
TEST(ApproxTest, ChainMethodStopsOnlyWhereTheLoopCannotEnd) {
    struct C {
        std::string name;
        std::vector<Point2d> pts;
        double tol;
        std::vector<int> expected;
    };
    std::vector<int> allKept = {0, 1, 2, 3, 4, 5, 5};
    allKept.insert(allKept.end(), 16, 6);
    const std::vector<C> cases = {
        // 15 passes add a repeat of (9,-2) or (10,0) each; the 21st fits,
        // with 23 entries and every vertex kept.
        {"repeats for a while, then fits", {{0, 0}, {3, 1}, {4, 0}, {6, 0}, {7, -2}, {9, -2}, {10, 0}}, 0.25, allKept},
        // The seed (4,-2) goes back to the pair it splits every pass and
        // leaves one more (5,0) behind; that is certain after the first.
        {"V: a repeated end per pass, forever", {{0, 0}, {3, 0}, {4, -2}, {5, 0}}, 0.25, {0, 3, 3}},
        {"V, larger tol: fits", {{0, 0}, {3, 0}, {4, -2}, {5, 0}}, 1.5, {0, 3, 3}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.pts);
        std::list<ply_vertex*> out;
        approximate(l.pl, c.tol, out);
        EXPECT_EQ(Line::indices(out), c.expected);
        expectMatchesReference(l, c.tol, 400);
    }
}

// Small chains on an integer grid, where passes that lose their seed to a
// repeated entry are common: wherever the loop as defined ends within 400
// passes approximate gives its list, and it stops elsewhere only on one of
// the loop's lists.
TEST(ApproxTest, ChainMethodStopIsExactOnSmallChains) {
    std::mt19937 rng(28);
    for (int k = 0; k < 120; ++k) {
        const int n = 3 + (int)(rng() % 9);
        std::vector<Point2d> p;
        int x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            if (k % 2 == 0) {
                p.push_back(Point2d((int)(rng() % 11), (int)(rng() % 5) - 2));
            } else {
                p.push_back(Point2d(x, y));
                x += 1 + (int)(rng() % 3);
                y += (int)(rng() % 5) - 2;
            }
        }
        for (double tol : {0.05, 0.25, 1.0}) {
            SCOPED_TRACE("chain " + std::to_string(k) + " tol " + std::to_string(tol));
            Line l(p);
            expectMatchesReference(l, tol, 400);
        }
    }
}
