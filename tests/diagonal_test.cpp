// Cuts between vertices: angles, the one- and two-cut sector tests, and the
// validity tests for cuts at hole feature points and for skinny cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "src/diagonal2.h"
#include "src/holediag.h"
#include "src/polygon.h"
#include "tests/assertion_support.h"

using namespace quor2d::detail;

namespace {

const double kDeg = M_PI / 180.0;

Point2d polar(double deg, double r) { return Point2d(r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)); }

// Owns free-standing vertices. A notch gets its own dihedral neighbours: the
// vertices are linked pre -> notch -> next and each is its own paired vertex.
struct Scene {
    std::vector<std::unique_ptr<ply_vertex>> owned;
    c_ply hole;  // only its address is used, as the ring link of pocket minima

    ply_vertex* add(const Point2d& p) {
        owned.emplace_back(new ply_vertex(p));
        ply_vertex* v = owned.back().get();
        v->getExtra().other_v = v;
        return v;
    }
    ply_vertex* notch(const Point2d& q, const Point2d& pre, const Point2d& next, bool pm = true) {
        ply_vertex* v = add(q);
        ply_vertex* p = add(pre);
        ply_vertex* n = add(next);
        v->setPre(p);
        v->setNext(n);
        p->setNext(v);
        n->setPre(v);
        if (pm) {
            v->getExtra().linked_ply = &hole;
            v->getExtra().concavity = 0.2f;
        }
        return v;
    }
};

TEST(DiagonalConstants, PiValuesAreSinglePrecision) {
    EXPECT_EQ(PI_F, 3.1415927410125732);
    EXPECT_EQ(PI2_F, 6.2831854820251465);
}

TEST(DiagonalAngle, AngleTable) {
    struct Case {
        const char* name;
        Point2d a, o, b;
        double expected;
    } cases[] = {
        {"ccw square corner", {0, 0}, {1, 0}, {1, 1}, M_PI / 2},
        {"arguments swapped", {1, 1}, {1, 0}, {0, 0}, PI2_F - M_PI / 2},
        {"b on the ray through a", {2, 0}, {0, 0}, {1, 0}, PI_F},
        {"straight", {-1, 0}, {0, 0}, {1, 0}, PI_F},
        {"200 degrees", polar(100, 1), {0, 0}, polar(-100, 2), PI2_F - 160 * kDeg},
        {"reflex 270", {2, 1}, {1, 1}, {1, 2}, PI2_F - M_PI / 2},
    };
    c_diagonal d;
    for (const Case& c : cases) EXPECT_NEAR(d.angleAt(c.a, c.o, c.b), c.expected, 1e-12) << c.name;
    // The collinear cases are exact.
    EXPECT_EQ(d.angleAt(cases[2].a, cases[2].o, cases[2].b), PI_F);
    EXPECT_EQ(d.angleAt(cases[1].a, cases[1].o, cases[1].b), PI2_F - M_PI / 2);
}

TEST(DiagonalAngle, NearlyCollinearNeverNaN) {
    c_diagonal d;
    // b almost along the ray o->a: |w|^2 - x^2 may round below zero.
    for (int k = 1; k < 200; ++k) {
        Point2d o(0.1 * k, 0.3 * k), a(0.1 * k + 0.7, 0.3 * k + 0.9);
        Point2d b(0.1 * k + 0.7 * 3.3, 0.3 * k + 0.9 * 3.3);
        EXPECT_FALSE(std::isnan(d.angleAt(a, o, b))) << k;
    }
}

// The comparison with a limit answers as comparing angleAt's value does, at
// pi (answered from the turn alone) and elsewhere: random corners, corners on
// a line, repeated points, huge, tiny and infinite coordinates.
TEST(DiagonalAngle, ComparisonWithALimitAsTheAngleGives) {
    c_diagonal d;
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-300, -1e-300, 5e-324, 1e300, -1e300, inf, -inf};
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 15);
    auto coord = [&]() {
        const int k = pick(rng);
        return k < 12 ? special[k] : unit(rng);
    };
    const double limits[] = {PI_F, M_PI, M_PI / 2, PI2_F - M_PI, 1.0};
    int cases = 0, nan = 0;
    for (int i = 0; i < 200000; ++i) {
        Point2d o(coord(), coord()), a, b;
        switch (i % 4) {
            case 0:
                a = Point2d(coord(), coord());
                b = Point2d(coord(), coord());
                break;
            case 1:
                a = Point2d(unit(rng), unit(rng));
                b = o + (a - o) * unit(rng);
                break;  // on a line
            case 2:
                a = o;
                b = Point2d(unit(rng), unit(rng));
                break;  // a on o
            default:
                a = Point2d(unit(rng), unit(rng));
                b = o;
                break;  // b on o
        }
        for (double limit : limits) {
            const double angle = d.angleAt(a, o, b);
            const int expected = angle < limit ? -1 : angle >= limit ? 1 : 0;
            ASSERT_EQ(d.compareAngle(a, o, b, limit), expected)
                << "a (" << a[0] << ", " << a[1] << ") o (" << o[0] << ", " << o[1] << ") b (" << b[0] << ", " << b[1]
                << ") limit " << limit;
            ++cases;
            nan += expected == 0;
        }
    }
    EXPECT_GT(nan, 0);  // angles that are not a number were among them
    EXPECT_EQ(cases, 1000000);
}

TEST(DiagonalBasics, EndsLengthAndEquality) {
    Scene s;
    ply_vertex* a = s.add({0, 0});
    ply_vertex* b = s.add({3, 4});
    ply_vertex* c = s.add({3, 4});
    c_diagonal d(a, b);
    EXPECT_EQ(d.length, 5.0);
    EXPECT_EQ(d.getOther(a), b);
    EXPECT_EQ(d.getOther(b), a);
    EXPECT_TRUE(d == c_diagonal(b, a));
    EXPECT_FALSE(d == c_diagonal(a, c));  // same positions, other vertex object
    EXPECT_EQ(c_diagonal(a, nullptr).length, 0.0);
    EXPECT_EQ(c_diagonal(nullptr, b).length, 0.0);
    d.setEndPoints(a, s.add({6, 8}));
    EXPECT_EQ(d.length, 10.0);
    b->setPos(Point2d(100, 100));  // a moved vertex does not change a stored length
    EXPECT_EQ(c_diagonal(a, c).length, 5.0);
}

TEST(DiagonalBasicsAssertion, GetOtherWithForeignVertexStops) {
    Scene s;
    ply_vertex* a = s.add({0, 0});
    ply_vertex* b = s.add({1, 0});
    ply_vertex* x = s.add({2, 0});
    c_diagonal d(a, b);
    EXPECT_ASSERTION(d.getOther(x), "\"false\" in src/diagonal2, line 28");
}

// One cut at a notch q = (0, 0) with dihedral neighbours p and n.
struct OneCutCase {
    const char* name;
    Point2d p, n, o;
    double tau;
    bool pm;
    bool resolving;       // is_resolving(q, tau, pi)
    bool angleResolving;  // is_angle_resolving(q, pi)
};

// A 200-degree sector o..p whose chord o-p passes 0.01 from the notch.
const double kR200 = 0.01 / std::cos(80 * kDeg);

TEST(DiagonalOneCut, SectorTable) {
    const OneCutCase cases[] = {
        {"two sectors of 135", polar(225, 1), polar(-45, 1), polar(90, 1), 0.0, true, true, true},
        {"200 degrees, 0.01 from chord, tau 0.05", polar(100, kR200), polar(-130, 1), polar(-100, kR200), 0.05, true,
         true, false},
        {"200 degrees, 0.01 from chord, tau 0.005", polar(100, kR200), polar(-130, 1), polar(-100, kR200), 0.005, true,
         false, false},
        {"not a pocket minimum", polar(100, kR200), polar(-130, 1), polar(-100, kR200), 0.005, false, true, true},
        {"straight sector, notch on chord, tau 0", {-1, 0}, {0, -1}, {1, 0}, 0.0, true, true, true},
        {"second sector 200 degrees, tau 0.05", polar(130, 1), polar(-100, kR200), polar(100, kR200), 0.05, true, true,
         false},
        {"second sector 200 degrees, tau 0.005", polar(130, 1), polar(-100, kR200), polar(100, kR200), 0.005, true,
         false, false},
        {"first sector 200 degrees, far chord", polar(100, 1), polar(-130, 1), polar(-100, 1), 0.05, true, false,
         false},
    };
    for (const OneCutCase& c : cases) {
        Scene s;
        ply_vertex* q = s.notch({0, 0}, c.p, c.n, c.pm);
        c_diagonal d(q, s.add(c.o));
        EXPECT_EQ(d.is_resolving(q, c.tau, PI_F), c.resolving) << c.name;
        EXPECT_EQ(d.is_angle_resolving(q, PI_F), c.angleResolving) << c.name;
        // The test works from either end of the cut.
        c_diagonal r(d.getV2(), q);
        EXPECT_EQ(r.is_resolving(q, c.tau, PI_F), c.resolving) << c.name;
    }
}

TEST(DiagonalOneCut, AngleAtTheLimit) {
    // Sectors of 135 and 90 degrees; the limit is exactly the first one.
    Scene s;
    ply_vertex* q = s.notch({0, 0}, polar(225, 1), {1, 0});
    c_diagonal d(q, s.add({0, 1}));
    double limit = d.angleAt(polar(225, 1), {0, 0}, {0, 1});
    EXPECT_TRUE(d.is_angle_resolving(q, limit));  // equal is accepted
    EXPECT_FALSE(d.is_angle_resolving(q, std::nextafter(limit, 0.0)));
    EXPECT_FALSE(d.is_resolving(q, 0.0, limit));  // equal is not
    EXPECT_TRUE(d.is_resolving(q, 0.0, std::nextafter(limit, 10.0)));
}

struct TwoCutCase {
    const char* name;
    Point2d p, o1, o2, n;
    double tau;
    bool pm;
    bool resolving;
};

TEST(DiagonalTwoCut, SectorTable) {
    const TwoCutCase cases[] = {
        {"three sectors below pi", polar(225, 1), polar(150, 1), polar(30, 1), polar(-45, 1), 0.0, true, true},
        {"first sector fails, the others pass", polar(100, 1), polar(-100, 1), polar(-130, 1), polar(-160, 1), 0.05,
         true, false},
        {"first passes by distance", polar(100, kR200), polar(-100, kR200), polar(-130, 1), polar(-160, 1), 0.05, true,
         true},
        {"second sector fails", polar(130, 1), polar(100, 1), polar(-100, 1), polar(-130, 1), 0.05, true, false},
        {"second passes by distance", polar(130, 1), polar(100, kR200), polar(-100, kR200), polar(-130, 1), 0.05, true,
         true},
        {"third decides: near chord, tau 0.05", polar(160, 1), polar(130, 1), polar(100, kR200), polar(-100, kR200),
         0.05, true, true},
        {"third decides: near chord, tau 0.005", polar(160, 1), polar(130, 1), polar(100, kR200), polar(-100, kR200),
         0.005, true, false},
        {"not a pocket minimum", polar(100, 1), polar(-100, 1), polar(-130, 1), polar(-160, 1), 0.05, false, true},
    };
    for (const TwoCutCase& c : cases) {
        Scene s;
        ply_vertex* q = s.notch({0, 0}, c.p, c.n, c.pm);
        c_diagonal d1(q, s.add(c.o1));
        c_diagonal d2(s.add(c.o2), q);
        EXPECT_EQ(d1.is_resolving(d2, q, c.tau, PI_F), c.resolving) << c.name;
    }
}

// The pair step of the cut sets skips a cut whose own sector already fails
// the two-cut test: such a cut must fail with every partner in that place.
// A fan of far ends around a 230-degree notch, near and far, at two
// tolerances, tried against every partner.
TEST(DiagonalTwoCut, OneFailingSectorRulesOutEveryPartner) {
    for (double tau : {0.005, 0.05}) {
        for (bool pm : {true, false}) {
            Scene s;
            ply_vertex* q = s.notch({0, 0}, polar(100, 1), polar(-130, 1), pm);
            std::vector<c_diagonal> fan;
            for (int deg = -125; deg <= 95; deg += 5) {
                for (double r : {1.0, kR200, 0.005}) fan.emplace_back(q, s.add(polar(deg, r)));
            }
            int asFirst = 0, asSecond = 0, passing = 0;
            for (const c_diagonal& a : fan) {
                bool failsFirst = a.fails_every_pair_as_first(q, tau, PI_F);
                bool failsSecond = a.fails_every_pair_as_second(q, tau, PI_F);
                asFirst += failsFirst;
                asSecond += failsSecond;
                for (const c_diagonal& b : fan) {
                    if (failsFirst) {
                        EXPECT_FALSE(a.is_resolving(b, q, tau, PI_F)) << "tau " << tau;
                    }
                    if (failsSecond) {
                        EXPECT_FALSE(b.is_resolving(a, q, tau, PI_F)) << "tau " << tau;
                    }
                    passing += a.is_resolving(b, q, tau, PI_F);
                }
            }
            if (pm) {
                // Both filters rule something out, and pairs are still found.
                EXPECT_GT(asFirst, 0) << "tau " << tau;
                EXPECT_GT(asSecond, 0) << "tau " << tau;
                EXPECT_GT(passing, 0) << "tau " << tau;
            } else {
                // Any pair resolves a vertex that is not a pocket minimum.
                EXPECT_EQ(asFirst + asSecond, 0);
            }
        }
    }
}

// A clockwise hole ring of ten vertices h0..h9 whose simplified ring keeps
// h0, h3 and h6; the input and simplified vertices point to each other.
struct HoleScene {
    c_ply hole{c_ply::PIN};
    c_ply simplified{c_ply::PIN};
    std::vector<ply_vertex*> h;
    Scene free;

    HoleScene() {
        hole.beginPoly();
        for (int k = 0; k < 10; ++k) {
            Point2d p = polar(-36.0 * k, 1);
            h.push_back(hole.addVertex(p[0], p[1]));
        }
        hole.endPoly();
        simplified.beginPoly();
        for (int k : {0, 3, 6}) {
            ply_vertex* c = simplified.addVertex(h[k]->getPos()[0], h[k]->getPos()[1]);
            c->getExtra().other_v = h[k];
            c->getExtra().linked_ply = &simplified;
            h[k]->getExtra().other_v = c;
            h[k]->getExtra().linked_ply = &hole;
        }
        simplified.endPoly();
    }
    ~HoleScene() {
        hole.destroy();
        simplified.destroy();
    }
};

TEST(DiagonalHoleValidity, StretchesOfAHoleFeature) {
    HoleScene s;
    ply_vertex* outer = s.free.add({5, 5});
    ply_vertex* outer2 = s.free.add({6, 5});
    struct Case {
        ply_vertex* a;
        ply_vertex* b;
        bool valid;
        const char* name;
    } cases[] = {
        {s.h[3], s.h[2], false, "vertex right before the feature"},
        {s.h[3], s.h[1], false, "inside the backward stretch"},
        {s.h[3], s.h[0], false, "the dihedral predecessor"},
        {s.h[3], s.h[9], true, "one vertex before the predecessor"},
        {s.h[3], s.h[4], false, "vertex right after the feature"},
        {s.h[3], s.h[6], false, "the dihedral successor"},
        {s.h[3], s.h[7], true, "one vertex after the successor"},
        {s.h[2], s.h[3], false, "feature at the second end"},
        {s.h[0], s.h[8], false, "backward stretch across the ring's head"},
        {s.h[0], s.h[5], true, "far side of the hole"},
        {s.h[1], s.h[8], true, "no feature at either end"},
        {s.h[3], outer, true, "to the outer boundary"},
        {outer, outer2, true, "no hole at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(isHoleDiagonalValid(c.a, c.b), c.valid) << c.name;
}

// A counter-clockwise regular ring r0..r11 with the given side length.
struct RegularRing {
    c_ply ring{c_ply::POUT};
    std::vector<ply_vertex*> r;
    explicit RegularRing(double side) {
        const int n = 12;
        double radius = side / (2 * std::sin(M_PI / n));
        ring.beginPoly();
        for (int k = 0; k < n; ++k) {
            Point2d p = polar(360.0 * k / n, radius);
            r.push_back(ring.addVertex(p[0], p[1]));
        }
        ring.endPoly();
    }
    ~RegularRing() { ring.destroy(); }
};

TEST(DiagonalSkinny, BoundaryDistanceTable) {
    RegularRing r15(1.5), r14(1.4);
    struct Case {
        const char* name;
        ply_vertex* a;
        ply_vertex* b;
        double w;
        bool skinny;
    } cases[] = {
        {"same vertex", r15.r[0], r15.r[0], 0.0, true},
        {"successor, tiny w: the edge into b is not counted", r15.r[0], r15.r[1], 1e-3, true},
        {"successor, w = 0", r15.r[0], r15.r[1], 0.0, false},
        {"successor, negative w", r15.r[0], r15.r[1], -1.0, false},
        {"two edges of 1.5w", r15.r[0], r15.r[2], 1.0, true},
        {"three edges of 1.5w, long way back", r15.r[0], r15.r[3], 1.0, false},
        {"three edges of 1.4w from a: limit 2w", r14.r[0], r14.r[3], 1.0, false},
        {"same pair swapped: limit 3w from b", r14.r[3], r14.r[0], 1.0, true},
        {"predecessor: walk from b", r15.r[1], r15.r[0], 1e-3, true},
        {"huge w, other ring", r15.r[0], r14.r[0], 1e300, false},
    };
    for (const Case& c : cases) EXPECT_EQ(checkCutSkinny(c.a, c.b, c.w), c.skinny) << c.name;
}

}  // namespace
