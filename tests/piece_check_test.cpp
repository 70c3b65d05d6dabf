// The piece check on handmade piece lists of a square with a square hole,
// correct ones and broken ones.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "src/piece_check.h"

using namespace quor2d::detail;

namespace {

typedef std::vector<Point2d> Pts;

// Appends a ring of the given type with the points in the given order (a
// ring whose orientation does not match its type is left as it is, so that
// broken pieces can be made).
void addRing(c_polygon& p, c_ply::POLYTYPE type, const Pts& pts) {
    c_ply ring(c_ply::UNKNOWN);
    ring.beginPoly();
    for (const Point2d& q : pts) ring.addVertex(q[0], q[1]);
    ring.endPoly();
    ring.type = type;
    p.push_back(ring);
}

c_polygon* piece(const std::vector<Pts>& rings) {
    c_polygon* p = new c_polygon();
    for (size_t i = 0; i < rings.size(); ++i) addRing(*p, i == 0 ? c_ply::POUT : c_ply::PIN, rings[i]);
    return p;
}

void release(std::vector<c_polygon*>& v) {
    for (c_polygon* p : v) {
        p->destroy();
        delete p;
    }
    v.clear();
}

// Checks the pieces against the input at tau 0.05 and releases them: they
// pass when `problem` is null, else they fail with a message containing it.
void expectVerdict(const c_polygon& input, std::vector<c_polygon*>& pieces, const char* what, const char* problem) {
    std::string found;
    if (problem == nullptr) {
        EXPECT_TRUE(checkPieces(input, pieces, 0.05, found)) << what << ": " << found;
    } else {
        EXPECT_FALSE(checkPieces(input, pieces, 0.05, found)) << what;
        EXPECT_NE(found.find(problem), std::string::npos) << what << ": " << found;
    }
    release(pieces);
}

// Square [0,4]^2 with the hole [1,3]^2 (clockwise); the tiny hole variant has
// a slit 1 x 0.04, narrower than tau 0.05, which the decomposition may drop.
const Pts kOuter = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
const Pts kHole = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
const Pts kTinyHole = {{2, 1.5}, {2, 2.5}, {2.04, 2.5}, {2.04, 1.5}};
const Pts kBottom = {{0, 0}, {4, 0}, {3, 1}, {1, 1}};
const Pts kRight = {{4, 0}, {4, 4}, {3, 3}, {3, 1}};
const Pts kTop = {{4, 4}, {0, 4}, {1, 3}, {3, 3}};
const Pts kLeft = {{0, 4}, {0, 0}, {1, 1}, {1, 3}};

}  // namespace

TEST(RunCheck, PiecesThatTileTheInputPass) {
    c_polygon* input = piece({kOuter, kHole});
    struct Case {
        const char* what;
        std::vector<std::vector<Pts>> pieces;
    };
    const Case cases[] = {
        {"four trapezoids", {{kBottom}, {kRight}, {kTop}, {kLeft}}},
        {"the whole input as one piece with its hole", {{kOuter, kHole}}},
        {"a rounded corner within the tolerance",
         {{kBottom}, {kRight}, {kTop}, {{{0, 4}, {0, 0}, {1, 1}, {1, 3 + 1e-12}}}}},
    };
    for (const Case& c : cases) {
        std::vector<c_polygon*> pieces;
        for (const auto& rings : c.pieces) pieces.push_back(piece(rings));
        std::string problem;
        EXPECT_TRUE(checkPieces(*input, pieces, 0.05, problem)) << c.what << ": " << problem;
        release(pieces);
    }
    std::vector<c_polygon*> in = {input};
    release(in);

    // A hole narrower than tau may be filled by the pieces.
    c_polygon* tiny = piece({kOuter, kTinyHole});
    std::vector<c_polygon*> whole = {piece({kOuter})};
    std::string problem;
    EXPECT_TRUE(checkPieces(*tiny, whole, 0.05, problem)) << problem;
    release(whole);
    in = {tiny};
    release(in);
}

// A frame a hair wide (a hole inset by w into the square [0,10]^2), cut into
// four trapezoids: exact pieces, whose areas are summed from coordinates of
// size 10, so that the rounding of the sums is large next to the frame's
// own area. They pass; a trapezoid missing still fails.
TEST(RunCheck, HairlineFramePasses) {
    for (double w : {1e-7, 1e-9, 1e-12}) {
        const double v = 10 - w;
        c_polygon* input = piece({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{w, w}, {w, v}, {v, v}, {v, w}}});
        const std::vector<std::vector<Pts>> trapezoids = {{{{0, 0}, {10, 0}, {v, w}, {w, w}}},
                                                          {{{10, 0}, {10, 10}, {v, v}, {v, w}}},
                                                          {{{10, 10}, {0, 10}, {w, v}, {v, v}}},
                                                          {{{0, 10}, {0, 0}, {w, w}, {w, v}}}};
        std::vector<c_polygon*> pieces;
        for (const auto& rings : trapezoids) pieces.push_back(piece(rings));
        std::ostringstream width;
        width << "w = " << w;
        expectVerdict(*input, pieces, ("four trapezoids, " + width.str()).c_str(), nullptr);
        for (size_t k = 0; k + 1 < trapezoids.size(); ++k) pieces.push_back(piece(trapezoids[k]));
        expectVerdict(*input, pieces, ("a trapezoid missing, " + width.str()).c_str(),
                      "the pieces do not tile the input");
        std::vector<c_polygon*> in = {input};
        release(in);
    }
}

TEST(RunCheck, BrokenPieceListsAreCaught) {
    c_polygon* input = piece({kOuter, kHole});
    const Pts clockwiseBottom = {{0, 0}, {1, 1}, {3, 1}, {4, 0}};
    const Pts bowTieLeft = {{0, 4}, {0, 0}, {1, 3}, {1, 1}};  // crossed: half its area cancels
    struct Case {
        const char* what;
        std::vector<std::vector<Pts>> pieces;
        const char* problem;
    };
    const Case cases[] = {
        {"a piece missing", {{kBottom}, {kRight}, {kTop}}, "the pieces do not tile the input"},
        {"a piece twice", {{kBottom}, {kRight}, {kTop}, {kLeft}, {kLeft}}, "the pieces do not tile the input"},
        {"the wide hole filled", {{kOuter}}, "the pieces do not tile the input"},
        {"a clockwise piece",
         {{clockwiseBottom}, {kRight}, {kTop}, {kLeft}},
         "piece 0 has an outer boundary that is not counter-clockwise"},
        {"a counter-clockwise hole",
         {{kOuter, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}},
         "piece 0 has a hole that is not clockwise"},
        {"a self-crossing piece", {{kBottom}, {kRight}, {kTop}, {bowTieLeft}}, "the pieces do not tile the input"},
        {"no pieces", {}, "the pieces do not tile the input"},
    };
    for (const Case& c : cases) {
        std::vector<c_polygon*> pieces;
        for (const auto& rings : c.pieces) pieces.push_back(piece(rings));
        std::string problem;
        EXPECT_FALSE(checkPieces(*input, pieces, 0.05, problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        release(pieces);
    }
    std::vector<c_polygon*> in = {input};
    release(in);
}

// Faults that equal areas hide. The input is the square [0,10]^2 with a U
// shaped hole and a square hole S between the U's arms. Cutting the U's
// opening leaves the U closed by the cut as an enlarged hole of the rest,
// which holds the piece inside the U: that piece must take S along.
TEST(RunCheck, NestedResultsAreCaught) {
    const Pts outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Pts u = {{3, 3}, {3, 7}, {4, 7}, {4, 4}, {6, 4}, {6, 7}, {7, 7}, {7, 3}};
    const Pts s = {{4.5, 5}, {4.5, 6}, {5.5, 6}, {5.5, 5}};
    const Pts fillS = {{4.5, 5}, {5.5, 5}, {5.5, 6}, {4.5, 6}};  // a piece covering S
    const Pts enlarged = {{3, 3}, {3, 7}, {7, 7}, {7, 3}};
    const Pts insideU = {{4, 4}, {6, 4}, {6, 7}, {4, 7}};
    const Pts gap = {{8, 1}, {8, 2}, {9, 2}, {9, 1}};          // a hole of area 1 in the material
    const Pts farHole = {{20, 0}, {20, 1}, {21, 1}, {21, 0}};  // a hole outside the input
    c_polygon* input = piece({outer, u, s});
    struct Case {
        const char* what;
        std::vector<std::vector<Pts>> pieces;
        const char* problem;  // nullptr: the pieces pass
    };
    const Case cases[] = {
        {"S handed to the piece inside the U", {{outer, enlarged}, {insideU, s}}, nullptr},
        {"the whole input as one piece", {{outer, u, s}}, nullptr},
        {"S left in the rest, inside the enlarged hole",
         {{outer, enlarged, s}, {insideU}},
         "piece 0 has a hole inside another of its holes near ("},
        {"a hole outside the outer ring, and a piece covering S",
         {{outer, u, s, farHole}, {fillS}},
         "piece 0 has a hole outside its outer boundary near ("},
        {"a piece covering S, and a gap", {{outer, u, s, gap}, {fillS}}, "piece 1 covers a hole of the input near ("},
        {"overlapping pieces, and a gap",
         {{outer, u, s, gap}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
         "pieces 0 and 1 overlap near ("},
        {"a piece outside the input, and a gap",
         {{outer, u, s, gap}, {{{20, 0}, {21, 0}, {21, 1}, {20, 1}}}},
         "piece 1 lies outside the input near ("},
    };
    for (const Case& c : cases) {
        std::vector<c_polygon*> pieces;
        for (const auto& rings : c.pieces) pieces.push_back(piece(rings));
        expectVerdict(*input, pieces, c.what, c.problem);
    }
    std::vector<c_polygon*> in = {input};
    release(in);

    // A gap smaller than a tiny hole the piece fills passes the area test.
    c_polygon* tiny = piece({kOuter, kTinyHole});
    std::vector<c_polygon*> gapped = {piece({kOuter, {{3, 3}, {3, 3.05}, {3.05, 3.05}, {3.05, 3}}})};
    std::string problem;
    EXPECT_FALSE(checkPieces(*tiny, gapped, 0.05, problem));
    EXPECT_NE(problem.find("no piece covers the input near ("), std::string::npos) << problem;
    release(gapped);
    in = {tiny};
    release(in);
}

// Which holes the pieces may fill (at tau 0.05): only one that touches no
// other ring and lies in a strip narrower than tau, and then the pieces must
// make up the input with exactly that hole filled. The input is the square
// [0,4]^2 with one hole; the pieces are the square alone, unless given.
TEST(RunCheck, OnlyHolesTheDecompositionMayDropAreFilled) {
    const Pts outerSplit = {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}};  // a vertex at (2, 0)
    const Pts slitOnEdge = {{2, 0}, {2.02, 0.5}, {2.04, 0}};          // narrow, touching the outer ring
    const Pts bitten = {{0, 0}, {4, 0}, {4, 4}, {2.1, 4}, {2, 3.9}, {1.9, 4}, {0, 4}};  // a gap at the top
    // A slit 1 long and w wide about (2, 2), turned by 30 degrees (clockwise ring).
    auto slit = [](double w) {
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        Pts out;
        for (const Point2d& q : Pts{{-0.5, 0}, {-0.5, w}, {0.5, w}, {0.5, 0}})
            out.push_back(Point2d(2 + c * q[0] - s * q[1], 2 + s * q[0] + c * q[1]));
        return out;
    };
    struct Case {
        const char* what;
        Pts outer, hole;
        std::vector<Pts> pieces;  // empty: the outer ring alone
        const char* problem;      // nullptr: the pieces pass
    };
    // clang-format off
    const Case cases[] = {
        {"a slit 0.04 wide filled", kOuter, kTinyHole, {}, nullptr},
        {"a slit 0.049 wide filled", kOuter, {{2, 1.5}, {2, 2.5}, {2.049, 2.5}, {2.049, 1.5}}, {}, nullptr},
        {"a slit 0.051 wide filled", kOuter, {{2, 1.5}, {2, 2.5}, {2.051, 2.5}, {2.051, 1.5}}, {},
         "the pieces do not tile the input"},
        {"a slit 0.04 wide at 30 degrees filled", kOuter, slit(0.04), {}, nullptr},
        {"a slit 0.06 wide at 30 degrees filled", kOuter, slit(0.06), {}, "the pieces do not tile the input"},
        {"a triangle with a 0.045 altitude filled", kOuter, {{1, 1}, {1.5, 1.045}, {2, 1}}, {}, nullptr},
        {"a square of small area, 0.06 wide, filled", kOuter, {{2, 2}, {2, 2.06}, {2.06, 2.06}, {2.06, 2}}, {},
         "the pieces do not tile the input"},
        {"a narrow hole touching the outer ring filled", outerSplit, slitOnEdge, {outerSplit},
         "the pieces do not tile the input"},
        {"a slit filled and a gap where no ring is", kOuter, kTinyHole, {bitten},
         "the pieces do not tile the input (their area differs by "},
        {"a slit kept", kOuter, kTinyHole, {kOuter, kTinyHole}, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        c_polygon* input = piece({c.outer, c.hole});
        std::vector<c_polygon*> pieces;
        if (c.pieces.empty()) pieces.push_back(piece({c.outer}));
        else pieces.push_back(piece(c.pieces));
        expectVerdict(*input, pieces, c.what, c.problem);
        std::vector<c_polygon*> in = {input};
        release(in);
    }
}

// Many rings and many pieces side by side: a strip whose top is a row of
// teeth, cut into its base and one triangle per tooth. Every tooth's sample
// point lies in the band that all of the input ring's slanted edges cross,
// so the check counts crossings for many pairs of probes and edges at once
// (edges far to the right of a probe by a sweep, the others one by one).
TEST(RunCheck, RowsOfTeethAreCheckedLikeSmallInputs) {
    const int kTeeth = 100;
    Pts outer = {{0, 0}, {2.0 * kTeeth, 0}};
    for (int i = kTeeth; i > 0; --i) {
        outer.push_back({2.0 * i, 1});
        outer.push_back({2.0 * i - 1, 2});
    }
    outer.push_back({0, 1});
    auto tooth = [](int i) { return Pts{{2.0 * i, 1}, {2.0 * i + 2, 1}, {2.0 * i + 1, 2}}; };
    const Pts base = {{0, 0}, {2.0 * kTeeth, 0}, {2.0 * kTeeth, 1}, {0, 1}};
    c_polygon* input = piece({outer});

    struct Case {
        const char* what;
        int twice;  // a tooth given twice, in place of tooth `missing`
        int missing;
        const char* problem;  // nullptr: the pieces pass
    };
    const Case cases[] = {
        {"base and teeth", -1, -1, nullptr},
        {"tooth 70 twice, tooth 3 missing", 70, 3, "overlap near (141, 1.5)"},
        {"tooth 3 twice, tooth 70 missing", 3, 70, "overlap near (7, 1.5)"},
    };
    for (const Case& c : cases) {
        std::vector<c_polygon*> pieces = {piece({base})};
        for (int i = 0; i < kTeeth; ++i) pieces.push_back(piece({tooth(i == c.missing ? c.twice : i)}));
        expectVerdict(*input, pieces, c.what, c.problem);
    }
    std::vector<c_polygon*> in = {input};
    release(in);
}
