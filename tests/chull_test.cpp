// Convex hull of vertex chains: result order, collinear and coincident
// points, whole rings, and linear running time on long chains.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "src/chull.h"
#include "src/polygon.h"

using namespace quor2d::detail;

namespace {

// An open chain (or, with close = true, a raw closed ring) of vertices; the
// vertices are kept in creation order so tests can name them by index.
struct Chain {
    std::vector<ply_vertex*> v;
    Chain(const std::vector<Point2d>& pts, bool close) {
        for (const Point2d& p : pts) {
            ply_vertex* x = new ply_vertex(p);
            x->vid = (int)v.size();
            if (!v.empty()) {
                v.back()->next = x;
                x->pre = v.back();
            }
            v.push_back(x);
        }
        if (close && !v.empty()) {
            v.back()->next = v.front();
            v.front()->pre = v.back();
        }
    }
    ~Chain() {
        for (ply_vertex* x : v) delete x;
    }
    int index(const ply_vertex* x) const { return x->vid; }
    std::vector<int> indices(const hull_list& h) const {
        std::vector<int> r;
        for (ply_vertex* x : h) r.push_back(index(x));
        return r;
    }
};

double leftTurn(const Point2d& a, const Point2d& b, const Point2d& c) {
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

struct HullCase {
    std::string name;
    std::vector<Point2d> pts;
    bool ring;  // closed ring, hull taken with e == s
    int s, e;   // chain ends (indices)
    std::vector<int> expected;
};

}  // namespace

TEST(ChullTest, ResultOrderAndDegenerateInput) {
    // clang-format off
    const std::vector<HullCase> cases = {
        {"two vertices give [e, s]", {{0, 0}, {1, 0}}, false, 0, 1, {1, 0}},
        {"collinear middle vertex dropped", {{0, 0}, {1, 0}, {2, 0}}, false, 0, 2, {2, 0}},
        {"collinear run keeps its extremes", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, false, 0, 4, {4, 0}},
        {"second copy of a point is removed", {{0, 0}, {0, 0}, {1, 0}}, false, 0, 2, {2, 0}},
        {"repeated middle point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, false, 0, 3, {3, 0, 2}},
        {"counter-clockwise convex chain", {{0, 0}, {2, 0}, {3, 2}, {1, 3}}, false, 0, 3, {3, 0, 1, 2}},
        {"clockwise convex chain comes out reversed", {{1, 3}, {3, 2}, {2, 0}, {0, 0}}, false, 0, 3, {3, 2, 1, 0}},
        {"collinear vertex on a hull edge of an open chain", {{0, 0}, {1, 0}, {2, 0}, {2, 2}}, false, 0, 3, {3, 0, 2}},
        {"vertex on the closing hull edge is pushed", {{0, 0}, {4, 0}, {4, 4}, {2, 2}}, false, 0, 3, {3, 0, 1, 2}},
        {"convex ccw ring, e == s: each vertex once from s", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 0, 0, {0, 1, 2, 3}},
        {"ring started mid-way", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 2, 2, {2, 3, 0, 1}},
        // The closing visit always pushes s, even when s lies on a hull edge.
        {"ring started on a hull edge keeps s", {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, true, 0, 0, {0, 1, 2, 3, 4}},
        {"ring with a collinear start", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, true, 0, 0, {0, 2, 3, 4}},
        // Outer boundary with a notch at index 4: the notch is skipped and
        // the convex vertices 3 and 5 around it become neighbours.
        {"notch of a ring", {{0, 0}, {4, 0}, {4, 4}, {3, 5}, {2, 1}, {1, 5}, {0, 4}}, true, 0, 0, {0, 1, 2, 3, 5, 6}},
        {"inner vertex of an open chain skipped", {{0, 0}, {4, 0}, {1, 1}, {0, 4}}, false, 0, 3, {3, 0, 1}},
        {"last vertex inside: first entry is the last pushed one", {{0, 0}, {4, 0}, {4, 4}, {3, 1}}, false, 0, 3, {2, 0, 1}},
    };
    // clang-format on
    for (const HullCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chain ch(c.pts, c.ring);
        hull_list h;
        hull2d(ch.v[c.s], ch.v[c.e], h);
        EXPECT_EQ(ch.indices(h), c.expected);
        // The same open chain given by its positions alone.
        if (!c.ring && c.s == 0 && c.e == (int)c.pts.size() - 1) {
            std::vector<int> idx = {99};  // replaced, not appended to
            hull2dPoints(c.pts, idx);
            EXPECT_EQ(idx, c.expected);
        }
    }
}

TEST(ChullTest, PositionsOfNoneOrOnePoint) {
    std::vector<int> idx = {99};
    hull2dPoints({}, idx);
    EXPECT_TRUE(idx.empty());
    hull2dPoints({Point2d(1, 2)}, idx);
    EXPECT_EQ(idx, std::vector<int>{0});
}

TEST(ChullTest, AppendsToTheGivenList) {
    Chain ch({{0, 0}, {1, 0}, {1, 1}}, false);
    hull_list h;
    h.push_back(nullptr);  // callers pass an empty list; nothing is cleared
    hull2d(ch.v[0], ch.v[2], h);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h.front(), nullptr);
}

// A long simple chain: a zigzag along a half circle. The hull must be a
// strict counter-clockwise polygon of the outer vertices containing every
// chain vertex, and the run must stay linear.
TEST(ChullTest, LongChainIsLinearAndConvex) {
    const int n = 100000;
    std::vector<Point2d> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        double a = M_PI * i / (n - 1);          // half circle, counter-clockwise
        double r = (i % 2 == 0) ? 1.0 : 0.999;  // every other vertex dips inside
        pts.push_back(Point2d(r * std::cos(-a), r * std::sin(-a)));
    }
    for (auto& p : pts) p = Point2d(-p[0], p[1]);  // lower half, walked left to right
    Chain ch(pts, false);

    auto t0 = std::chrono::steady_clock::now();
    hull_list h;
    hull2d(ch.v.front(), ch.v.back(), h);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 1.0);

    std::vector<ply_vertex*> hv(h.begin(), h.end());
    ASSERT_GT(hv.size(), 3u);
    // Every kept vertex is an outer (even-index) one or an end.
    int inner = 0;
    for (ply_vertex* x : hv) {
        int i = ch.index(x);
        if (i % 2 != 0 && i != n - 1) ++inner;
    }
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(hv.size(), (size_t)(n / 2 + 1));
    // Strict left turns all around, and no chain vertex strictly outside.
    size_t m = hv.size();
    int notLeft = 0;
    for (size_t i = 0; i < m; ++i)
        if (!(leftTurn(hv[i]->pos, hv[(i + 1) % m]->pos, hv[(i + 2) % m]->pos) > 0)) ++notLeft;
    EXPECT_EQ(notLeft, 0);
    int outside = 0;
    for (int k = 0; k < n; k += 997)
        for (size_t i = 0; i < m; ++i)
            if (leftTurn(hv[i]->pos, hv[(i + 1) % m]->pos, ch.v[k]->pos) < -1e-12) ++outside;
    EXPECT_EQ(outside, 0);
}

// A long chain that is entirely collinear, with repeated positions: the
// result is its two extremes.
TEST(ChullTest, LongCollinearChainWithRepeats) {
    std::vector<Point2d> pts;
    for (int i = 0; i < 100000; ++i) pts.push_back(Point2d(i / 2, 0));
    Chain ch(pts, false);
    hull_list h;
    hull2d(ch.v.front(), ch.v.back(), h);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.front()->pos[0], 49999);
    EXPECT_EQ(h.back()->pos[0], 0);
}
