// Knapsack selection of cut sets: table filling, shared cuts, conflicts,
// early stop, redundancy clean-up, fallback sets and output order; and an
// equivalence check against a literal full-table evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <ctime>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "src/cutset.h"
#include "src/knapsack.h"
#include "src/polygon.h"
#include "tests/assertion_support.h"

using namespace quor2d::detail;

namespace {

// Free-standing vertices with polygon-wide style indices.
struct Pool {
    std::vector<std::unique_ptr<ply_vertex>> owned;
    c_ply link;
    ply_vertex* add(int vid, bool pm = false) {
        owned.emplace_back(new ply_vertex(Point2d(vid, 0)));
        ply_vertex* v = owned.back().get();
        v->setVID(vid);
        v->getExtra().other_v = v;
        if (pm) {
            v->getExtra().linked_ply = &link;
            v->getExtra().concavity = 0.1f;
        }
        return v;
    }
};

c_cutset makeSet(ply_vertex* notch, std::vector<ply_vertex*> fars, int type, short size, double weight) {
    c_cutset cs;
    cs.m_notch = notch;
    for (ply_vertex* f : fars) cs.m_cuts.push_back(c_diagonal(notch, f));
    cs.m_type = type;
    cs.m_resolve_size = size;
    cs.m_weight = weight;
    return cs;
}

std::vector<std::pair<int, int>> vidPairs(const std::vector<c_diagonal>& cuts) {
    std::vector<std::pair<int, int>> out;
    for (const c_diagonal& d : cuts) {
        int a = d.getV1()->getVID(), b = d.getV2()->getVID();
        out.push_back(std::make_pair(std::min(a, b), std::max(a, b)));
    }
    return out;
}

typedef std::vector<std::pair<int, int>> Pairs;

TEST(KnapsackTable, OneSetOfOneCut) {
    Pool p;
    ply_vertex* n = p.add(0, true);
    ply_vertex* x = p.add(1);
    std::vector<c_cutset> all = {makeSet(n, {x}, c_cutset::SINGLE_TIP, 1, 0.5)};
    n->getExtra().cutsets = all;
    c_knapsack ks(all);
    ks.build();
    EXPECT_EQ(ks.getRowCount(), 2u);
    c_knapsack::cell c = ks.getCell(1, 0);
    ASSERT_EQ(c.sets.size(), 1u);
    EXPECT_EQ(c.score, 0.5);
    std::list<ply_vertex*> notches = {n};
    std::vector<c_diagonal> out;
    EXPECT_EQ(ks.getOptimalCuts(notches, 0.05, out), 0.5);
    EXPECT_EQ(vidPairs(out), (Pairs{{0, 1}}));
}

TEST(KnapsackTable, EmptyListGivesNothing) {
    std::vector<c_cutset> none;
    c_knapsack ks(none);
    ks.build();
    std::list<ply_vertex*> notches;
    std::vector<c_diagonal> out;
    EXPECT_EQ(ks.getOptimalCuts(notches, 0.05, out), 0.0);
    EXPECT_TRUE(out.empty());
}

TEST(KnapsackTable, SharedCutCountsOnce) {
    // The same cut listed by both of its notches.
    Pool p;
    ply_vertex* n1 = p.add(4, true);
    ply_vertex* n2 = p.add(2, true);
    c_cutset a = makeSet(n1, {n2}, c_cutset::SINGLE_PM, 2, 0.5);
    c_cutset b = makeSet(n2, {n1}, c_cutset::SINGLE_PM, 2, 0.75);
    n1->getExtra().cutsets = {a};
    n2->getExtra().cutsets = {b};
    std::vector<c_cutset> all = {a, b};
    c_knapsack ks(all);
    ks.build();
    c_knapsack::cell budget1 = ks.getCell(1, 1);
    ASSERT_EQ(budget1.sets.size(), 2u);
    EXPECT_EQ(budget1.score, 0.75 + 0.5);
    c_knapsack::cell last = ks.getCell(ks.getRowCount() - 1, 1);
    ASSERT_EQ(last.sets.size(), 2u);
    EXPECT_EQ(last.sets[0].m_notch, n2);
    EXPECT_EQ(last.sets[1].m_notch, n1);

    std::list<ply_vertex*> notches = {n1, n2};
    std::vector<c_diagonal> out;
    ks.getOptimalCuts(notches, 0.05, out);
    ASSERT_EQ(ks.m_selection.sets.size(), 1u);  // the later of the two equal sets
    EXPECT_EQ(ks.m_selection.sets[0].m_notch, n1);
    EXPECT_EQ(vidPairs(out), (Pairs{{2, 4}}));
}

TEST(KnapsackTable, SameNotchKeepsTheHeavierSet) {
    struct Case {
        double w1, w2;
        int keptFar;
    } cases[] = {{1, 2, 2}, {2, 1, 1}, {1, 1, 2}};
    for (const Case& c : cases) {
        Pool p;
        ply_vertex* n = p.add(0, true);
        ply_vertex* x = p.add(1);
        ply_vertex* y = p.add(2);
        std::vector<c_cutset> all = {makeSet(n, {x}, c_cutset::SINGLE_TIP, 1, c.w1),
                                     makeSet(n, {y}, c_cutset::SINGLE_TIP, 1, c.w2)};
        n->getExtra().cutsets = all;
        c_knapsack ks(all);
        ks.build();
        c_knapsack::cell last = ks.getCell(ks.getRowCount() - 1, 1);
        ASSERT_EQ(last.sets.size(), 1u) << c.w1 << " " << c.w2;
        EXPECT_EQ(last.sets[0].m_cuts[0].getOther(n)->getVID(), c.keptFar) << c.w1 << " " << c.w2;
    }
}

TEST(KnapsackTable, EarlyStopAfterThreeEqualRows) {
    Pool p;
    ply_vertex* n = p.add(0, true);
    std::vector<c_cutset> all = {makeSet(n, {p.add(1)}, c_cutset::SINGLE_TIP, 1, 0.5)};
    struct Case {
        unsigned capacity, rows;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {10, 4}};
    for (const Case& c : cases) {
        c_knapsack ks(all);
        ks.build(c.capacity);
        EXPECT_EQ(ks.getRowCount(), c.rows) << c.capacity;
        EXPECT_EQ(ks.m_rows, c.rows) << c.capacity;
    }
    // A two-cut set needs budget 2: row 1 stays empty.
    std::vector<c_cutset> pair = {makeSet(n, {p.add(2), p.add(3)}, c_cutset::DOUBLE_TIP_TIP, 1, 0.5)};
    c_knapsack ks(pair);
    ks.build();
    EXPECT_EQ(ks.getCell(1, 0).sets.size(), 0u);
    EXPECT_EQ(ks.getCell(2, 0).sets.size(), 1u);
}

TEST(KnapsackSelect, UnresolvedNotchGetsItsOwnBestSet) {
    // n1 -> x is heavy and conflicts with n2's only set (n2 -> n1 is one of
    // n1's own ways), so n2 is left to its fallback.
    Pool p;
    ply_vertex* n1 = p.add(1, true);
    ply_vertex* n2 = p.add(2, true);
    ply_vertex* x = p.add(7);
    c_cutset a1 = makeSet(n1, {x}, c_cutset::SINGLE_TIP, 1, 5);
    c_cutset a2 = makeSet(n1, {n2}, c_cutset::SINGLE_PM, 1, 1);
    c_cutset b2 = makeSet(n2, {n1}, c_cutset::SINGLE_PM, 1, 1);
    c_cutset b3 = makeSet(n2, {p.add(9)}, c_cutset::SINGLE_TIP, 1, 1);
    n1->getExtra().cutsets = {a1, a2};
    n2->getExtra().cutsets = {b2, b3};
    ASSERT_TRUE(a1.conflict(b2));
    std::vector<c_cutset> all = {a1, a2, b2};
    c_knapsack ks(all);
    ks.build();
    std::list<ply_vertex*> notches = {n1, n2};
    std::vector<c_diagonal> out;
    EXPECT_EQ(ks.getOptimalCuts(notches, 0.05, out), 5.0);
    ASSERT_EQ(ks.m_selection.sets.size(), 2u);
    EXPECT_EQ(ks.m_selection.sets[1].m_notch, n2);  // first of the equally heavy own sets
    EXPECT_EQ(vidPairs(out), (Pairs{{1, 2}, {1, 7}}));
}

// Sets resolving the notch n: s1 (p1 -> n), s2 (p2 -> n), s3 (n -> x), and
// s4 (q -> p1) that also resolves p1.
TEST(KnapsackSelect, RedundancyCleanUpTable) {
    struct Case {
        const char* name;
        bool withS4;
        std::vector<int> notchOrder;  // 0: n, 1: p1, 2: q, 3: p
        std::vector<int> kept;        // set numbers 1..5
    } cases[] = {
        {"heaviest chosen, the others dropped or left undecided", true, {0}, {2}},
        {"a resolver chosen first lets s1 go", true, {2, 0}, {4, 2}},
        {"s1 chosen as p1's only resolver", false, {0, 1}, {1}},
    };
    for (const Case& c : cases) {
        Pool p;
        ply_vertex* n = p.add(0, true);
        ply_vertex* p1 = p.add(1, true);
        ply_vertex* p2 = p.add(2, true);
        ply_vertex* q = p.add(3, true);
        ply_vertex* x = p.add(4);
        c_cutset s1 = makeSet(p1, {n}, c_cutset::SINGLE_PM, 2, 1);
        c_cutset s2 = makeSet(p2, {n}, c_cutset::SINGLE_PM, 2, 3);
        c_cutset s3 = makeSet(n, {x}, c_cutset::SINGLE_TIP, 1, 2);
        c_cutset s4 = makeSet(q, {p1}, c_cutset::SINGLE_PM, 2, 0.5);
        n->getExtra().cutsets = {s3};
        p1->getExtra().cutsets = {s1};
        p2->getExtra().cutsets = {s2};
        q->getExtra().cutsets = {s4};
        std::vector<c_cutset> all = {s1, s2, s3};
        if (c.withS4) all.push_back(s4);
        c_knapsack ks(all);
        ks.build();
        c_knapsack::cell last = ks.getCell(ks.getRowCount() - 1, (unsigned)all.size() - 1);
        ASSERT_EQ(last.sets.size(), all.size()) << c.name;  // all compatible

        std::vector<ply_vertex*> byNumber = {n, p1, q};
        std::list<ply_vertex*> notches;
        for (int k : c.notchOrder) notches.push_back(byNumber[k]);
        std::vector<c_diagonal> out;
        ks.getOptimalCuts(notches, 0.05, out);

        // Expected sets in the order they have in the last cell.
        std::vector<c_cutset> expected;
        for (const c_cutset& cs : last.sets)
            for (int k : c.kept)
                if (cs == std::vector<c_cutset>{s1, s2, s3, s4}[k - 1]) expected.push_back(cs);
        ASSERT_EQ(ks.m_selection.sets.size(), expected.size()) << c.name;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(ks.m_selection.sets[k] == expected[k]) << c.name << " " << k;
    }
}

TEST(KnapsackSelect, UndecidedSetIsLeftOut) {
    // s1 (n -> p) resolves n and p, s2 (z -> n) resolves n, s3 (w -> p)
    // resolves p. n takes s2 and drops s1; p is then left with s3 alone,
    // undecided, and gets neither s3 nor a fallback.
    Pool p;
    ply_vertex* n = p.add(0, true);
    ply_vertex* pp = p.add(1, true);
    ply_vertex* z = p.add(2, true);
    ply_vertex* w = p.add(3, true);
    c_cutset s1 = makeSet(n, {pp}, c_cutset::SINGLE_PM, 2, 1);
    c_cutset s2 = makeSet(z, {n}, c_cutset::SINGLE_PM, 2, 3);
    c_cutset s3 = makeSet(w, {pp}, c_cutset::SINGLE_PM, 2, 1);
    n->getExtra().cutsets = {s1};
    z->getExtra().cutsets = {s2};
    w->getExtra().cutsets = {s3};
    std::vector<c_cutset> all = {s1, s2, s3};
    c_knapsack ks(all);
    ks.build();
    std::list<ply_vertex*> notches = {n, pp};
    std::vector<c_diagonal> out;
    ks.getOptimalCuts(notches, 0.05, out);
    ASSERT_EQ(ks.m_selection.sets.size(), 1u);
    EXPECT_TRUE(ks.m_selection.sets[0] == s2);
    EXPECT_EQ(vidPairs(out), (Pairs{{0, 2}}));
}

TEST(KnapsackSelect, CutsOrderedByVertexIndices) {
    Pool p;
    ply_vertex* n1 = p.add(9, true);
    ply_vertex* n2 = p.add(3, true);
    ply_vertex* a = p.add(5);
    ply_vertex* b = p.add(1);
    ply_vertex* c = p.add(12);
    std::vector<c_cutset> all = {makeSet(n1, {a, b}, c_cutset::DOUBLE_TIP_TIP, 1, 1),
                                 makeSet(n2, {c}, c_cutset::SINGLE_TIP, 1, 1)};
    n1->getExtra().cutsets = {all[0]};
    n2->getExtra().cutsets = {all[1]};
    c_knapsack ks(all);
    ks.build();
    std::list<ply_vertex*> notches = {n1, n2};
    std::vector<c_diagonal> out;
    ks.getOptimalCuts(notches, 0.05, out);
    EXPECT_EQ(vidPairs(out), (Pairs{{1, 9}, {3, 12}, {5, 9}}));
}

TEST(KnapsackTableAssertion, NegativeWeightStops) {
    Pool p;
    ply_vertex* n = p.add(0, true);
    std::vector<c_cutset> all = {makeSet(n, {p.add(1)}, c_cutset::SINGLE_TIP, 1, -1)};
    c_knapsack ks(all);
    EXPECT_ASSERTION(ks.build(), "m_weight>=0");
}

// ---------------------------------------------------------------------------
// Reference: the table exactly as described, every cell a full copy.

struct ReferenceKnapsack {
    std::vector<c_cutset> sets;
    std::vector<std::vector<c_knapsack::cell>> table;
    unsigned rows = 0, cols = 0;

    explicit ReferenceKnapsack(const std::vector<c_cutset>& s) : sets(s) {}

    void build() {
        unsigned capacity = 0;
        for (const c_cutset& cs : sets) capacity += (unsigned)cs.m_cuts.size();
        rows = capacity + 1;
        cols = (unsigned)sets.size();
        table.assign(rows, std::vector<c_knapsack::cell>(cols));
        if (rows < 2 || cols == 0) return;
        for (unsigned i = 1; i < rows; ++i) {
            for (unsigned p = 0;; ++p) {
                bool changed = false;
                for (unsigned k = 0; k < cols; ++k) {
                    double before = table[i][k].score;
                    update(i, k, p);
                    if (table[i][k].score != before) changed = true;
                }
                if (p >= 2 && !changed) break;
            }
            if (i > 2 && table[i][cols - 1].score == table[i - 1][cols - 1].score &&
                table[i][cols - 1].score == table[i - 2][cols - 1].score) {
                table.resize(i + 1);
                break;
            }
        }
    }

    void update(unsigned i, unsigned k, unsigned p) {
        c_cutset& cs = sets[k];
        unsigned s = (unsigned)cs.m_cuts.size();
        std::vector<c_cutset> dummy;
        c_knapsack helper(dummy);
        if (k == 0 && p == 0) {
            if (i >= s) {
                table[i][0].addCutset(cs);
                table[i][0].computeScore();
            }
            return;
        }
        unsigned prev = k == 0 ? cols - 1 : k - 1;
        c_knapsack::cell best;
        double bestScore = -FLT_MAX;
        unsigned low = i >= s ? i - s : 0;
        for (unsigned r = i;; --r) {
            if (helper.enoughCapacity(i, table[r][prev], cs)) {
                c_knapsack::cell cand = table[r][prev];
                helper.add2Cell(cand, cs);
                if (cand.score > bestScore) {
                    bestScore = cand.score;
                    best = cand;
                }
            }
            if (r == low) break;
        }
        if (table[i][prev].score > bestScore) best = table[i][prev];
        table[i][k] = best;
    }
};

// Random cut-set lists in the shape the decomposer produces: every notch
// lists one to four sets, cuts go to nearby notches or plain vertices, the
// same cut is often listed from both ends, and weights repeat. With
// notchesOnly every set is one cut to a nearby notch and weights spread
// over a wider range, so that adding a set often pushes several sets of
// neighbouring notches out of a cell at once and still wins.
struct RandomInstance {
    Pool pool;
    std::vector<ply_vertex*> notches, plains;
    std::vector<c_cutset> all;

    RandomInstance(unsigned seed, int n, bool notchesOnly = false, bool nearlyEqual = false) {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; ++i) notches.push_back(pool.add(i, true));
        for (int i = 0; i < 2 * n; ++i) plains.push_back(pool.add(n + i));
        const double weights[] = {0.1, 0.2, 0.3, 0.25, 0.5, 0.7, 1.0 / 3, 0.15, 0.05, 1.1};
        auto nearNotch = [&](int i) {
            int off = 1 + (int)(rng() % 3);
            return notches[(i + ((rng() & 1) ? off : n - off)) % n];
        };
        auto nearPlain = [&](int i) { return plains[(2 * i + rng() % 4) % (2 * n)]; };
        for (int i = 0; i < n; ++i) {
            ply_vertex* v = notches[i];
            int count = 1 + (int)(rng() % 4);
            for (int j = 0; j < count; ++j) {
                double w = weights[rng() % 10];
                if (notchesOnly) w *= 1 + (int)(rng() % 4);
                if (nearlyEqual) w = 0.3 * (1 + (double)(rng() % 4) * DBL_EPSILON);
                c_cutset cs;
                unsigned kind = rng() % 4;
                if (notchesOnly) kind = 0;
                switch (kind) {
                    case 0:
                        cs = makeSet(v, {nearNotch(i)}, c_cutset::SINGLE_PM, (short)(1 + rng() % 2), w);
                        break;
                    case 1:
                        cs = makeSet(v, {nearPlain(i)}, c_cutset::SINGLE_TIP, 1, w);
                        break;
                    case 2:
                        cs = makeSet(v, {nearNotch(i), nearNotch(i)}, c_cutset::DOUBLE_PM_PM, 1, w);
                        break;
                    default:
                        cs = makeSet(v, {nearPlain(i), nearPlain(i)}, c_cutset::DOUBLE_TIP_TIP, 1, w);
                        break;
                }
                if (cs.m_cuts.size() == 2 && cs.m_cuts[0] == cs.m_cuts[1]) cs.m_cuts.pop_back();
                v->getExtra().cutsets.push_back(cs);
            }
        }
        for (ply_vertex* v : notches)
            for (const c_cutset& cs : v->getExtra().cutsets) all.push_back(cs);
    }
};

bool sameSet(const c_cutset& a, const c_cutset& b) {
    if (a.m_notch != b.m_notch || a.m_cuts.size() != b.m_cuts.size() || a.m_weight != b.m_weight) return false;
    for (size_t k = 0; k < a.m_cuts.size(); ++k)
        if (a.m_cuts[k].getV1() != b.m_cuts[k].getV1() || a.m_cuts[k].getV2() != b.m_cuts[k].getV2()) return false;
    return true;
}

// Every kept cell of the table equals the full table's, then the selection
// runs to the end and yields distinct, ordered cuts.
// Returns the most sets a kept cell holds.
size_t expectSameCellsAsTheFullTable(unsigned seed, int notchCount, bool notchesOnly = false,
                                     bool nearlyEqual = false) {
    RandomInstance inst(seed, notchCount, notchesOnly, nearlyEqual);
    ReferenceKnapsack ref(inst.all);
    ref.build();
    c_knapsack ks(inst.all);
    ks.build();
    size_t longest = 0;
    EXPECT_EQ(ks.getRowCount(), ref.table.size()) << "seed " << seed;
    if (ks.getRowCount() != ref.table.size()) return longest;
    for (unsigned i = 0; i < ks.getRowCount(); ++i) {
        if (!ks.isRowKept(i)) continue;
        for (unsigned k = 0; k < ks.m_cols; ++k) {
            c_knapsack::cell a = ks.getCell(i, k);
            const c_knapsack::cell& b = ref.table[i][k];
            longest = std::max(longest, a.sets.size());
            EXPECT_EQ(a.score, b.score) << "seed " << seed << " cell " << i << "," << k;
            EXPECT_EQ(a.sets.size(), b.sets.size()) << "seed " << seed << " cell " << i << "," << k;
            if (a.score != b.score || a.sets.size() != b.sets.size()) return longest;
            for (size_t j = 0; j < a.sets.size(); ++j)
                if (!sameSet(a.sets[j], b.sets[j])) {
                    ADD_FAILURE() << "seed " << seed << " cell " << i << "," << k << " set " << j;
                    return longest;
                }
        }
    }
    EXPECT_TRUE(ks.isRowKept(ks.getRowCount() - 1));
    std::list<ply_vertex*> notches(inst.notches.begin(), inst.notches.end());
    std::vector<c_diagonal> out;
    ks.getOptimalCuts(notches, 0.05, out);
    Pairs pairs = vidPairs(out);
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
    EXPECT_TRUE(std::adjacent_find(pairs.begin(), pairs.end()) == pairs.end());
    return longest;
}

TEST(KnapsackTable, SameCellsAsTheFullTable) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        expectSameCellsAsTheFullTable(seed, 3 + (int)(seed % 10));
        if (HasFailure()) return;
    }
}

// Cells of more sets than one stored node holds (c_knapsack::RUN): new
// contents share the nodes behind the last one that loses a set, so a set
// pushed out from the middle of a long cell, and short nodes joined to the
// new front node, are compared with the full table.
TEST(KnapsackTable, SameCellsAsTheFullTableForLongCells) {
    const struct {
        unsigned seed;
        int notches;
    } cases[] = {{101, 70}, {102, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        size_t longest = expectSameCellsAsTheFullTable(c.seed, c.notches);
        if (HasFailure()) return;
        EXPECT_GT(longest, (size_t)c_knapsack::RUN);
    }
}

// Single cuts between notches only: a new set pushes out the set of its
// own notch and the sets whose cuts end at its notch, often several at once
// and from anywhere in a cell.
TEST(KnapsackTable, SameCellsAsTheFullTableWithManyConflicts) {
    const struct {
        unsigned seed;
        int notches;
    } cases[] = {{201, 6}, {202, 9}, {203, 12}, {204, 20}, {205, 40}, {206, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        expectSameCellsAsTheFullTable(c.seed, c.notches, true);
        if (HasFailure()) return;
    }
}

// Weights a few units in the last place apart: candidates with the same
// sets in another order, or with a set swapped for a nearly equal one, have
// sums that agree in all but the last bits, and the sums of long cells run
// through shared nodes from starts that are sometimes equal and sometimes
// not (the cached sums of those nodes must give the same left-to-right
// sums as adding every set).
TEST(KnapsackTable, SameCellsAsTheFullTableWithNearlyEqualWeights) {
    const struct {
        unsigned seed;
        int notches;
    } cases[] = {{301, 12}, {302, 40}, {303, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        size_t longest = expectSameCellsAsTheFullTable(c.seed, c.notches, false, true);
        if (HasFailure()) return;
        if (c.notches == 80) {
            EXPECT_GT(longest, (size_t)c_knapsack::RUN);
        }
    }
}

// Timing of the selection against the number of notches; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*KnapsackTiming*'.
TEST(KnapsackTiming, DISABLED_NotchesVersusTime) {
    for (int n : {25, 50, 100, 200, 400, 800}) {
        RandomInstance inst(7, n);
        std::clock_t t0 = std::clock();
        c_knapsack ks(inst.all);
        ks.build();
        std::list<ply_vertex*> notches(inst.notches.begin(), inst.notches.end());
        std::vector<c_diagonal> out;
        ks.getOptimalCuts(notches, 0.05, out);
        double fast = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
        double full = -1;
        if (n <= 100) {
            std::clock_t t1 = std::clock();
            ReferenceKnapsack ref(inst.all);
            ref.build();
            full = (double)(std::clock() - t1) / CLOCKS_PER_SEC;
        }
        std::printf(
            "notches %4d  cut sets %5zu  rows %4u  cuts chosen %4zu  cpu %8.3f s  full-copy table cpu %8.3f s\n", n,
            inst.all.size(), ks.getRowCount(), out.size(), fast, full);
    }
}

}  // namespace
