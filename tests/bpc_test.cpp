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

using namespace quor2d::detail;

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
    EXPECT_EQ(r.ply.getSize(), 5);                               // the ring is untouched

    // The walk's count: the chain from u to w, both included; -1 when w is
    // not on u's ring (the walk goes round and stops back at u).
    int count = 0;
    EXPECT_FLOAT_EQ(c_BPC::bridgeArea(r.v[2], r.v[4], count), -60.0f);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(c_BPC::bridgeArea(r.v[4], r.v[2], count), 200.0f);
    EXPECT_EQ(count, 4);
    Ring other(pocketRing({{10, 10}, {5, 4}, {0, 10}}));
    c_BPC::bridgeArea(r.v[2], other.v[4], count);
    EXPECT_EQ(count, -1);

    // The chain size a build sets is the chosen side's count.
    c_BPC a, b;
    ASSERT_TRUE(a.build(r.v[2], r.v[4]));
    ASSERT_TRUE(b.build(r.v[4], r.v[2]));
    EXPECT_EQ(a.chain_size, 3);
    EXPECT_EQ(b.chain_size, 3);
    EXPECT_EQ(b.bridge_start, r.v[2]);
}

// The area value decides which side of a bridge is the pocket, and a value
// within 1e-10 of zero rejects the bridge, so it must be the very float that
// a ring of copies of the chain gives with getArea(), not merely a close one:
// chains of awkward coordinates (large offsets, tiny steps, near-zero areas),
// the whole ring when w is not after u, and an open chain that ends first.
TEST(BpcTest, BridgeAreaIsTheCopiedRingsValueBitForBit) {
    auto copiedArea = [](ply_vertex* u, ply_vertex* w) {
        c_ply copy;
        copy.beginPoly();
        for (ply_vertex* v = u;; v = v->getNext()) {
            copy.addVertex(v->getPos()[0], v->getPos()[1], false);
            if (v == w || v->getNext() == nullptr || v->getNext() == u) break;
        }
        copy.endPoly(false);
        float a = copy.getArea();
        copy.destroy();
        return a;
    };
    unsigned seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (double)((seed >> 8) & 0xffff) / 65536.0;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int n = 4 + round % 37;
        const double offset = (round % 3 == 0) ? 1e7 : (round % 3 == 1) ? -3.5 : 0.0;
        const double scale = (round % 4 == 0) ? 1e-6 : 1.0;
        std::vector<Point2d> pts;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            const double r = 1 + 0.5 * rnd();
            // every fifth round nearly flat: areas close to the 1e-10 threshold
            const double squash = (round % 5 == 0) ? 1e-9 : 1.0;
            pts.push_back(Point2d(offset + scale * r * std::cos(a), offset + squash * scale * r * std::sin(a)));
        }
        Ring r(pts);
        const int u = round % n, w = (round * 7 + 2) % n;
        if (u == w) continue;
        EXPECT_EQ(c_BPC::bridgeArea(r.v[u], r.v[w]), copiedArea(r.v[u], r.v[w]));
        EXPECT_EQ(c_BPC::bridgeArea(r.v[w], r.v[u]), copiedArea(r.v[w], r.v[u]));
    }
    // An open chain that ends before w is reached: the value of what was walked.
    c_plyline line;
    line.beginPoly();
    ply_vertex* a = line.addVertex(0, 0, false);
    line.addVertex(3, 1, false);
    ply_vertex* c = line.addVertex(2, 5, false);
    line.endPoly();
    c_plyline other;
    other.beginPoly();
    ply_vertex* off = other.addVertex(9, 9, false);
    other.endPoly();
    EXPECT_EQ(c_BPC::bridgeArea(a, off), copiedArea(a, c));
    other.destroy();
    line.destroy();
}

// The sides that the prefix sums decide are the sides the area walk gives:
// a decided side is never one the walk's float value contradicts, and a
// build with them picks the same side, ends and chain size as a build
// without. Rings: a spiral corridor (long walks whose float sums round a
// lot, up to a sign for a corridor almost no wider than a line), wavy rings
// far from the origin, rings nearly flat (values near the
// 1e-10 threshold, which the bound must leave undecided), walks within the
// chain and round the rest of the ring.
TEST(BpcTest, RingSidesAgreeWithTheAreaWalk) {
    auto spiral = [](int turns, int perTurn, double offset, double width = 0.5) {
        std::vector<Point2d> outer, inner;
        for (int i = 0; i <= turns * perTurn; ++i) {
            const double a = 2 * M_PI * i / perTurn, r = 1 + a / (2 * M_PI);
            outer.push_back(Point2d(offset + (r + width) * std::cos(a), offset + (r + width) * std::sin(a)));
            inner.push_back(Point2d(offset + r * std::cos(a), offset + r * std::sin(a)));
        }
        outer.insert(outer.end(), inner.rbegin(), inner.rend());
        return outer;
    };
    unsigned seed = 777;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (double)((seed >> 8) & 0xffff) / 65536.0;
    };
    auto wavy = [&rnd](int n, double offset, double squash) {
        std::vector<Point2d> pts;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, r = 1 + 0.3 * rnd() + 0.2 * std::sin(9 * a);
            pts.push_back(Point2d(offset + r * std::cos(a), offset + squash * r * std::sin(a)));
        }
        return pts;
    };
    struct C {
        std::string name;
        std::vector<Point2d> ring;
        int from, to;  // the chain: ring positions from..to along next
    };
    const std::vector<C> cases = {
        {"spiral of 6 turns, chain of most of it", spiral(6, 100, 0), 40, 1150},
        {"spiral far from the origin", spiral(4, 90, 1e4), 0, 500},
        // Walks out along one wall and back along the other: large partial
        // sums, a tiny total, so the float walk's value is mostly rounding.
        {"spiral corridor 1e-7 wide", spiral(8, 200, 0, 1e-7), 0, 3200},
        {"wavy ring", wavy(900, 0, 1), 100, 800},
        {"wavy ring far from the origin", wavy(700, -5e6, 1), 0, 650},
        {"nearly flat ring", wavy(500, 0, 1e-9), 20, 480},
    };
    int decided = 0, undecided = 0;
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(c.ring);
        std::vector<ply_vertex*> chain(r.v.begin() + c.from, r.v.begin() + c.to + 1);
        c_BPC::ring_sides sides(chain);
        const int C = (int)chain.size();
        for (int k = 0; k < 400; ++k) {
            // Every fourth pair mirrored: the same place on the two walls,
            // so the walk between them encloses little more than the corridor.
            int a = (int)(rnd() * C), b = (int)(rnd() * C);
            if (k % 4 == 3) b = C - 1 - a;
            if (k % 8 == 7) std::swap(a, b);
            if (a == b) continue;
            int count = -2, walked = -2;
            const int s = sides.side(a, b, count);
            const float value = c_BPC::bridgeArea(chain[(size_t)a], chain[(size_t)b], walked);
            if (s == 0) {
                ++undecided;
            } else {
                ++decided;
                EXPECT_TRUE(s > 0 ? (double)value > 1e-10 : (double)value < -1e-10) << a << " " << b;
                EXPECT_EQ(count, walked);
            }
            c_BPC plain, filtered;
            const bool ok = plain.build(chain[(size_t)a], chain[(size_t)b]);
            ASSERT_EQ(filtered.build(chain[(size_t)a], chain[(size_t)b], sides, a, b), ok);
            if (!ok) continue;
            EXPECT_EQ(filtered.bridge_start, plain.bridge_start);
            EXPECT_EQ(filtered.bridge_end, plain.bridge_end);
            EXPECT_EQ(filtered.chain_size, plain.chain_size);
        }
    }
    // Both ways are taken: the bound decides most sides, not all.
    EXPECT_GT(decided, 600);
    EXPECT_GT(undecided, 100);

    // A chain not linked along next gives no sides; builds walk as before.
    Ring r(wavy(200, 0, 1));
    std::vector<ply_vertex*> shuffled(r.v.begin(), r.v.end());
    std::swap(shuffled[10], shuffled[11]);
    c_BPC::ring_sides none(shuffled);
    int count = 0;
    EXPECT_EQ(none.side(0, 150, count), 0);
    EXPECT_EQ(none.side(150, 0, count), 0);
    // Positions that do not hold the vertices given are not used either.
    c_BPC::ring_sides all(std::vector<ply_vertex*>(r.v.begin(), r.v.end()));
    c_BPC plain, filtered;
    const bool ok = plain.build(r.v[5], r.v[120]);
    ASSERT_EQ(filtered.build(r.v[5], r.v[120], all, 6, 120), ok);
    if (ok) {
        EXPECT_EQ(filtered.chain_size, plain.chain_size);
    }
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
        {{5, 4}, 6},   {{5, 10}, 0},  {{10, 10}, 0}, {{0, 10}, 0},  {{0, 7}, 3},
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
    EXPECT_FLOAT_EQ(r.v[1]->extra.concavity, 0.5f);                    // exactly tau is kept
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
    int idx(const ply_vertex* x) const { return (int)(std::find(c.begin(), c.end(), x) - c.begin()) + 1; }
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

namespace {

// A pocket with optional kids on a 10 x 10 square (see pocketRing). Kids
// are given as chain-index pairs (t1, t2) and built like cuts of the pocket
// region, with build(t2, t1).
struct PocketFixture {
    Ring ring;
    c_BPC top;
    size_t n;
    PocketFixture(const std::vector<Point2d>& chain, const std::vector<std::pair<int, int>>& kids)
        : ring(pocketRing(chain)), n(chain.size()) {
        EXPECT_TRUE(top.build(at(0), at((int)n - 1)));
        for (auto k : kids) {
            c_BPC* node = new c_BPC();
            EXPECT_TRUE(node->build(at(k.second), at(k.first)));
            node->parent = &top;
            top.kids.push_back(node);
        }
    }
    ~PocketFixture() {
        for (c_BPC* k : top.kids) c_BPC::destroyTree(k);
    }
    ply_vertex* at(int k) const { return ring.v[k + 2]; }
    std::vector<int> chainIdx(const std::list<ply_vertex*>& l) const {
        std::vector<int> r;
        for (ply_vertex* x : l) r.push_back(ring.index(x) - 2);
        return r;
    }
    // Which chain vertices carry a pocket link: 'T' this node, 'K' another.
    std::string links() const {
        std::string s;
        for (size_t k = 0; k < n; ++k) {
            const c_BPC* b = at((int)k)->extra.bpc;
            s += b == nullptr ? '.' : (b == &top ? 'T' : 'K');
        }
        return s;
    }
};

struct MeasureCase {
    std::string name;
    std::vector<Point2d> chain;
    std::vector<std::pair<int, int>> kids;
    float tau;
    std::vector<int> concavities;  // after the measurement
    std::string links;             // pocket links on the chain
    std::vector<int> kidConcavities;
    std::vector<std::pair<int, float>> pms;  // after determine_PM: vertex and depth
};

}  // namespace

TEST(BpcTest, ConcavityMeasurement) {
    // clang-format off
    const std::vector<MeasureCase> cases = {
        {"V notch: the tip", {{10, 10}, {5, 4}, {0, 10}}, {}, 0.05f, {1}, ".T.", {}, {{1, 6.0f}}},
        {"shallow V notch: nothing", {{10, 10}, {5, 9.97}, {0, 10}}, {}, 0.05f, {}, "...", {}, {}},
        {"same notch, smaller tau", {{10, 10}, {5, 9.97}, {0, 10}}, {}, 0.02f, {1}, ".T.", {}, {{1, 0.03f}}},
        {"flat bottom: both corners", {{10, 10}, {8, 2}, {2, 2}, {0, 10}}, {}, 0.05f, {1, 2}, ".TT.", {},
         {{1, 8.0f}, {2, 8.0f}}},
        {"inner vertices off the envelope are no features",
         {{10, 10}, {8, 2}, {6, 2}, {5, 3}, {4, 2}, {2, 2}, {0, 10}}, {}, 0.05f, {1, 5}, ".T...T.", {},
         {{1, 8.0f}, {5, 8.0f}}},
        // The slot 2..4 is a kid with a concavity: its tip is passed on,
        // its ends are no features; the bowl corners are the parent's own.
        {"kid with a concavity",
         {{10, 10}, {7, 3}, {6, 3}, {5.5, 0.5}, {5, 3}, {3, 3}, {0, 10}}, {{2, 4}}, 0.05f, {1, 3, 5}, ".T.K.T.",
         {3}, {{1, 7.0f}, {3, 9.5f}, {5, 7.0f}}},
        {"kid concavity replaces the envelope corners", {{10, 10}, {7, 3}, {5, 2.5}, {3, 3}, {0, 10}}, {{1, 3}},
         0.05f, {2}, "..K..", {2}, {{2, 7.5f}}},
        // A kid without concavities hides nothing: its ends are ordinary
        // corners, and its dip (accepted, then found within tau/2 of the
        // line through its neighbouring features) is dropped but keeps its link.
        {"kid without concavities", {{10, 10}, {7, 3}, {5, 2.98}, {3, 3}, {0, 10}}, {{1, 3}}, 0.05f, {1, 3},
         ".TTT.", {}, {{1, 7.0f}, {3, 7.0f}}},
        // The kid's start (7.99,2) sits right next to the corner (8,2): the
        // corner is within tau/2 of the segment from the kid end to the
        // bridge start and is dropped; so is the shallow dip at 3. The
        // other bowl corner stays.
        {"two own features dropped by local significance",
         {{10, 10}, {8, 2}, {7.99, 2}, {5, 1.98}, {2, 2}, {0, 10}}, {{2, 4}}, 0.05f, {4}, ".T.TT.", {},
         {{4, 8.0f}}},
        {"same chain without the kid keeps the corner",
         {{10, 10}, {8, 2}, {7.99, 2}, {5, 1.98}, {2, 2}, {0, 10}}, {}, 0.05f, {1, 4}, ".T.TT.", {},
         {{1, 8.0f}, {4, 8.0f}}},
    };
    // clang-format on
    for (const MeasureCase& c : cases) {
        for (bool flag : {false, true}) {  // the flag has no effect
            SCOPED_TRACE(c.name + (flag ? " (flag)" : ""));
            PocketFixture f(c.chain, c.kids);
            f.top.reorganize_kids_f();
            c_flag_source flags;
            f.top.determineConcavity(c.tau, flag, flags);
            EXPECT_EQ(f.top.tau, c.tau);
            EXPECT_EQ(f.chainIdx(f.top.getConcavities()), c.concavities);
            EXPECT_EQ(f.links(), c.links);
            if (!f.top.kids.empty()) {
                EXPECT_EQ(f.chainIdx(f.top.kids.front()->getConcavities()), c.kidConcavities);
                EXPECT_EQ(f.top.kids.front()->tau, c.tau);
            }

            f.top.determine_PM(c.tau);
            std::vector<int> pmIdx;
            for (auto pm : c.pms) pmIdx.push_back(pm.first);
            EXPECT_EQ(f.chainIdx(f.top.getConcavities()), pmIdx);
            for (auto pm : c.pms) {
                EXPECT_FLOAT_EQ(f.at(pm.first)->extra.concavity, pm.second);
                EXPECT_TRUE(f.at(pm.first)->extra.isPM());
            }
        }
    }
}

// Pockets within pockets: the tip of the innermost pocket travels up
// unchanged through every level.
TEST(BpcTest, ConcavityMeasurementNestedKids) {
    const std::vector<Point2d> chain = {{10, 10},   {8, 3}, {7, 3}, {6.8, 1.5}, {6.5, 0.5},
                                        {6.2, 1.5}, {6, 3}, {5, 3}, {0, 10}};
    // Kids given out of order: the inner one (3..5) first built last.
    PocketFixture f(chain, {{2, 6}, {3, 5}});
    f.top.reorganize_kids_f();
    ASSERT_EQ(f.top.kids.size(), 1u);
    c_BPC* outer = f.top.kids.front();
    ASSERT_EQ(outer->kids.size(), 1u);
    c_BPC* inner = outer->kids.front();
    EXPECT_EQ(f.chainIdx({outer->bridge_start, outer->bridge_end}), (std::vector<int>{2, 6}));
    EXPECT_EQ(f.chainIdx({inner->bridge_start, inner->bridge_end}), (std::vector<int>{3, 5}));

    c_flag_source flags;
    f.top.determineConcavity(0.05f, false, flags);
    EXPECT_EQ(f.chainIdx(inner->getConcavities()), (std::vector<int>{4}));
    EXPECT_EQ(f.chainIdx(outer->getConcavities()), (std::vector<int>{4}));
    EXPECT_EQ(f.chainIdx(f.top.getConcavities()), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(f.at(4)->extra.bpc, inner);
    EXPECT_EQ(f.at(1)->extra.bpc, &f.top);

    f.top.determine_PM(0.05f);
    EXPECT_EQ(f.chainIdx(f.top.getConcavities()), (std::vector<int>{1, 4, 7}));
    EXPECT_FLOAT_EQ(f.at(4)->extra.concavity, 9.5f);
}

TEST(BpcTest, ChainListsAroundKids) {
    const std::vector<Point2d> chain = {{10, 10}, {7, 3}, {6, 3}, {5.5, 0.5}, {5, 3}, {3, 3}, {0, 10}};
    PocketFixture f(chain, {{2, 4}});
    c_BPC* kid = f.top.kids.front();

    // A kid without concavities is part of the chain.
    std::list<ply_vertex*> l;
    l.push_back(f.at(0));  // the list is emptied first
    c_flag_source flags;
    f.top.getVerticesExcludingKidPockets_f(l, flags);
    EXPECT_EQ(f.chainIdx(l), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    kid->concavities.push_back(f.at(3));
    f.top.getVerticesExcludingKidPockets_f(l, flags);
    EXPECT_EQ(f.chainIdx(l), (std::vector<int>{0, 1, 2, 4, 5, 6}));

    // Sorted features: bridge ends of this node and of every kid, plus the
    // given features, in chain order, once each; appended to the list.
    std::list<ply_vertex*> s{f.at(6)};
    f.top.getSortedFeatures_f({f.at(5), f.at(3), f.at(0), f.at(5)}, s, flags);
    EXPECT_EQ(f.chainIdx(s), (std::vector<int>{6, 0, 2, 3, 4, 5, 6}));
}

// The lists made from chain positions are the lists the walk makes, for
// kids that are apart, touch at an end, cross, nest, start at the bridge
// start or hold no concavity, and for features off the node's chain.
TEST(BpcTest, ChainListsFromPositionsEqualTheWalk) {
    std::vector<Point2d> chain;
    const int n = 21;
    for (int k = 0; k < n; ++k) {
        // A U under the square's top side, slightly wavy.
        double y = 10.0 - 8.0 * std::sin(3.14159 * k / (n - 1)) + ((k % 2) ? 0.05 : 0.0);
        chain.push_back(Point2d(10.0 - 0.5 * k, y));
    }
    const std::vector<std::vector<std::pair<int, int>>> kidSets = {
        {{2, 5}, {5, 8}, {10, 14}},          // apart and touching
        {{2, 9}, {6, 12}},                   // crossing
        {{1, 18}, {3, 7}, {4, 6}},           // nested (before nesting: all direct)
        {{0, 4}, {16, 20}},                  // at the bridge ends
        {{3, 5}, {7, 9}, {8, 15}, {2, 16}},  // a mix
    };
    for (size_t s = 0; s < kidSets.size(); ++s) {
        for (int withConcavity = 0; withConcavity < 4; ++withConcavity) {
            PocketFixture f(chain, kidSets[s]);
            int i = 0;
            for (c_BPC* k : f.top.kids) {
                if ((withConcavity >> (i++ % 2)) & 1) k->concavities.push_back(k->bridge_start->getNext());
            }
            c_BPC::chain_index index;
            for (ply_vertex* v = f.top.bridge_start;; v = v->getNext()) {
                index.pos[v] = (int)index.at.size();
                index.at.push_back(v);
                if (v == f.top.bridge_end) break;
            }
            // The top node and every kid, as the node whose lists are made.
            std::vector<c_BPC*> nodes{&f.top};
            for (c_BPC* k : f.top.kids) nodes.push_back(k);
            // One marker source for both ways, so that every call's marker
            // is fresh; each way takes as many markers.
            c_flag_source flags;
            for (c_BPC* node : nodes) {
                std::list<ply_vertex*> a, b;
                int before = flags.flag_id;
                node->getVerticesExcludingKidPockets_f(a, flags);
                const int walkedTook = flags.flag_id - before;
                before = flags.flag_id;
                node->getVerticesExcludingKidPockets_f(b, flags, &index);
                EXPECT_EQ(f.chainIdx(a), f.chainIdx(b)) << "kid set " << s << ", mask " << withConcavity;
                EXPECT_EQ(walkedTook, flags.flag_id - before);
                const std::list<ply_vertex*> features{f.at(7), f.at(3), f.at(19), f.at(7), f.at(0)};
                std::list<ply_vertex*> c{f.at(1)}, d{f.at(1)};
                before = flags.flag_id;
                node->getSortedFeatures_f(features, c, flags);
                const int sortedTook = flags.flag_id - before;
                before = flags.flag_id;
                node->getSortedFeatures_f(features, d, flags, &index);
                EXPECT_EQ(f.chainIdx(c), f.chainIdx(d)) << "kid set " << s << ", mask " << withConcavity;
                EXPECT_EQ(sortedTook, flags.flag_id - before);
            }
        }
    }
}
