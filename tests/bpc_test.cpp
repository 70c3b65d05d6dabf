// Bridge-pocket tree: building bridges, distances to a bridge, nesting of
// kid pockets, concavity measurement and pocket minima on hand-made pockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "src/bpc.h"
#include "src/polygon.h"

namespace {

// A closed counter-clockwise outer ring; vertices are named by index.
struct Ring {
    c_ply ply{c_ply::POUT};
    std::vector<ply_vertex*> v;
    explicit Ring(const std::vector<Point2d>& pts) {
        ply.beginPoly();
        for (const Point2d& p : pts) v.push_back(ply.addVertex(p[0], p[1], false));
        ply.endPoly(false);
    }
    ~Ring() { ply.destroy(); }
    int index(const ply_vertex* x) const {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == x) return (int)i;
        return -1;
    }
    std::vector<int> indices(const std::list<ply_vertex*>& l) const {
        std::vector<int> r;
        for (ply_vertex* x : l) r.push_back(index(x));
        return r;
    }
};

// A 10 x 10 square whose top side is replaced by a pocket chain from
// (10,10) to (0,10); the chain's k-th point is ring vertex k + 2.
std::vector<Point2d> pocketRing(const std::vector<Point2d>& chain) {
    std::vector<Point2d> pts = {{0, 0}, {10, 0}};
    pts.insert(pts.end(), chain.begin(), chain.end());
    return pts;
}

}  // namespace

TEST(BpcTest, BuildBridges) {
    struct C {
        std::string name;
        std::vector<Point2d> ring;
        int u, w;
        bool ok;
        int start, end, size;
    };
    const std::vector<Point2d> notch = pocketRing({{10, 10}, {5, 4}, {0, 10}});
    const std::vector<Point2d> deep = pocketRing({{10, 10}, {8, 3}, {5, 6}, {2, 3}, {0, 10}});
    const std::vector<Point2d> flatBottom = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<C> cases = {
        {"notch, given in chain order", notch, 2, 4, true, 2, 4, 3},
        {"notch, given reversed: same node", notch, 4, 2, true, 2, 4, 3},
        {"longer pocket", deep, 2, 6, true, 2, 6, 5},
        {"longer pocket reversed", deep, 6, 2, true, 2, 6, 5},
        {"neighbours never build", notch, 0, 1, false, 0, 0, 0},
        {"neighbours reversed", notch, 1, 0, false, 0, 0, 0},
        {"neighbours across the ring's closing edge", notch, 4, 0, false, 0, 0, 0},
        {"neighbour on a notch", notch, 2, 3, false, 0, 0, 0},
        {"across collinear vertices", flatBottom, 0, 2, false, 0, 0, 0},
        {"across collinear vertices reversed", flatBottom, 2, 0, false, 0, 0, 0},
        {"a diagonal through the inside", flatBottom, 0, 3, false, 0, 0, 0},
        {"a kid bridge inside the pocket", deep, 4, 2, true, 2, 4, 3},
        {"a segment under a bump lies inside the polygon", deep, 3, 5, false, 0, 0, 0},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(c.ring);
        c_BPC node;
        ASSERT_EQ(node.build(r.v[c.u], r.v[c.w]), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.index(node.bridge_start), c.start);
        EXPECT_EQ(r.index(node.bridge_end), c.end);
        EXPECT_EQ(node.chain_size, c.size);
    }
}

TEST(BpcTest, BridgeAreaIsTwiceTheSignedArea) {
    Ring r(pocketRing({{10, 10}, {5, 4}, {0, 10}}));
    EXPECT_FLOAT_EQ(c_BPC::bridgeArea(r.v[2], r.v[4]), -60.0f);  // clockwise triangle of area 30
    EXPECT_FLOAT_EQ(c_BPC::bridgeArea(r.v[4], r.v[2]), 200.0f);  // the square without the notch vertex
    EXPECT_EQ(r.ply.getSize(), 5);  // the ring is untouched
}

TEST(BpcTest, DistanceToBridgeIsClamped) {
    std::vector<Point2d> pts = {{10, 10}, {0, 10}, {5, 5}};
    Ring r(pts);  // only the positions matter
    c_BPC node;
    node.bridge_start = r.v[0];
    node.bridge_end = r.v[1];
    struct C {
        Point2d p;
        float d;
    };
    const std::vector<C> cases = {
        {{5, 4}, 6},  {{5, 10}, 0},  {{10, 10}, 0}, {{0, 10}, 0},  {{0, 7}, 3},
        {{12, 10}, 2}, {{13, 14}, 5}, {{-3, 14}, 5}, {{-1, 10}, 1}, {{7.5, 12}, 2},
    };
    for (const C& c : cases) EXPECT_FLOAT_EQ(node.dist2Bridge(c.p), c.d) << c.p;

    c_BPC point;  // both ends at one position: distance to that point
    point.bridge_start = r.v[2];
    point.bridge_end = r.v[2];
    EXPECT_FLOAT_EQ(point.dist2Bridge(Point2d(8, 9)), 5.0f);
}

TEST(BpcTest, DeterminePMKeepsDepthAtLeastTau) {
    Ring r({{2, 0}, {1, -0.5}, {1, -0.25}, {0, 0}, {1, -2}});
    c_BPC node;
    node.bridge_start = r.v[0];
    node.bridge_end = r.v[3];
    node.concavities = {r.v[4], r.v[2], r.v[1]};
    node.determine_PM(0.5f);
    EXPECT_EQ(r.indices(node.concavities), (std::vector<int>{4, 1}));  // order kept, 0.25 dropped
    EXPECT_FLOAT_EQ(r.v[1]->extra.concavity, 0.5f);                   // exactly tau is kept
    EXPECT_FLOAT_EQ(r.v[4]->extra.concavity, 2.0f);
    EXPECT_FLOAT_EQ(r.v[2]->extra.concavity, 0.0f);
}

namespace {

// Kids given by 1-based index intervals on a 12-vertex chain.
struct NestFixture {
    std::vector<ply_vertex*> c;
    c_BPC* top;
    explicit NestFixture(const std::vector<std::pair<int, int>>& kids) {
        for (int i = 0; i < 12; ++i) {
            c.push_back(new ply_vertex(Point2d(i, 0)));
            if (i > 0) {
                c[i - 1]->next = c[i];
                c[i]->pre = c[i - 1];
            }
        }
        top = new c_BPC();
        top->bridge_start = c[0];
        top->bridge_end = c[11];
        top->chain_size = 12;
        for (auto iv : kids) {
            c_BPC* k = new c_BPC();
            k->bridge_start = c[iv.first - 1];
            k->bridge_end = c[iv.second - 1];
            k->chain_size = iv.second - iv.first + 1;
            k->parent = top;
            top->kids.push_back(k);
        }
    }
    ~NestFixture() {
        c_BPC::destroyTree(top);
        for (ply_vertex* x : c) delete x;
    }
    int idx(const ply_vertex* x) const {
        return (int)(std::find(c.begin(), c.end(), x) - c.begin()) + 1;
    }
    // "[i,j]{kids}" with kids in list order; checks the parent links too.
    std::string render(const c_BPC* n, bool sortKids) const {
        std::vector<std::string> parts;
        for (const c_BPC* k : n->kids) {
            EXPECT_EQ(k->parent, n);
            parts.push_back(render(k, sortKids));
        }
        if (sortKids) std::sort(parts.begin(), parts.end());
        std::string s;
        if (n != top) s = "[" + std::to_string(idx(n->bridge_start)) + "," + std::to_string(idx(n->bridge_end)) + "]";
        if (!parts.empty()) {
            if (n != top) s += "{";
            for (auto& p : parts) s += p;
            if (n != top) s += "}";
        }
        return s;
    }
};

}  // namespace

TEST(BpcTest, KidNesting) {
    struct C {
        std::string name;
        std::vector<std::pair<int, int>> kids;
        std::string expected;  // kids sorted by their rendering
    };
    const std::vector<C> cases = {
        {"two inside one", {{2, 5}, {6, 9}, {1, 10}}, "[1,10]{[2,5][6,9]}"},
        {"two inside one, big first", {{1, 10}, {6, 9}, {2, 5}}, "[1,10]{[2,5][6,9]}"},
        {"two inside one, big in the middle", {{6, 9}, {1, 10}, {2, 5}}, "[1,10]{[2,5][6,9]}"},
        {"sharing an end vertex: siblings", {{2, 5}, {5, 8}}, "[2,5][5,8]"},
        {"crossing: siblings", {{2, 6}, {4, 9}}, "[2,6][4,9]"},
        {"disjoint", {{1, 3}, {4, 6}, {7, 12}}, "[1,3][4,6][7,12]"},
        {"deep chain", {{3, 10}, {1, 12}, {2, 11}}, "[1,12]{[2,11]{[3,10]}}"},
        {"equal intervals nest", {{3, 6}, {3, 6}}, "[3,6]{[3,6]}"},
        {"equal intervals around a smaller one", {{3, 6}, {4, 5}, {3, 6}}, "[3,6]{[3,6]{[4,5]}}"},
        {"shared start nests", {{2, 4}, {2, 7}}, "[2,7]{[2,4]}"},
        {"two levels", {{8, 11}, {2, 4}, {1, 12}, {5, 7}, {2, 7}}, "[1,12]{[2,7]{[2,4][5,7]}[8,11]}"},
        {"no kids", {}, ""},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        NestFixture f(c.kids);
        f.top->reorganize_kids_f();
        EXPECT_EQ(f.render(f.top, true), c.expected);
        // kid_endpoints: both ends of every kid, in the original order.
        std::vector<int> ends, expectedEnds;
        for (ply_vertex* x : f.top->kid_endpoints) ends.push_back(f.idx(x));
        for (auto iv : c.kids) {
            expectedEnds.push_back(iv.first);
            expectedEnds.push_back(iv.second);
        }
        EXPECT_EQ(ends, expectedEnds);
        // The borrowed index numbers are cleared again.
        for (ply_vertex* x : f.c) EXPECT_EQ(x->extra.flag, 0);
    }
}

// Kids of equal size are inserted in creation order, never by address.
TEST(BpcTest, KidNestingOrderIsDeterministic) {
    NestFixture f({{6, 9}, {1, 10}, {2, 5}});
    f.top->reorganize_kids_f();
    EXPECT_EQ(f.render(f.top, false), "[1,10]{[6,9][2,5]}");
    NestFixture g({{2, 5}, {1, 10}, {6, 9}});
    g.top->reorganize_kids_f();
    EXPECT_EQ(g.render(g.top, false), "[1,10]{[2,5][6,9]}");
}
