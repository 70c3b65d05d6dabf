// The nesting tree of the cuts inside one hole: root choice, tree shape,
// accumulated midpoint distances, and the ring positions kept apart from
// markers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/holecutconcavity.h"

using namespace quor2d::detail;

namespace {

const double kPi = 3.14159265358979323846;

// A regular n-gon ring of radius 1; vertex i at angle i * 2pi / n.
struct Ring {
    c_ply ply{c_ply::POUT};
    std::vector<ply_vertex*> v;
    explicit Ring(int n) {
        ply.beginPoly();
        for (int i = 0; i < n; ++i) ply.addVertex(std::cos(i * 2 * kPi / n), std::sin(i * 2 * kPi / n));
        ply.endPoly();
        ply_vertex* p = ply.getHead();
        do {
            v.push_back(p);
            p = p->next;
        } while (p != ply.getHead());
    }
    ~Ring() { ply.destroy(); }
    c_diagonal cut(int a, int b) const { return c_diagonal(v[a], v[b]); }
    std::vector<c_diagonal> cuts(const std::vector<std::pair<int, int>>& ab) const {
        std::vector<c_diagonal> out;
        for (auto& p : ab) out.push_back(cut(p.first, p.second));
        return out;
    }
    int index(const ply_vertex* p) const {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == p) return (int)i;
        return -1;
    }
    std::string name(const HoleDiagonal* d) const {
        return std::to_string(index(d->end1)) + "-" + std::to_string(index(d->end2));
    }
};

// Distance between two cut midpoints the way the tree measures it.
float midDist(const HoleDiagonal* a, const HoleDiagonal* b) {
    double ax = (a->end1->pos[0] + a->end2->pos[0]) * 0.5, ay = (a->end1->pos[1] + a->end2->pos[1]) * 0.5;
    double bx = (b->end1->pos[0] + b->end2->pos[0]) * 0.5, by = (b->end1->pos[1] + b->end2->pos[1]) * 0.5;
    float d2 = (float)((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    return std::sqrt(d2);
}

// The tree written as "root(child(grandchild) child)" with nodes named "a-b".
std::string shape(const Ring& r, const HoleDiagonal* d) {
    std::string s = r.name(d);
    if (d->children.empty()) return s;
    s += "(";
    for (size_t i = 0; i < d->children.size(); ++i) s += (i ? " " : "") + shape(r, d->children[i]);
    return s + ")";
}

void expectParentLinks(const HoleDiagonal* d) {
    for (const HoleDiagonal* c : d->children) {
        EXPECT_EQ(c->parent, d);
        expectParentLinks(c);
    }
}

struct RootCase {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> cuts;
    std::string tree;  // expected tree after the root choice
    int depth;
};

}  // namespace

TEST(HoleCutHierarchy, RootIsTheCutGivingTheShallowestTree) {
    const std::vector<RootCase> cases = {
        {"three nested cuts: the middle one wins", 12, {{2, 10}, {3, 9}, {4, 8}}, "3-9(4-8 10-2)", 1},
        {"three nested cuts, innermost listed first", 12, {{4, 8}, {2, 10}, {3, 9}}, "3-9(4-8 10-2)", 1},
        {"three nested cuts, middle given reversed", 12, {{2, 10}, {9, 3}, {4, 8}}, "9-3(10-2 4-8)", 1},
        {"disjoint chains are children in list order", 16, {{0, 8}, {2, 4}, {5, 7}}, "0-8(2-4 5-7)", 1},
        {"disjoint chains, other list order", 16, {{0, 8}, {5, 7}, {2, 4}}, "0-8(5-7 2-4)", 1},
        {"equal depths: the earlier cut wins", 16, {{2, 4}, {0, 8}, {5, 7}}, "2-4(8-0 5-7)", 1},
        {"five nested cuts: two chains below the middle",
         12,
         {{1, 11}, {2, 10}, {3, 9}, {4, 8}, {5, 7}},
         "3-9(4-8(5-7) 10-2(11-1))",
         2},
        {"cuts sharing an end count as disjoint", 12, {{0, 6}, {0, 3}, {3, 6}}, "0-6(0-3 3-6)", 1},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(c.n);
        std::vector<c_diagonal> cuts = r.cuts(c.cuts);
        HoleDiagonal* root = getCutDiagRoot(cuts);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(shape(r, root), c.tree);
        EXPECT_EQ(computeHierarchyDepth(root), c.depth);
        EXPECT_EQ(root->parent, nullptr);
        expectParentLinks(root);  // nodes taken over from the far side name the root at once
        delete root;
    }
}

TEST(HoleCutHierarchy, ConcavityAccumulatesFromMidpointToMidpoint) {
    Ring r(12);
    std::vector<c_diagonal> cuts = r.cuts({{1, 11}, {2, 10}, {3, 9}, {4, 8}, {5, 7}});
    for (ply_vertex* v : r.v) v->getExtra().cut_concavity = -1;
    HoleDiagonal* root = getCutDiagRoot(cuts);
    ASSERT_EQ(shape(r, root), "3-9(4-8(5-7) 10-2(11-1))");
    constructHierarchyConcavity(root);

    HoleDiagonal* n48 = root->children[0];
    HoleDiagonal* n57 = n48->children[0];
    HoleDiagonal* n102 = root->children[1];
    HoleDiagonal* n111 = n102->children[0];
    EXPECT_EQ(root->concavity, 0.0f);
    EXPECT_FLOAT_EQ(n48->concavity, midDist(root, n48));
    EXPECT_FLOAT_EQ(n57->concavity, (float)((double)midDist(n48, n57) + (double)n48->concavity));
    EXPECT_FLOAT_EQ(n102->concavity, midDist(root, n102));
    EXPECT_FLOAT_EQ(n111->concavity, (float)((double)midDist(n102, n111) + (double)n102->concavity));
    // On the unit 12-gon the midpoints lie on the x axis at 0, -+0.5, -+0.866.
    EXPECT_NEAR(n48->concavity, 0.5, 1e-6);
    EXPECT_NEAR(n57->concavity, std::sqrt(3.0) / 2, 1e-6);

    EXPECT_EQ(r.v[3]->getExtra().cut_concavity, 0.0f);
    EXPECT_EQ(r.v[9]->getExtra().cut_concavity, 0.0f);
    EXPECT_EQ(r.v[4]->getExtra().cut_concavity, n48->concavity);
    EXPECT_EQ(r.v[8]->getExtra().cut_concavity, n48->concavity);
    EXPECT_EQ(r.v[5]->getExtra().cut_concavity, n57->concavity);
    EXPECT_EQ(r.v[7]->getExtra().cut_concavity, n57->concavity);
    EXPECT_EQ(r.v[1]->getExtra().cut_concavity, n111->concavity);
    EXPECT_EQ(r.v[11]->getExtra().cut_concavity, n111->concavity);
    EXPECT_EQ(r.v[0]->getExtra().cut_concavity, -1.0f);  // not a cut end
    expectParentLinks(root);

    std::vector<HoleDiagonal*> list;
    hierarchyToList(root, list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], root);
    EXPECT_EQ(list[1], n48);
    EXPECT_EQ(list[2], n57);
    EXPECT_EQ(list[3], n102);
    EXPECT_EQ(list[4], n111);
    delete root;
}

TEST(HoleCutHierarchy, SingleAndEmptyCutLists) {
    Ring r(8);
    EXPECT_EQ(getCutDiagRoot({}), nullptr);
    std::vector<c_diagonal> one = {r.cut(5, 1)};
    r.v[5]->getExtra().cut_concavity = 3;
    r.v[1]->getExtra().cut_concavity = 3;
    HoleDiagonal* root = getCutDiagRoot(one);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->end1, r.v[5]);
    EXPECT_EQ(root->end2, r.v[1]);
    EXPECT_TRUE(root->children.empty());
    constructHierarchyConcavity(root);
    EXPECT_EQ(root->concavity, 0.0f);
    EXPECT_EQ(r.v[5]->getExtra().cut_concavity, 0.0f);
    EXPECT_EQ(r.v[1]->getExtra().cut_concavity, 0.0f);
    delete root;
}

TEST(HoleCutHierarchy, InsertionMovesEnclosedNodesBelowANewNode) {
    Ring r(12);
    HoleDiagonal* root = new HoleDiagonal(r.v[0], r.v[11]);
    // (3,5) arrives first, then (2,6) which encloses it, then (7,9) beside
    // them, then (8,9) inside (7,9), then (6,7) touching two nodes at one end.
    buildHoleDiagonalHierarchy(root, r.cuts({{3, 5}, {6, 2}, {7, 9}, {8, 9}, {6, 7}}));
    EXPECT_EQ(shape(r, root), "0-11(2-6(3-5) 7-9(8-9) 6-7)");
    expectParentLinks(root);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(holeRingPosition(r.v[i]), i + 1);
    EXPECT_EQ(computeHierarchyDepth(root), 2);

    // A node equal to an existing child goes below it, and takes over the
    // child's own children that it encloses.
    insertToRootTree(root, new HoleDiagonal(r.v[2], r.v[6]));
    EXPECT_EQ(shape(r, root), "0-11(2-6(2-6(3-5)) 7-9(8-9) 6-7)");
    expectParentLinks(root);
    delete root;
}

TEST(HoleCutHierarchy, SplitCutsBySideOfACut) {
    Ring r(12);
    std::vector<c_diagonal> cuts = r.cuts({{3, 9}, {4, 8}, {9, 3}, {1, 11}, {5, 7}, {2, 10}});
    // Number the ring from 3, as the root choice does.
    HoleDiagonal* probe = new HoleDiagonal(r.v[3], r.v[2]);
    buildHoleDiagonalHierarchy(probe, {});
    delete probe;
    std::vector<c_diagonal> inside = {r.cut(0, 6)}, outside;
    splitCutsToTwo(r.v[3], r.v[9], cuts, inside, outside);
    ASSERT_EQ(inside.size(), 3u);  // appended after what was there
    EXPECT_TRUE(inside[1] == r.cut(4, 8));
    EXPECT_TRUE(inside[2] == r.cut(5, 7));
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_TRUE(outside[0] == r.cut(1, 11));
    EXPECT_TRUE(outside[1] == r.cut(2, 10));
}

TEST(HoleCutHierarchy, LeftOverPositionsNeverMatchAMarker) {
    // After the root choice every ring vertex still carries a position. Any
    // marker value a later pass may draw (markers start at 1) must match only
    // the vertices that pass marks.
    Ring r(12);
    std::vector<c_diagonal> cuts = r.cuts({{2, 10}, {3, 9}, {4, 8}});
    HoleDiagonal* root = getCutDiagRoot(cuts);
    for (int i = 0; i < 12; ++i) EXPECT_GT(holeRingPosition(r.v[i]), 0) << i;
    for (int m = 1; m <= 13; ++m) {
        r.v[6]->getExtra().flag = m;  // the one vertex a pass marks
        int matches = 0;
        for (ply_vertex* v : r.v) matches += (v->getExtra().flag == m);
        EXPECT_EQ(matches, 1) << "marker " << m;
    }
    // A run's first marker value, too, matches no other vertex.
    c_flag_source flags;
    int fresh = flags.getFlagID();
    EXPECT_EQ(fresh, 1);
    for (int i = 0; i < 12; ++i)
        if (i != 6) {
            EXPECT_NE(r.v[i]->getExtra().flag, fresh) << i;
        }
    delete root;
}

TEST(HoleCutHierarchy, CutPointsAndClear) {
    Ring r(12);
    std::vector<c_diagonal> cuts = r.cuts({{2, 10}, {3, 9}, {10, 2}});
    std::vector<ply_vertex*> points = {r.v[0]};
    collectCutPoints(cuts, points);
    std::vector<ply_vertex*> expected = {r.v[2], r.v[10], r.v[3], r.v[9], r.v[10], r.v[2]};
    EXPECT_EQ(points, expected);

    HoleDiagonal* root = getCutDiagRoot(r.cuts({{1, 11}, {2, 10}, {3, 9}, {4, 8}, {5, 7}}));
    constructHierarchyConcavity(root);
    root->clear();
    std::vector<HoleDiagonal*> list;
    hierarchyToList(root, list);
    EXPECT_EQ(list.size(), 5u);  // nothing freed
    for (HoleDiagonal* d : list) {
        EXPECT_EQ(d->end1, nullptr);
        EXPECT_EQ(d->end2, nullptr);
        EXPECT_EQ(d->parent, nullptr);
        EXPECT_EQ(d->concavity, 0.0f);
    }
    delete root;
}

namespace {

// The tree with parent links: "a-b^parent(children)".
std::string shapeWithParents(const Ring& r, const HoleDiagonal* d) {
    std::string s = r.name(d) + "^" + (d->parent ? r.name(d->parent) : std::string("none"));
    if (d->children.empty()) return s;
    s += "(";
    for (size_t i = 0; i < d->children.size(); ++i) s += (i ? " " : "") + shapeWithParents(r, d->children[i]);
    return s + ")";
}

bool crosses(int a, int b, int c, int d) {
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    return (a < c && c < b && b < d) || (c < a && a < d && d < b);
}

}  // namespace

// Random cut lists on rings of up to 80 vertices: nested, side by side, fans
// of cuts sharing an end, both orientations; now and then crossing or
// repeated cuts. The chosen root, the whole tree (ends, child order, parent
// links) and the ring positions left behind match trying every root in turn.
TEST(HoleCutHierarchy, RootChoiceMatchesTryingEveryCut) {
    std::mt19937 rng(16);
    for (int t = 0; t < 400; ++t) {
        const int n = 4 + (int)(rng() % 77);
        Ring r(n);
        const int target = 2 + (int)(rng() % 40);
        const bool allowCrossing = t % 10 == 7;
        const bool allowRepeat = t % 10 == 3;
        const int hubs = 1 + (int)(rng() % 4);
        std::vector<std::pair<int, int>> ab;
        for (int tries = 0; tries < 2000 && (int)ab.size() < target; ++tries) {
            int a = (t % 3 == 0) ? (int)(rng() % hubs) * (n / hubs) : (int)(rng() % n);
            int b = (int)(rng() % n);
            if (a == b) continue;
            bool ok = true;
            for (auto& p : ab) {
                bool same = (p.first == a && p.second == b) || (p.first == b && p.second == a);
                if ((same && !allowRepeat) || (!allowCrossing && crosses(a, b, p.first, p.second))) ok = false;
            }
            if (ok) ab.push_back(rng() % 2 ? std::make_pair(a, b) : std::make_pair(b, a));
        }
        if (ab.size() < 2) continue;
        const std::vector<c_diagonal> cuts = r.cuts(ab);
        HoleDiagonal* expected = getCutDiagRootByTrials(cuts);
        std::vector<int> expectedPositions;
        for (ply_vertex* v : r.v) expectedPositions.push_back(holeRingPosition(v));
        for (ply_vertex* v : r.v) v->getExtra().flag = 0;
        HoleDiagonal* got = getCutDiagRoot(cuts);
        std::vector<int> gotPositions;
        for (ply_vertex* v : r.v) gotPositions.push_back(holeRingPosition(v));
        ASSERT_EQ(expected == nullptr, got == nullptr) << "case " << t;
        if (expected != nullptr) {
            ASSERT_EQ(shapeWithParents(r, expected), shapeWithParents(r, got)) << "case " << t;
            EXPECT_EQ(expected->end1, got->end1);
            EXPECT_EQ(expected->end2, got->end2);
        }
        EXPECT_EQ(expectedPositions, gotPositions) << "case " << t;
        delete expected;
        delete got;
    }
}

// Cuts nested one inside the next make a tree as deep as half their number.
// Choosing the root, the concavity pass, the flattening, clearing and
// freeing must not recurse once per level: run on a 256 KB stack. With
// 20,001 cuts every root gives a tree at least 10,000 deep, deeper than the
// depth search starts from: a root must be chosen all the same.
TEST(HoleCutHierarchy, DeepNestingNeedsNoDeepStack) {
    for (const int cutCount : {19001, 20001}) {
        SCOPED_TRACE(cutCount);
        struct Job {
            int ok = 0;
            int C = 0;
            static void* run(void* arg) {
                Job* job = static_cast<Job*>(arg);
                const int C = job->C;
                Ring r(2 * C + 2);
                std::vector<std::pair<int, int>> ab;
                for (int k = 0; k < C; ++k) ab.push_back({k, 2 * C + 1 - k});
                HoleDiagonal* root = getCutDiagRoot(r.cuts(ab));
                if (root == nullptr || root->end1 != r.v[C / 2]) return nullptr;
                if (computeHierarchyDepth(root) != C / 2) return nullptr;
                constructHierarchyConcavity(root);
                std::vector<HoleDiagonal*> list;
                hierarchyToList(root, list);
                if ((int)list.size() != C) return nullptr;
                for (HoleDiagonal* d : list)
                    if (d != root &&
                        d->concavity != (float)((double)midDist(d->parent, d) + (double)d->parent->concavity))
                        return nullptr;
                root->clear();
                delete root;
                job->ok = 1;
                return nullptr;
            }
        } job;
        job.C = cutCount;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, &attr, &Job::run, &job));
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(1, job.ok);
    }
}
