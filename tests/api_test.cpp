// The library entry point quor2d::decompose: pieces in the caller's
// coordinates that tile the input, cuts named by input vertices, concavities
// within tau, bad input refused with the command line's message, and the
// same pieces as the command line for corpus shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/polygon.h"
#include "tests/random_polygon.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

using quor2d::Point;
using quor2d::Ring;

double ringArea(const Ring& r) {
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point& p = r[i];
        const Point& q = r[(i + 1) % r.size()];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2;
}

// Signed area: outer rings count positive, holes negative (as returned).
double polygonArea(const quor2d::Polygon& p) {
    double a = ringArea(p.outer);
    for (const Ring& h : p.holes) a += ringArea(h);
    return a;
}

double largestRadius(const Ring& r) {
    double cx = 0, cy = 0;
    for (const Point& p : r) {
        cx += p[0];
        cy += p[1];
    }
    cx /= (double)r.size();
    cy /= (double)r.size();
    double R = 0;
    for (const Point& p : r) R = std::max(R, std::hypot(p[0] - cx, p[1] - cy));
    return R;
}

const Ring& ringOf(const quor2d::Polygon& p, int k) { return k == 0 ? p.outer : p.holes[k - 1]; }

// What every result must satisfy: counter-clockwise outer rings and
// clockwise holes, areas adding up to the input's, every piece within tau,
// cuts between the input vertices they name, skeleton edges between nodes.
void expectSound(const quor2d::Polygon& input, const quor2d::Result& r, double tau, const std::string& what,
                 bool iterated = true) {
    double inputArea = std::fabs(ringArea(input.outer));
    for (const Ring& h : input.holes) inputArea -= std::fabs(ringArea(h));
    double sum = 0;
    double R = largestRadius(input.outer);
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        const quor2d::Piece& p = r.pieces[i];
        EXPECT_GT(ringArea(p.polygon.outer), 0) << what << " piece " << i;
        for (const Ring& h : p.polygon.holes) EXPECT_LT(ringArea(h), 0) << what << " piece " << i;
        sum += polygonArea(p.polygon);
        EXPECT_GE(p.concavity, 0) << what << " piece " << i;
        // Cut once, a piece may stay above tau.
        if (iterated) {
            EXPECT_LE(p.concavity, tau * R * (1 + 1e-6)) << what << " piece " << i;
        }
        for (const auto& e : p.skeleton.edges) {
            EXPECT_LT(e[0], p.skeleton.nodes.size()) << what;
            EXPECT_LT(e[1], p.skeleton.nodes.size()) << what;
        }
    }
    EXPECT_NEAR(sum, inputArea, 1e-9 * inputArea) << what;
    for (const quor2d::Cut& c : r.cuts) {
        for (const auto& end : {std::make_pair(c.a, c.from), std::make_pair(c.b, c.to)}) {
            if (end.first.ring < 0) continue;
            ASSERT_LE(end.first.ring, (int)input.holes.size()) << what;
            const Ring& ring = ringOf(input, end.first.ring);
            ASSERT_LT(end.first.index, (long)ring.size()) << what;
            const Point& given = ring[end.first.index];
            double tol = 1e-9 * (std::fabs(given[0]) + std::fabs(given[1]) + R);
            EXPECT_NEAR(end.second[0], given[0], tol) << what;
            EXPECT_NEAR(end.second[1], given[1], tol) << what;
        }
    }
}

// A 4 x 4 square whose top edge has a notch reaching down to (2, 1).
quor2d::Polygon notchedSquare() {
    quor2d::Polygon p;
    p.outer = {{0, 0}, {4, 0}, {4, 4}, {2.5, 4}, {2, 1}, {1.5, 4}, {0, 4}};
    return p;
}

quor2d::Polygon squareWithHole() {
    quor2d::Polygon p;
    p.outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    p.holes = {{{3, 3}, {3, 7}, {7, 7}, {7, 3}}};
    return p;
}

TEST(LibraryDecompose, NotchedSquareIsCutAtTheNotch) {
    quor2d::Polygon input = notchedSquare();
    quor2d::Result r = quor2d::decompose(input);
    ASSERT_GE(r.pieces.size(), 2u);
    expectSound(input, r, 0.05, "notch");
    // Every cut starts or ends at the notch's tip, vertex 4 of the outer ring.
    ASSERT_FALSE(r.cuts.empty());
    for (const quor2d::Cut& c : r.cuts) {
        bool atTip = (c.a.ring == 0 && c.a.index == 4) || (c.b.ring == 0 && c.b.index == 4);
        EXPECT_TRUE(atTip);
    }
    // Skeletons are left out by default and built on request; they change
    // no piece.
    for (const quor2d::Piece& p : r.pieces) EXPECT_TRUE(p.skeleton.nodes.empty());
    quor2d::Options withSkeleton;
    withSkeleton.skeleton = true;
    quor2d::Result full = quor2d::decompose(input, withSkeleton);
    ASSERT_EQ(full.pieces.size(), r.pieces.size());
    size_t nodes = 0;
    for (size_t i = 0; i < full.pieces.size(); ++i) {
        nodes += full.pieces[i].skeleton.nodes.size();
        EXPECT_EQ(full.pieces[i].polygon.outer, r.pieces[i].polygon.outer);
        EXPECT_EQ(full.pieces[i].concavity, r.pieces[i].concavity);
    }
    EXPECT_GT(nodes, 0u);
}

// A piece's concavity is its depth below its own convex hull, in the
// caller's units: the notch of the square, left uncut at a large tau, is 3
// deep (30 at ten times the size); the pieces of the cut square are convex.
TEST(LibraryDecompose, ConcavityIsTheDepthBelowThePiecesHull) {
    struct Case {
        const char* what;
        double scale, tau;
        double expected;  // largest piece concavity
    } cases[] = {
        {"notch left whole", 1, 10, 3},
        {"notch left whole, ten times larger", 10, 10, 30},
        {"notch cut", 1, 0.05, 0},
    };
    for (const Case& c : cases) {
        quor2d::Polygon input = notchedSquare();
        for (auto& pt : input.outer) pt = {pt[0] * c.scale, pt[1] * c.scale};
        quor2d::Options o;
        o.tau = c.tau;
        quor2d::Result r = quor2d::decompose(input, o);
        double worst = -1;
        for (const quor2d::Piece& p : r.pieces) worst = std::max(worst, p.concavity);
        EXPECT_NEAR(worst, c.expected, 1e-9 * c.scale) << c.what;
    }
}

TEST(LibraryDecompose, HoleIsCutOpen) {
    quor2d::Polygon input = squareWithHole();
    quor2d::Result r = quor2d::decompose(input);
    ASSERT_GE(r.pieces.size(), 2u);
    expectSound(input, r, 0.05, "hole");
    bool toHole = false;
    for (const quor2d::Cut& c : r.cuts) toHole = toHole || c.a.ring == 1 || c.b.ring == 1;
    EXPECT_TRUE(toHole);
    for (const quor2d::Piece& p : r.pieces) EXPECT_TRUE(p.polygon.holes.empty());
}

TEST(LibraryDecompose, ClockwiseRingsAndRepeatsAreRepairedWithWarnings) {
    quor2d::Polygon input = notchedSquare();
    std::reverse(input.outer.begin(), input.outer.end());
    input.outer.push_back(input.outer.front());  // closing repeat
    quor2d::Result r = quor2d::decompose(input);
    EXPECT_GE(r.pieces.size(), 2u);
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "polygon type is POUT but has negative area. Reverse the vertex ordering.");
    EXPECT_EQ(r.warnings[1], "removed 1 repeated vertices and 0 zero-width spikes (input)");
    // Cut ends still name the vertices by their position as given: the
    // tip is vertex 2 of the reversed ring.
    for (const quor2d::Cut& c : r.cuts) {
        bool atTip = (c.a.ring == 0 && c.a.index == 2) || (c.b.ring == 0 && c.b.index == 2);
        EXPECT_TRUE(atTip);
    }
    EXPECT_TRUE(quor2d::decompose(notchedSquare()).warnings.empty());
}

TEST(LibraryDecompose, BadInputIsRefusedWithTheMessage) {
    struct Case {
        const char* what;
        quor2d::Polygon polygon;
        double tau;
        std::string message;
    };
    const double nan = std::nan("");
    std::vector<Case> cases = {
        {"hole crossing the boundary",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{3, 1}, {3, 2}, {5, 2}, {5, 1}}}},
         0.05,
         "invalid polygon (input): "},
        {"hole outside",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{6, 1}, {6, 2}, {7, 2}, {7, 1}}}},
         0.05,
         "invalid polygon (input): "},
        {"two points",
         {{{0, 0}, {4, 0}, {0, 0}}, {}},
         0.05,
         "bad polygon (input): ring 1: fewer than 3 distinct vertices"},
        {"empty hole",
         {{{0, 0}, {4, 0}, {4, 4}}, {{}}},
         0.05,
         "bad polygon (input): ring 2: vertex count 0 is not positive"},
        {"not finite",
         {{{0, 0}, {4, nan}, {4, 4}}, {}},
         0.05,
         "bad polygon (input): ring 1: y of vertex 2 is not finite"},
        {"negative tau", notchedSquare(), -1, "-tau must be a finite number >= 0 (got \"-1\")"},
        {"infinite tau", notchedSquare(), INFINITY, "-tau must be a finite number >= 0 (got \"inf\")"},
    };
    for (const Case& c : cases) {
        quor2d::Options o;
        o.tau = c.tau;
        try {
            quor2d::decompose(c.polygon, o);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const quor2d::InvalidInput& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.what << ": " << e.what();
        }
    }
    // A refused input leaves nothing behind: the next call works.
    EXPECT_GE(quor2d::decompose(notchedSquare()).pieces.size(), 2u);
}

// Every refusal carries its kind, the rings it names (as numbered in the
// call) and its point, with the text unchanged: the bad-input fixtures (their
// first ring is the outer ring, the others holes, as the library takes them)
// and small shapes for the kinds no fixture shows.
TEST(LibraryDecompose, RefusalsCarryTheirCodeRingsAndPoint) {
    using Code = quor2d::InvalidInput::Code;
    const std::optional<Point> none;
    struct Case {
        std::string what;  // a fixture of tests/data/hostile, or a label
        quor2d::Polygon polygon;
        double tau;
        Code code;
        std::vector<int> rings;
        std::optional<Point> where;
        std::string text;
    };
    const Ring square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const double nan = std::nan("");
    // clang-format off
    std::vector<Case> cases = {
        {"collinear-ring.poly", {}, 0.05, Code::NoArea, {0}, none,
         "invalid polygon (input): ring 1 has no area (its vertices lie on one line)"},
        {"hole-crossing.poly", {}, 0.05, Code::RingsCross, {0, 1}, Point{10, 4},
         "invalid polygon (input): ring 2 crosses ring 1 near (10, 4)"},
        {"hole-far-out-of-tiny-ring.poly", {}, 0.05, Code::HoleOutside, {0, 1}, Point{0, 4e-12},
         "invalid polygon (input): ring 2 (a hole) lies outside the outer ring (ring 1)"},
        {"hole-in-hole.poly", {}, 0.05, Code::HoleInHole, {1, 2}, Point{4, 4},
         "invalid polygon (input): ring 3 (a hole) lies inside ring 2, another hole"},
        {"hole-outside.poly", {}, 0.05, Code::HoleOutside, {0, 1}, Point{12, 2},
         "invalid polygon (input): ring 2 (a hole) lies outside the outer ring (ring 1)"},
        {"hole-touch-twice.poly", {}, 0.05, Code::TouchLoop, {0, 1}, Point{10, 5},
         "invalid polygon (input): ring 2 touches ring 1 at (10, 5), closing a loop of touching rings that cuts the "
         "polygon apart"},
        {"holes-overlap.poly", {}, 0.05, Code::RingsCross, {1, 2}, Point{4, 6},
         "invalid polygon (input): ring 3 crosses ring 2 near (4, 6)"},
        {"huge-coords.poly", {}, 0.05, Code::ScaleOutOfRange, {0}, none,
         "first ring cannot be scaled to unit size: its radius 7.07107e+299 is out of the range of single precision "
         "(input)"},
        {"near-self-touch.poly", {}, 0.05, Code::NearSelfTouch, {0}, Point{5, 1e-12},
         "invalid polygon (input): ring 1 nearly touches itself near (5, 1e-12)"},
        {"repeated-vertex.poly", {}, 0.05, Code::RepeatedPoint, {0}, Point{1, 1},
         "invalid polygon (input): ring 1 passes the point (1, 1) twice"},
        {"self-intersecting-hole.poly", {}, 0.05, Code::SelfCrossing, {1}, Point{4, 4},
         "invalid polygon (input): ring 2 crosses itself near (4, 4)"},
        {"self-intersecting.poly", {}, 0.05, Code::SelfCrossing, {0}, Point{2, 2},
         "invalid polygon (input): ring 1 crosses itself near (2, 2)"},
        // A hole without area is dropped: the rings keep the numbers given.
        {"after a dropped hole", {square, {{{1, 1}, {2, 2}, {3, 3}}, {{8, 2}, {8, 4}, {12, 4}, {12, 2}}}}, 0.05,
         Code::RingsCross, {0, 2}, Point{10, 2}, "invalid polygon (input): ring 3 crosses ring 1 near (10, 2)"},
        {"a ring touching itself", {{{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, {}}, 0.05, Code::SelfTouch, {0},
         Point{5, 0}, "invalid polygon (input): ring 1 touches itself at (5, 0)"},
        {"holes sharing an edge", {square, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}, {{4, 2}, {4, 4}, {6, 4}, {6, 2}}}}, 0.05,
         Code::RingsOverlap, {1, 2}, Point{4, 2}, "invalid polygon (input): ring 3 touches ring 2 at (4, 2)"},
        {"empty hole", {square, {{}}}, 0.05, Code::EmptyRing, {1}, none,
         "bad polygon (input): ring 2: vertex count 0 is not positive"},
        {"not finite", {{{0, 0}, {4, nan}, {4, 4}}, {}}, 0.05, Code::NotFinite, {0}, none,
         "bad polygon (input): ring 1: y of vertex 2 is not finite"},
        {"two points", {{{0, 0}, {4, 0}, {0, 0}}, {}}, 0.05, Code::TooFewVertices, {0}, none,
         "bad polygon (input): ring 1: fewer than 3 distinct vertices"},
        {"negative tau", {square, {}}, -1, Code::BadTau, {}, none, "-tau must be a finite number >= 0 (got \"-1\")"},
    };
    // clang-format on
    for (Case& c : cases) {
        if (c.what.find(".poly") != std::string::npos) {
            double unused = 0;
            ASSERT_TRUE(testsupport::readCorpusShape(std::string(QUOR2D_SOURCE_DIR) + "/tests/data/hostile/" + c.what,
                                                     c.polygon, unused))
                << c.what;
        }
        quor2d::Options o;
        o.tau = c.tau;
        try {
            quor2d::decompose(c.polygon, o);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const quor2d::InvalidInput& e) {
            EXPECT_EQ(e.what(), c.text) << c.what;
            EXPECT_STREQ(quor2d::codeName(e.code()), quor2d::codeName(c.code)) << c.what;
            EXPECT_EQ(e.rings(), c.rings) << c.what;
            ASSERT_EQ(e.where().has_value(), c.where.has_value()) << c.what;
            if (c.where) {
                EXPECT_EQ((*e.where())[0], (*c.where)[0]) << c.what;
                EXPECT_EQ((*e.where())[1], (*c.where)[1]) << c.what;
            }
        }
    }
    quor2d::Options o;
    o.time_budget = -1;
    try {
        quor2d::decompose(quor2d::Polygon{square, {}}, o);
        ADD_FAILURE() << "negative time budget accepted";
    } catch (const quor2d::InvalidInput& e) {
        EXPECT_EQ(e.code(), Code::BadLimit);
        EXPECT_TRUE(e.rings().empty());
        EXPECT_FALSE(e.where().has_value());
    }
}

// The notched square with a hole, moved and scaled: the pieces come back in
// the caller's coordinates, their vertices at the input's positions.
TEST(LibraryDecompose, CoordinatesRoundTripAtLargeOffsetsAndSmallScales) {
    struct Frame {
        double scale, dx, dy;
    };
    const std::vector<Frame> frames = {{1, 0, 0}, {1, 1e6, -2e6}, {1e-3, 0, 0}, {1e-3, 5e-3, 7e-3}, {250, 1e6, 1e6}};
    quor2d::Polygon base = notchedSquare();
    base.holes = {{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}}};
    size_t unitPieces = 0;
    for (const Frame& f : frames) {
        quor2d::Polygon in = base;
        auto move = [&f](Ring& r) {
            for (Point& p : r) p = {p[0] * f.scale + f.dx, p[1] * f.scale + f.dy};
        };
        move(in.outer);
        for (Ring& h : in.holes) move(h);
        std::string what = "scale " + std::to_string(f.scale) + " offset " + std::to_string(f.dx);
        quor2d::Result r = quor2d::decompose(in);
        expectSound(in, r, 0.05, what);
        if (unitPieces == 0) unitPieces = r.pieces.size();
        EXPECT_EQ(r.pieces.size(), unitPieces) << what;
        // No vertex is added: every piece vertex is an input vertex.
        double tol = 1e-12 * (std::fabs(f.dx) + std::fabs(f.dy) + 4 * f.scale);
        for (const quor2d::Piece& p : r.pieces) {
            std::vector<const Ring*> rings = {&p.polygon.outer};
            for (const Ring& h : p.polygon.holes) rings.push_back(&h);
            for (const Ring* ring : rings)
                for (const Point& q : *ring) {
                    double best = INFINITY;
                    for (const Ring* given : {&in.outer, &in.holes[0]})
                        for (const Point& g : *given) best = std::min(best, std::hypot(q[0] - g[0], q[1] - g[1]));
                    EXPECT_LE(best, tol) << what;
                }
        }
    }
}

// Every vertex of a piece and every cut end is one of the caller's own
// vertices, bit for bit, also far from the origin at scales that round
// (scaling by the unit factor and back is an ulp off for many vertices),
// where a hole touches the outer ring (the vertex added on the outer edge is
// at the hole's vertex) and where a hole is filled (reported by number).
TEST(LibraryDecompose, PieceVerticesAreTheCallersOwnCoordinates) {
    struct Case {
        const char* name;
        quor2d::Polygon shape;
        std::vector<int> filled;
    };
    auto moved = [](quor2d::Polygon p, double scale, double dx, double dy) {
        auto move = [&](Ring& r) {
            for (Point& q : r) q = {q[0] * scale + dx, q[1] * scale + dy};
        };
        move(p.outer);
        for (Ring& h : p.holes) move(h);
        return p;
    };
    quor2d::Polygon touching;
    touching.outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    touching.holes = {{{3, 3}, {5, 0}, {7, 3}, {5, 6}}};  // one vertex on the bottom edge
    quor2d::Polygon small = squareWithHole();
    small.holes = {{{4.9, 4.9}, {4.9, 5.1}, {5.1, 5.1}, {5.1, 4.9}}};
    quor2d::Polygon star;
    for (int i = 0; i < 40; ++i) {
        double r = i % 2 ? 0.37 + 0.013 * (i % 7) : 1.1 + 0.021 * (i % 5), a = 2 * M_PI * i / 40;
        star.outer.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const std::vector<Case> cases = {
        {"notched square far away", moved(notchedSquare(), 0.1, 123456.789, -987654.321), {}},
        {"star at an odd scale", moved(star, 3.3e-3, 7.77, 1e-3), {}},
        {"star far away", moved(star, 1234.5, 4.4e6, -1.9e6), {}},
        {"hole touching the outer ring", moved(touching, 0.3, 1e5 / 3, 2e5 / 7), {}},
        {"small hole filled", moved(small, 0.7, 1.0 / 3, 2.0 / 3), {1}},
    };
    for (const Case& c : cases) {
        quor2d::Result r = quor2d::decompose(c.shape);
        std::vector<Point> given = c.shape.outer;
        for (const Ring& h : c.shape.holes) given.insert(given.end(), h.begin(), h.end());
        auto isGiven = [&given](const Point& q) {
            for (const Point& g : given)
                if (g[0] == q[0] && g[1] == q[1]) return true;
            return false;
        };
        size_t vertices = 0;
        for (const quor2d::Piece& p : r.pieces) {
            std::vector<const Ring*> rings = {&p.polygon.outer};
            for (const Ring& h : p.polygon.holes) rings.push_back(&h);
            for (const Ring* ring : rings)
                for (const Point& q : *ring) {
                    ++vertices;
                    EXPECT_TRUE(isGiven(q)) << c.name << ": piece vertex " << q[0] << ", " << q[1];
                }
        }
        EXPECT_GT(vertices, 0u) << c.name;
        for (const quor2d::Cut& cut : r.cuts) {
            EXPECT_TRUE(isGiven(cut.from)) << c.name;
            EXPECT_TRUE(isGiven(cut.to)) << c.name;
        }
        EXPECT_EQ(r.filled_holes, c.filled) << c.name;
    }
}

// Holes filled for being too small for tau are cut out again on request: a
// hole inside a piece becomes its hole (the piece's concavity then counts
// it), one across a cut is cut out of both pieces; the pieces' areas add up
// to the input's with the hole, and all their vertices are input vertices
// (the hole's corners lie on the cut).
TEST(LibraryDecompose, FilledHolesAreKeptOnRequest) {
    struct Case {
        const char* name;
        Ring hole;
        size_t piecesWithTheHole;
    };
    const Ring L = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    const std::vector<Case> cases = {
        {"inside a piece", {{4.95, 0.95}, {4.95, 1.05}, {5.05, 1.05}, {5.05, 0.95}}, 1},
        {"across the cut", {{0.99, 0.99}, {0.99, 1.01}, {1.01, 1.01}, {1.01, 0.99}}, 0},
    };
    for (const Case& c : cases) {
        quor2d::Polygon in;
        in.outer = L;
        in.holes = {c.hole};
        quor2d::Result filled = quor2d::decompose(in);
        ASSERT_EQ(filled.filled_holes, std::vector<int>{1}) << c.name;
        quor2d::Options keep;
        keep.keep_holes = true;
        quor2d::Result r = quor2d::decompose(in, keep);
        EXPECT_EQ(r.filled_holes, std::vector<int>{1}) << c.name;
        ASSERT_EQ(r.pieces.size(), filled.pieces.size()) << c.name;
        double area = 0;
        size_t withHole = 0;
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const quor2d::Piece& p = r.pieces[i];
            area += polygonArea(p.polygon);
            EXPECT_GT(ringArea(p.polygon.outer), 0) << c.name;
            if (!p.polygon.holes.empty()) {
                ++withHole;
                EXPECT_LT(ringArea(p.polygon.holes[0]), 0) << c.name;
                EXPECT_NEAR(p.concavity, 0.1, 1e-12) << c.name;
            }
            for (const Ring* ring : {&p.polygon.outer}) {
                for (const Point& q : *ring) {
                    bool given = false;
                    for (const Ring* g : {&in.outer, &in.holes[0]})
                        for (const Point& v : *g) given = given || (v[0] == q[0] && v[1] == q[1]);
                    EXPECT_TRUE(given) << c.name << ": " << q[0] << ", " << q[1];
                }
            }
        }
        EXPECT_EQ(withHole, c.piecesWithTheHole) << c.name;
        EXPECT_NEAR(area, 20 - std::fabs(ringArea(c.hole)), 1e-12) << c.name;
    }
}

// The rings of a piece file written by -polys.
std::vector<Ring> readPieceFile(const std::string& path) {
    std::ifstream in(path);
    std::vector<Ring> rings;
    int count = 0;
    in >> count;
    for (int k = 0; k < count && in; ++k) {
        int n = 0;
        std::string type;
        in >> n >> type;
        Ring r(n);
        for (int i = 0; i < n; ++i) in >> r[i][0] >> r[i][1];
        for (int i = 0; i < n; ++i) {
            int index;
            in >> index;
        }
        rings.push_back(r);
    }
    return rings;
}

// The command line's pieces (written with 7 decimals at unit size) and cut
// list against the library's pieces scaled to unit size.
TEST(LibraryDecompose, SamePiecesAsTheCommandLine) {
    struct Case {
        const char* shape;
        bool iterate;
    };
    const std::vector<Case> cases = {{"synthetic-square-with-hole.poly", true},
                                     {"glyph-DejaVuSans-65.poly", true},
                                     {"glyph-LiberationSans-Regular-38.poly", false},
                                     {"synthetic-holes-grid-2.poly", true},
                                     {"world50m-380-5.poly", true}};
    char dirTemplate[] = "/tmp/quor2d_api_test_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    for (const Case& c : cases) {
        const std::string source = std::string(QUOR2D_CORPUS_DIR) + "/" + c.shape;
        quor2d::Polygon input;
        double s = 0;
        ASSERT_TRUE(testsupport::readCorpusShape(source, input, s)) << c.shape;
        std::ifstream src(source, std::ios::binary);
        const std::string copy = dir + "/" + c.shape;
        {
            std::ofstream dst(copy, std::ios::binary);
            dst << src.rdbuf();
        }
        std::vector<std::string> args = {"-polys", "-os"};
        if (!c.iterate) args.push_back("-ite");
        args.push_back(c.shape);
        testsupport::RunResult run = testsupport::runProgram(QUOR2D_BINARY, dir, args, dir + "/capture");
        ASSERT_EQ(run.status, 0) << c.shape << run.err;

        quor2d::Options o;
        o.iterate = c.iterate;
        quor2d::Result r = quor2d::decompose(input, o);
        expectSound(input, r, 0.05, c.shape, c.iterate);

        for (size_t i = 0;; ++i) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%05zu.poly", i);
            const std::string pieceFile = copy + suffix;
            std::ifstream probe(pieceFile);
            if (!probe) {
                EXPECT_EQ(i, r.pieces.size()) << c.shape << ": piece count";
                break;
            }
            ASSERT_LT(i, r.pieces.size()) << c.shape;
            std::vector<Ring> cli = readPieceFile(pieceFile);
            const quor2d::Polygon& lib = r.pieces[i].polygon;
            ASSERT_EQ(cli.size(), 1 + lib.holes.size()) << c.shape << " piece " << i;
            for (size_t k = 0; k < cli.size(); ++k) {
                const Ring& mine = k == 0 ? lib.outer : lib.holes[k - 1];
                ASSERT_EQ(cli[k].size(), mine.size()) << c.shape << " piece " << i << " ring " << k;
                for (size_t j = 0; j < mine.size(); ++j) {
                    EXPECT_NEAR(cli[k][j][0], mine[j][0] * s, 6e-8) << c.shape << " piece " << i;
                    EXPECT_NEAR(cli[k][j][1], mine[j][1] * s, 6e-8) << c.shape << " piece " << i;
                }
            }
            std::remove(pieceFile.c_str());
        }
        // The cut list: "1", "<count> 3", then one cut per line.
        std::istringstream cuts(testsupport::readFile(copy + ".seg.quor2d"));
        int one = 0, count = 0, three = 0;
        cuts >> one >> count >> three;
        ASSERT_EQ((size_t)count, r.cuts.size()) << c.shape;
        for (const quor2d::Cut& cut : r.cuts) {
            double x1, y1, x2, y2;
            cuts >> x1 >> y1 >> x2 >> y2;
            EXPECT_NEAR(x1, cut.from[0] * s, 1e-5 * (1 + std::fabs(x1))) << c.shape;
            EXPECT_NEAR(y1, cut.from[1] * s, 1e-5 * (1 + std::fabs(y1))) << c.shape;
            EXPECT_NEAR(x2, cut.to[0] * s, 1e-5 * (1 + std::fabs(x2))) << c.shape;
            EXPECT_NEAR(y2, cut.to[1] * s, 1e-5 * (1 + std::fabs(y2))) << c.shape;
        }
        std::remove((copy + ".seg.quor2d").c_str());
        std::remove(copy.c_str());
    }
    std::remove((dir + "/eid.txt").c_str());
    rmdir(dir.c_str());
}

}  // namespace

namespace {

// What the process writes to its standard output and error streams while
// f runs.
template <class F>
std::string streamsDuring(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

quor2d::Polygon toLibrary(const rpoly::Shape& s) {
    quor2d::Polygon p;
    for (size_t k = 0; k < s.rings.size(); ++k) {
        Ring r;
        for (const rpoly::Pt& q : s.rings[k].pts) r.push_back({q.x, q.y});
        if (k == 0) p.outer = r;
        else p.holes.push_back(r);
    }
    return p;
}

}  // namespace

// A library call writes nothing to the standard streams: every message goes
// to its result's warnings. Shapes with touching rings (whose split rebuilds
// rings, some turned the wrong way) and large tau values (where a simplified
// outer ring vanishes and only holes are left to triangulate), given
// clockwise as well.
TEST(LibraryDecompose, WritesNothingToTheStandardStreams) {
    std::vector<std::string> noisy;
    int calls = 0;
    const uint64_t kSeeds = std::getenv("QUOR2D_API_SEEDS") ? std::atoi(std::getenv("QUOR2D_API_SEEDS")) : 60;
    for (uint64_t seed = 1; seed <= 2 * kSeeds; ++seed) {
        rpoly::Shape s = seed % 2 ? rpoly::randomTouchingShape(seed / 2) : rpoly::randomShape(seed / 2);
        for (bool reversed : {false, true}) {
            quor2d::Polygon p = toLibrary(s);
            if (reversed) {
                std::reverse(p.outer.begin(), p.outer.end());
                for (Ring& h : p.holes) std::reverse(h.begin(), h.end());
            }
            for (double tau : {0.0, 0.011, 0.05, 0.3, 1.0, 2.0}) {
                quor2d::Options o;
                o.tau = tau;
                std::string failure;
                std::string written = streamsDuring([&] {
                    try {
                        quor2d::decompose(p, o);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    }
                });
                ++calls;
                if (!written.empty())
                    noisy.push_back("seed " + std::to_string(seed) + (reversed ? " reversed" : "") + ", tau " +
                                    std::to_string(tau) + ": " + written.substr(0, written.find('\n')));
            }
        }
    }
    std::string all;
    for (const std::string& n : noisy) all += "\n  " + n;
    EXPECT_TRUE(noisy.empty()) << noisy.size() << " of " << calls << " calls wrote to the streams:" << all;
}
