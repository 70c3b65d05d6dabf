// Cut sets: generation from a notch's candidates, types, sizes and weights,
// compatibility, equality and the debug print.
#include <gtest/gtest.h>

#include <cmath>
#include <cfloat>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/cutset.h"
#include "src/diagonal2.h"
#include "src/polygon.h"
#include "tests/assertion_support.h"

using namespace quor2d::detail;

namespace {

// The tests build small groups of free vertices around a notch at the origin, join them with cuts,
// and compare the resulting cut sets with hand-worked tables or with a brute-force reference. A
// world object owns the vertices and hands out raw pointers, so it must outlive the cuts and sets
// built on them. Results pass through the notch itself: generation fills the cut set list stored
// on the vertex, and the conflict test reads those lists back. The weight, conflict, equality and
// print tests skip generation and fill in set fields by hand, where a weight has to exist before
// it is read.
const double kDeg = M_PI / 180.0;

// Angles are in degrees, counter-clockwise from the x axis. Results carry rounding: direction 90
// at radius 1 gives an x near 6e-17 rather than 0, so the tests that need exactly equal angles use
// literal coordinates instead.
Point2d polar(const Point2d& c, double deg, double r) {
    return Point2d(c[0] + r * std::cos(deg * kDeg), c[1] + r * std::sin(deg * kDeg));
}

// Free-standing vertices. A pocket minimum gets private dihedral neighbours
// at unit distance, 135 degrees to either side of the direction `mid`, so its
// interior angle is 270 degrees and a cut along `mid` resolves it.
struct World {
    // Vertices are held by pointer because cuts and neighbour links keep their addresses; storing
    // them by value would move them whenever the vector grows.
    std::vector<std::unique_ptr<ply_vertex>> owned;
    c_ply link;  // ring link that makes a vertex with concavity a pocket minimum

    ply_vertex* plain(const Point2d& p) {
        owned.emplace_back(new ply_vertex(p));
        ply_vertex* v = owned.back().get();
        // Dihedral neighbours are found through other_v, so a vertex paired with itself acts as
        // its own dihedral neighbour.
        v->getExtra().other_v = v;
        // The id is the index in owned, which keeps ids distinct within one world; the print test
        // overwrites them.
        v->setVID((int)owned.size() - 1);
        return v;
    }
    // With mid = 90 the predecessor lies at 225 degrees and the successor at -45. The interior
    // angle runs clockwise from the predecessor through 90 to the successor, and a cut at 90
    // splits it into two sectors of 135 degrees. Three vertices are added per call, the pocket
    // minimum first.
    ply_vertex* pm(const Point2d& q, double mid, float concavity) {
        ply_vertex* v = plain(q);
        ply_vertex* p = plain(polar(q, mid + 135, 1));
        ply_vertex* n = plain(polar(q, mid - 135, 1));
        v->setPre(p);
        v->setNext(n);
        p->setNext(v);
        n->setPre(v);
        v->getExtra().linked_ply = &link;
        v->getExtra().concavity = concavity;
        return v;
    }
    // Returns a reference into the neighbour vertex, valid as long as the world that owns it.
    static const Point2d& pre(ply_vertex* v) { return v->getExtra().getDihedralPre()->getPos(); }
    static const Point2d& next(ply_vertex* v) { return v->getExtra().getDihedralNext()->getPos(); }
};

// A candidate seen from the notch at the origin: direction, distance, and
// for a pocket-minimum far end its concavity and the direction it resolves.
struct Far {
    // The direction is in degrees. A far end is resolved when farMid points back at the notch,
    // that is dir + 180: a candidate at 150 with farMid 330 is resolved, one at 60 with farMid 60
    // is not.
    double dir, dist;
    float conc;     // 0: plain vertex
    double farMid;  // resolving direction of a pocket-minimum far end
};

struct Expected {
    int type;
    // Number of pocket minima the set resolves, counting the notch and the far ends. It is 0 when
    // a fallback cut resolves neither.
    short size;
    std::vector<int> farIdx;  // indices into the candidate list, in cut order
};

struct BuildCase {
    const char* name;
    std::vector<Far> cands;
    std::vector<Expected> sets;
};

const float kG = 0.5f;  // concavity of the notch

// The notch spans 270 degrees from its predecessor at 225. A cut at 30 leaves sectors of 195 and
// 75 and fails alone, as does its mirror at 150, but together they leave 75, 120 and 75. The pair
// is listed as {2, 0} because cuts are ordered from the predecessor side. In the first fallback
// row the plain cut weighs 0.5 * 0.5 / 0.5 = 0.5 and the pocket-minimum cut (0.5 + 0.5 * 0.4) / 1
// = 0.7, so the longer cut wins.
TEST(CutsetBuild, GenerationTable) {
    const BuildCase cases[] = {
        {"resolving plain cut alone, the two others as a pair",
         {{30, 1, 0, 0}, {90, 1, 0, 0}, {150, 1, 0, 0}},
         {{c_cutset::SINGLE_TIP, 1, {1}}, {c_cutset::DOUBLE_TIP_TIP, 1, {2, 0}}}},
        {"only the shortest plain single, first met on ties",
         {{90, 2, 0, 0}, {80, 1.5, 0, 0}, {100, 1.5, 0, 0}},
         {{c_cutset::SINGLE_TIP, 1, {2}}}},
        {"pocket-minimum singles: all kept, size 2 when the far end is resolved",
         {{60, 1, 0.3f, 60}, {90, 1, 0.4f, -90}},
         {{c_cutset::SINGLE_PM, 2, {1}}, {c_cutset::SINGLE_PM, 1, {0}}}},
        {"pairs: PM-PM resolving both far ends, PM-TIP resolving one",
         {{150, 1, 0.3f, 330}, {30, 1, 0.4f, 210}, {20, 1, 0, 0}},
         {{c_cutset::DOUBLE_PM_PM, 3, {0, 1}}, {c_cutset::DOUBLE_PM_TIP, 2, {0, 2}}}},
        {"PM-TIP pairs of size 1: the shortest only",
         {{150, 1, 0.3f, 150}, {20, 2, 0, 0}, {30, 1, 0, 0}},
         {{c_cutset::DOUBLE_PM_TIP, 1, {0, 2}}}},
        {"fallback: nothing resolves, the heaviest single wins",
         {{20, 0.5, 0, 0}, {30, 1, 0.4f, 210}},
         {{c_cutset::SINGLE_PM, 1, {1}}}},
        {"fallback of size 0; a cut outside the notch's angle is never used",
         {{-90, 0.1, 0, 0}, {10, 1, 0, 0}},
         {{c_cutset::SINGLE_TIP, 0, {1}}}},
        {"no candidate within the angle: no set", {{-90, 0.1, 0, 0}}, {}},
    };
    for (const BuildCase& c : cases) {
        World w;
        ply_vertex* q = w.pm({0, 0}, 90, kG);
        // Kept parallel to the candidate list, so that farIdx can be turned into the vertex a cut
        // should reach.
        std::vector<ply_vertex*> fars;
        std::vector<c_diagonal> diagonals;
        for (const Far& f : c.cands) {
            Point2d p = polar({0, 0}, f.dir, f.dist);
            ply_vertex* v = f.conc > 0 ? w.pm(p, f.farMid, f.conc) : w.plain(p);
            fars.push_back(v);
            diagonals.push_back(c_diagonal(q, v));
        }
        // The output list is the notch's own list here. The size check below therefore also shows
        // that passing this list does not enter the sets twice.
        std::vector<c_cutset>& out = q->getExtra().cutsets;
        c_cutset::build_cutsets(q, World::pre(q), World::next(q), diagonals, 0.05, out);
        for (const c_cutset& cs : out) EXPECT_EQ(cs.m_tau, 0.05) << c.name;
        // A fatal check, because the loop below indexes the expected sets by the position in out.
        ASSERT_EQ(out.size(), c.sets.size()) << c.name;
        for (size_t k = 0; k < out.size(); ++k) {
            const c_cutset& cs = out[k];
            const Expected& e = c.sets[k];
            EXPECT_EQ(cs.m_type, e.type) << c.name << " set " << k;
            EXPECT_EQ(cs.m_resolve_size, e.size) << c.name << " set " << k;
            EXPECT_EQ(cs.m_notch, q);
            ASSERT_EQ(cs.m_cuts.size(), e.farIdx.size()) << c.name << " set " << k;
            for (size_t j = 0; j < e.farIdx.size(); ++j)
                EXPECT_EQ(cs.m_cuts[j].getOther(q), fars[e.farIdx[j]]) << c.name << " set " << k << " cut " << j;
            // The stored weight has to equal a fresh computation exactly; the copy leaves the set
            // under test untouched.
            c_cutset copy = cs;
            EXPECT_EQ(cs.m_weight, copy.computeWeight()) << c.name;
            EXPECT_GE(cs.getWeight(), 0.0);
        }
    }
}

// A separate output list receives the sets in addition to the notch's own list, not instead of it.
// The single cut at 90 degrees resolves the notch, so both lists hold one set.
TEST(CutsetBuild, OutputListOtherThanTheNotchsOwn) {
    World w;
    ply_vertex* q = w.pm({0, 0}, 90, kG);
    std::vector<c_diagonal> d = {c_diagonal(q, w.plain({0, 1}))};
    std::vector<c_cutset> other;
    c_cutset::build_cutsets(q, World::pre(q), World::next(q), d, 0.05, other);
    EXPECT_EQ(q->getExtra().cutsets.size(), 1u);
    EXPECT_EQ(other.size(), 1u);
}

TEST(CutsetBuild, HoleInvalidCutFormsNoSingleButPairs) {
    // The notch's ring successor m stands for the stretch up to the dihedral
    // successor n: a cut to m runs along the hole and is no single set.
    World w;
    ply_vertex* q = w.pm({0, 0}, 90, kG);
    ply_vertex* n = q->getNext();
    ply_vertex* m = w.plain({0, 1});
    // Splices m into the ring between q and n. Both directions are relinked, so that walking from
    // q reaches m first and then n.
    q->setNext(m);
    m->setPre(q);
    m->setNext(n);
    n->setPre(m);
    m->getExtra().other_v = n;  // so the dihedral successor of q stays n
    ASSERT_EQ(q->getExtra().getDihedralNext(), n);
    ply_vertex* t = w.plain(polar({0, 0}, 30, 1));
    std::vector<c_diagonal> d = {c_diagonal(q, m), c_diagonal(q, t)};
    // Shows that the cut to m would resolve the notch by its angles alone. Its absence as a single
    // set below can then only come from its running along the hole.
    ASSERT_TRUE(d[0].is_resolving(q, 0.05, PI_F));
    c_cutset::build_cutsets(q, World::pre(q), World::next(q), d, 0.05, q->getExtra().cutsets);
    const std::vector<c_cutset>& out = q->getExtra().cutsets;
    // The cut to t fails alone with a sector of 195 degrees. Since the cut to m was not taken as a
    // single, it stays available for pairing, and the two leave sectors of 135, 60 and 75 degrees.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_type, c_cutset::DOUBLE_TIP_TIP);
    EXPECT_TRUE(out[0].m_cuts[0] == d[0]);
    EXPECT_TRUE(out[0].m_cuts[1] == d[1]);
}

// The cut sets of a notch as the generation defines them, the plain way:
// every pair tried, every valid pair listed by its kind and the lists
// handed to the handlers.
void referenceCutsets(ply_vertex* notch, const std::vector<c_diagonal>& diagonals, double tau) {
    // The entries hold iterators into diagonals, so that vector must stay unchanged while they are
    // in use.
    std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>> angles;
    sortDiagonalsbyAngle(notch, World::pre(notch), World::next(notch), diagonals, angles);
    // The sort closes the list with an entry for the successor side whose iterator is the end of
    // diagonals. Leaving it out of n keeps the loops from dereferencing it; n is then the number
    // of cuts inside the interior angle.
    const size_t n = angles.size() - 1;
    auto make = [&](std::initializer_list<const c_diagonal*> cuts, int type) {
        c_cutset cs;
        cs.m_tau = tau;
        cs.m_notch = notch;
        for (const c_diagonal* d : cuts) cs.m_cuts.push_back(*d);
        cs.m_type = type;
        return cs;
    };
    auto isPM = [](const ply_vertex* v) { return v->getExtra().isPM(); };
    // Marks cuts that resolve the notch alone. They are barred from pairs, since a second cut
    // would add nothing needed at the notch.
    std::vector<bool> single(n, false);
    // Slots 0 and 1 hold the singles. Pairs are filed under their type value, so the handler calls
    // below rely on the three pair types having the values 2, 3 and 4.
    std::list<c_cutset> lists[5];
    for (size_t k = 0; k < n; ++k) {
        const c_diagonal& d = *angles[k].second;
        if (!d.is_resolving(notch, tau, PI_F)) continue;
        single[k] = true;
        bool pm = isPM(d.getOther(notch));
        lists[pm ? 0 : 1].push_back(make({&d}, pm ? c_cutset::SINGLE_PM : c_cutset::SINGLE_TIP));
    }
    // With i < j the first cut of a pair is the one nearer the predecessor side, which is the
    // order the two-cut sector test expects. It also fixes the order in which pairs of equal
    // length are met.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (single[i] || single[j]) continue;
            const c_diagonal& di = *angles[i].second;
            const c_diagonal& dj = *angles[j].second;
            if (!di.is_resolving(dj, notch, tau, PI_F)) continue;
            int pms = (isPM(di.getOther(notch)) ? 1 : 0) + (isPM(dj.getOther(notch)) ? 1 : 0);
            int type = pms == 2   ? c_cutset::DOUBLE_PM_PM
                       : pms == 1 ? c_cutset::DOUBLE_PM_TIP
                                  : c_cutset::DOUBLE_TIP_TIP;
            lists[type].push_back(make({&di, &dj}, type));
        }
    // The handlers choose which sets to keep and store them on the notch. The order of these calls
    // is the order of the kinds in the final list, which the comparison checks position by
    // position.
    c_cutset::handle_single_PM(lists[0]);
    c_cutset::handle_single_TIP(lists[1]);
    c_cutset::handle_double_PM_PM(lists[2]);
    c_cutset::handle_double_PM_TIP(lists[3]);
    c_cutset::handle_double_TIP_TIP(lists[4]);
    std::vector<c_cutset>& own = notch->getExtra().cutsets;
    // Fallback for a notch that neither a single cut nor a pair resolves: the one cut with the
    // greatest weight is taken. With no cut inside the angle the list stays empty.
    if (own.empty() && n > 0) {
        c_cutset best;
        double bestWeight = -FLT_MAX;
        for (size_t k = 0; k < n; ++k) {
            const c_diagonal& d = *angles[k].second;
            ply_vertex* o = d.getOther(notch);
            c_cutset cs = make({&d}, isPM(o) ? c_cutset::SINGLE_PM : c_cutset::SINGLE_TIP);
            // The notch stays unresolved here, so only the far end can count. Setting the size
            // also computes the weight, so it has to come before getWeight, which stops on a set
            // without a weight.
            cs.setResolveSize(isPM(o) && d.is_resolving(o, tau, PI_F) ? 1 : 0);
            // The strict comparison keeps the first cut in angle order when weights are equal.
            if (cs.getWeight() > bestWeight) {
                bestWeight = cs.getWeight();
                best = cs;
            }
        }
        own.push_back(best);
    }
}

// Fans of candidates to integer grid points (many cuts of exactly equal
// length) or to points on circles (lengths a few units in the last place
// apart, so that pairs of different lengths have exactly equal sums): the
// choice of the shortest pair of each kind is decided by the order of the
// pairs. Pocket-minimum far ends resolved or
// not; tolerances at which deep middle sectors fail or pass. The generation
// must list the same sets, in the same order, as the plain way.
TEST(CutsetBuild, SameSetsAsTryingEveryPair) {
    // The fixed seed makes the random sequence repeat from run to run, so a failing round can be
    // reproduced.
    std::mt19937 rng(30);
    const double taus[] = {0.05, 2.5, 6.0};
    int pairsSeen = 0;
    for (int round = 0; round < 400; ++round) {
        World w;
        ply_vertex* q = w.pm({0, 0}, 90, kG);
        std::vector<c_diagonal> diagonals;
        // Gives 2 to 13 candidates in the first 300 rounds and 2 to 41 in the last 100.
        const int count = 2 + (int)(rng() % (round < 300 ? 12 : 40));
        for (int c = 0; c < count; ++c) {
            Point2d p;
            // Even rounds use grid coordinates from -7 to 7, odd rounds use the circles.
            if (round % 2 == 0) {
                int x = (int)(rng() % 15) - 7, y = (int)(rng() % 15) - 7;
                // A candidate at the origin would coincide with the notch and give a cut of length
                // zero without a direction.
                if (x == 0 && y == 0) x = 1;
                p = Point2d(x, y);
            } else {
                // Radius 1, 2 or 3 at whole degrees: lengths a unit in the
                // last place apart, whose sums with a longer cut round alike.
                p = polar({0, 0}, (double)(rng() % 360), (double)(1 + rng() % 3));
            }
            // About a third of the far ends are pocket minima, with concavities from 0.1 to 0.4 in
            // four steps and a random resolving direction.
            ply_vertex* v =
                (rng() % 3 == 0) ? w.pm(p, (double)(rng() % 360), 0.1f + 0.1f * (float)(rng() % 4)) : w.plain(p);
            diagonals.push_back(c_diagonal(q, v));
        }
        const double tau = taus[rng() % 3];
        referenceCutsets(q, diagonals, tau);
        std::vector<c_cutset> expected;
        // Both ways write to the notch's own list. The swap takes the reference result and leaves
        // that list empty, so generation starts without leftovers.
        expected.swap(q->getExtra().cutsets);
        c_cutset::build_cutsets(q, World::pre(q), World::next(q), diagonals, tau, q->getExtra().cutsets);
        const std::vector<c_cutset>& got = q->getExtra().cutsets;
        SCOPED_TRACE(round);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].m_type, expected[k].m_type) << "set " << k;
            EXPECT_EQ(got[k].m_resolve_size, expected[k].m_resolve_size) << "set " << k;
            // Exact equality is intended, as both ways should weigh the same cuts in the same
            // order.
            EXPECT_EQ(got[k].m_weight, expected[k].m_weight) << "set " << k;
            ASSERT_EQ(got[k].m_cuts.size(), expected[k].m_cuts.size()) << "set " << k;
            for (size_t j = 0; j < got[k].m_cuts.size(); ++j) {
                // Compares the ends by address and position, which is stricter than comparing cuts
                // with ==, where a swapped cut still counts as equal.
                EXPECT_EQ(got[k].m_cuts[j].getV1(), expected[k].m_cuts[j].getV1()) << "set " << k;
                EXPECT_EQ(got[k].m_cuts[j].getV2(), expected[k].m_cuts[j].getV2()) << "set " << k;
            }
            if (got[k].m_cuts.size() == 2) ++pairsSeen;
        }
    }
    // Guards against the comparison passing without exercising the pair code: over the 400 rounds
    // more than 200 matched sets must be pairs.
    EXPECT_GT(pairsSeen, 200);
}

TEST(CutsetSort, AngleOrderWithTiesInListOrder) {
    World w;
    ply_vertex* q = w.pm({0, 0}, 90, kG);
    // Same direction at distances 2 and 1 (exactly equal angles), one cut
    // outside the interior angle, one exactly along the successor side.
    ply_vertex* succ = q->getExtra().getDihedralNext();
    // The second cut has the notch as its second end, so the sort has to accept either
    // orientation. Angles are measured clockwise from the predecessor at 225: (-1, 1) gives 90,
    // the two upward cuts 135 and the successor side 270. The downward cut would give 315, beyond
    // the interior angle, and is dropped.
    std::vector<c_diagonal> d = {c_diagonal(q, w.plain({0, 2})), c_diagonal(w.plain({0, 1}), q),
                                 c_diagonal(q, w.plain({0, -1})), c_diagonal(q, succ), c_diagonal(q, w.plain({-1, 1}))};
    std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>> angles;
    sortDiagonalsbyAngle(q, World::pre(q), World::next(q), d, angles);
    ASSERT_EQ(angles.size(), 5u);
    EXPECT_EQ(angles[0].second - d.begin(), 4);  // 90 degrees from the predecessor side
    EXPECT_EQ(angles[1].second - d.begin(), 0);
    EXPECT_EQ(angles[2].second - d.begin(), 1);
    EXPECT_EQ(angles[3].second - d.begin(), 3);
    // The closing entry carries the full interior angle and no cut, so its iterator must not be
    // dereferenced. A cut exactly along the successor side has the same angle and still comes
    // before it.
    EXPECT_TRUE(angles[4].second == d.end());
    EXPECT_EQ(angles[3].first, angles[4].first);
}

// Weight table on hand-built sets. The notch is at the origin; far ends are
// plain vertices or pocket minima that the cut resolves or not.
TEST(CutsetWeight, WeightPerSizeAndType) {
    // The weight is a sum of concavities divided by the total cut length, with a half share for a
    // pocket minimum that the size does not count as resolved. For the size 3 row this gives (0.3
    // + 0.5 + 0.5 + 0.4) / (2 + 1.414), about 0.498, the notch being counted once per cut.
    World w;
    ply_vertex* q = w.pm({0, 0}, 90, kG);
    const float c1 = 0.3f, c2 = 0.4f;
    ply_vertex* pmRes = w.pm({0, 2}, -90, c1);   // cut from q resolves it
    ply_vertex* pmNot = w.pm({-1, 1}, 135, c2);  // cut from q does not
    ply_vertex* pmRes2 = w.pm({1, 1}, 225, c2);
    ply_vertex* tip = w.plain({2, 0});
    // The table depends on which far ends are resolved, so the geometry is confirmed before any
    // weight is compared.
    ASSERT_TRUE(c_diagonal(q, pmRes).is_resolving(pmRes, 0.05, PI_F));
    ASSERT_FALSE(c_diagonal(q, pmNot).is_resolving(pmNot, 0.05, PI_F));
    const double g = kG;
    // Cut lengths by far end: L2 for pmRes, L11 for both pmNot and pmRes2, L20 for tip.
    const double L2 = 2, L11 = std::sqrt(2.0), L20 = 2;
    struct Case {
        const char* name;
        int type;
        short size;
        std::vector<ply_vertex*> fars;
        double expected;
        // clang-format off
    } cases[] = {
        {"3, two cuts", c_cutset::DOUBLE_PM_PM, 3, {pmRes, pmRes2}, ((c1 + g) + (g + c2)) / (L2 + L11)},
        {"2, two cuts, first far end resolved", c_cutset::DOUBLE_PM_PM, 2, {pmRes, pmNot},
         (c1 + g + 0.5 * c2) / (L2 + L11)},
        {"2, two cuts, first far end not resolved", c_cutset::DOUBLE_PM_PM, 2, {pmNot, pmRes},
         (c1 + g + 0.5 * c2) / (L11 + L2)},
        {"2, PM-TIP: no half", c_cutset::DOUBLE_PM_TIP, 2, {tip, pmRes}, (c1 + g) / (L20 + L2)},
        {"2, one cut", c_cutset::SINGLE_PM, 2, {pmRes}, (c1 + g) / L2},
        {"1, PM-PM halves", c_cutset::DOUBLE_PM_PM, 1, {pmNot, pmRes}, (g + (0.5 * c2 + 0.5 * c1)) / (L11 + L2)},
        {"1, PM-TIP half of the first PM", c_cutset::DOUBLE_PM_TIP, 1, {tip, pmNot}, (g + 0.5 * c2) / (L20 + L11)},
        {"1, TIP-TIP", c_cutset::DOUBLE_TIP_TIP, 1, {tip, tip}, g / (L20 + L20)},
        {"1, single PM", c_cutset::SINGLE_PM, 1, {pmNot}, (g + 0.5 * c2) / L11},
        {"1, single TIP", c_cutset::SINGLE_TIP, 1, {tip}, g / L20},
        {"0, single PM", c_cutset::SINGLE_PM, 0, {pmNot}, (0.5 * g + 0.5 * c2) / L11},
        {"0, single TIP", c_cutset::SINGLE_TIP, 0, {tip}, (0.5 * g) / L20},
    };
    // clang-format on
    for (const Case& c : cases) {
        c_cutset cs;
        cs.m_tau = 0.05;
        cs.m_notch = q;
        cs.m_type = c.type;
        for (ply_vertex* f : c.fars) cs.m_cuts.push_back(c_diagonal(q, f));
        // The size is imposed by the table and need not match what the analyze functions would
        // find: the row with PM-PM halves uses size 1 although pmRes is resolved. The type,
        // tolerance, notch and cuts must be in place first, because the weight is computed from
        // them in this call.
        cs.setResolveSize(c.size);
        EXPECT_DOUBLE_EQ(cs.getWeight(), c.expected) << c.name;
    }

    // The analyze_ rules.
    auto make = [&](int type, std::vector<ply_vertex*> fars) {
        c_cutset cs;
        cs.m_tau = 0.05;
        cs.m_notch = q;
        cs.m_type = type;
        for (ply_vertex* f : fars) cs.m_cuts.push_back(c_diagonal(q, f));
        return cs;
    };
    EXPECT_EQ(make(c_cutset::SINGLE_PM, {pmRes}).analyze_single_PM(), 2);
    EXPECT_EQ(make(c_cutset::SINGLE_PM, {pmNot}).analyze_single_PM(), 1);
    EXPECT_EQ(make(c_cutset::SINGLE_TIP, {tip}).analyze_single_TIP(), 1);
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_PM, {pmRes, pmRes2}).analyze_double_PM_PM(), 3);
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_PM, {pmNot, pmRes}).analyze_double_PM_PM(), 2);
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_PM, {pmNot, pmNot}).analyze_double_PM_PM(), 1);
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_TIP, {pmRes, tip}).analyze_double_PM_TIP(), 2);
    // The plain far end may come first or second; the pocket minimum is found in either place.
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_TIP, {tip, pmRes}).analyze_double_PM_TIP(), 2);
    EXPECT_EQ(make(c_cutset::DOUBLE_PM_TIP, {pmNot, tip}).analyze_double_PM_TIP(), 1);
    // A set typed as two tips counts only the notch, even though pmRes is a resolved pocket
    // minimum.
    c_cutset tt = make(c_cutset::DOUBLE_TIP_TIP, {tip, pmRes});
    EXPECT_EQ(tt.analyze_double_TIP_TIP(), 1);
    // The analyze call also stored the size and the weight, here 0.5 / (2 + 2) = 0.125 without any
    // share for pmRes.
    EXPECT_DOUBLE_EQ(tt.getWeight(), g / (L20 + L2));
}

TEST(CutsetWeightAssertion, InvariantStops) {
    World w;
    ply_vertex* q = w.pm({0, 0}, 90, kG);
    ply_vertex* a = w.plain({1, 1});
    ply_vertex* b = w.plain({-1, 1});
    // No size has been set, so the weight is still negative and both reading and printing the set
    // must stop.
    c_cutset cs;
    cs.m_notch = q;
    cs.m_cuts = {c_diagonal(q, a), c_diagonal(q, b)};
    EXPECT_ASSERTION(cs.getWeight(), "m_weight>=0\" in src/cutset, line 56");
    std::ostringstream os;
    EXPECT_ASSERTION(os << cs, "m_weight>=0");
    // Sizes run from 0 to 3: the notch and at most two far ends.
    EXPECT_ASSERTION(cs.setResolveSize(4), "\"false\" in src/cutset, line 866");
    // Both far ends are plain, which contradicts a type that requires one pocket minimum.
    cs.m_type = c_cutset::DOUBLE_PM_TIP;
    EXPECT_ASSERTION(cs.analyze_double_PM_TIP(), "o2->getExtra\\(\\).isPM\\(\\)\" in src/cutset, line 725");
    // This cut joins a and b and does not touch the notch, so no angle at q can be taken for it.
    std::vector<c_diagonal> foreign = {c_diagonal(a, b)};
    std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>> angles;
    EXPECT_ASSERTION(sortDiagonalsbyAngle(q, World::pre(q), World::next(q), foreign, angles),
                     "i->getV1\\(\\)==v \\|\\| i->getV2\\(\\)==v\" in src/cutset, line 46");
}

// Writes the weight directly instead of setting a size, so the set can be read and printed without
// a valid type or pocket-minimum data on its vertices.
c_cutset setOf(ply_vertex* notch, std::vector<ply_vertex*> fars, double weight = 1) {
    c_cutset cs;
    cs.m_notch = notch;
    for (ply_vertex* f : fars) cs.m_cuts.push_back(c_diagonal(notch, f));
    cs.m_weight = weight;
    return cs;
}

TEST(CutsetConflict, CompatibilityTable) {
    World w;
    ply_vertex* n1 = w.plain({0, 0});
    ply_vertex* n2 = w.plain({1, 0});
    ply_vertex* n3 = w.plain({2, 0});
    ply_vertex* x = w.plain({0, 1});
    ply_vertex* y = w.plain({1, 1});
    c_cutset a = setOf(n1, {x});
    c_cutset b = setOf(n1, {y});
    c_cutset s12 = setOf(n1, {n2});
    c_cutset c = setOf(n2, {n1});
    c_cutset d = setOf(n3, {n1});
    c_cutset e = setOf(n2, {n1, x});
    c_cutset f = setOf(n1, {n2, y});
    c_cutset g = setOf(n2, {x, n1});
    // The cuts are copied from g because setOf would start them at n1, while the first cut of g
    // joins n2 and x and does not touch n1.
    c_cutset gOfN1;  // n1 lists the pair of g among its own ways
    gOfN1 = setOf(n1, {});
    gOfN1.m_cuts = g.m_cuts;
    // The conflict test looks up the lists stored on the notches, so they have to be filled before
    // it runs. a conflicts with c because the cut of c appears in the list of n1 as s12; d also
    // reaches n1 but is not listed there, so a and d are compatible.
    n1->getExtra().cutsets = {a, b, s12, gOfN1};
    n2->getExtra().cutsets = {c, e, g};
    n3->getExtra().cutsets = {d};

    struct Case {
        const char* name;
        const c_cutset* A;
        const c_cutset* B;
        bool conflict;
    } cases[] = {
        {"same notch", &a, &b, true},
        {"same notch, one and two cuts", &c, &e, true},
        {"B reaches A's notch and is one of its ways", &a, &c, true},
        {"the same cut from both ends", &s12, &c, false},
        {"B reaches A's notch but is none of its ways", &a, &d, false},
        {"two pairs of different notches", &e, &f, false},
        {"one cut shared with a pair", &s12, &e, false},
        {"reaching through the last cut of a pair", &a, &g, true},
        {"unrelated", &b, &d, false},
    };
    // The s12 and e row shows that a shared cut is compatible although s12 equals c, which the
    // list of n2 contains. Checking both directions keeps the relation symmetric.
    for (const Case& k : cases) {
        EXPECT_EQ(k.A->conflict(*k.B), k.conflict) << k.name;
        EXPECT_EQ(k.B->conflict(*k.A), k.conflict) << k.name << " (swapped)";
    }
}

TEST(CutsetEquality, SameCutsInAnyOrder) {
    World w;
    ply_vertex* n1 = w.plain({0, 0});
    ply_vertex* n2 = w.plain({1, 0});
    ply_vertex* x = w.plain({0, 1});
    ply_vertex* y = w.plain({1, 1});
    // Equality looks at the cuts alone: the notches differ here, and the one cut is written from
    // opposite ends.
    EXPECT_TRUE(setOf(n1, {n2}) == setOf(n2, {n1}));
    EXPECT_TRUE(setOf(n1, {x, y}) == setOf(n1, {y, x}));
    EXPECT_FALSE(setOf(n1, {x}) == setOf(n1, {x, y}));
    EXPECT_FALSE(setOf(n1, {x, y}) == setOf(n1, {x, n2}));
    std::vector<c_cutset> list = {setOf(n1, {x}), setOf(n2, {n1})};
    // Membership uses the same equality, so the cut is found although the list holds it under n2.
    EXPECT_TRUE(setOf(n1, {n2}).isMemberOf(list));
    EXPECT_FALSE(setOf(n1, {y}).isMemberOf(list));
}

TEST(CutsetPrint, DebugFormat) {
    World w;
    ply_vertex* n = w.plain({0, 0});
    ply_vertex* a = w.plain({1, 0});
    ply_vertex* b = w.plain({0, 1});
    n->setVID(3);
    a->setVID(7);
    // An id of -1 is printed as unsigned, which gives 4294967295.
    b->setVID(-1);
    struct Case {
        c_cutset cs;
        int type;
        short size;
        const char* text;
    } cases[] = {
        {setOf(n, {a}, 0.5), c_cutset::SINGLE_PM, 2, "\t cutset {(3,7)} score=0.5 SINGLE_PM (2)"},
        {setOf(n, {a}, 0.25), c_cutset::UNSET, 0, "\t cutset {(3,7)} score=0.25 SINGLE_TIP (0)"},
        {setOf(n, {a, b}, 0.125), c_cutset::DOUBLE_PM_TIP, 1,
         "\t cutset {(3,7), (3,4294967295)} score=0.125 DOUBLE_PM_TIP (1)"},
        {setOf(n, {a, b}, 2), c_cutset::SINGLE_PM, 3, "\t cutset {(3,7), (3,4294967295)} score=2 ?? (3)"},
    };
    for (Case& c : cases) {
        c.cs.m_type = c.type;
        c.cs.m_resolve_size = c.size;
        std::ostringstream os;
        os << c.cs;
        EXPECT_EQ(os.str(), c.text);
    }
}

}  // namespace
