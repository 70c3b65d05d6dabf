// Input validation and clean-up: what is repaired, what is refused and with
// which message, and agreement with an independent exact validity test on
// random polygons with holes, valid and broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/decompose_run.h"
#include "src/input_check.h"
#include "src/poly_format.h"
#include "src/run_log.h"
#include "src/polygon.h"
#include "tests/test_support.h"
#include "tests/random_polygon.h"

using namespace quor2d::detail;

namespace {

// Reads .poly text; the test fails when the reader refuses it.
bool readText(const std::string& text, c_polygon& P) {
    std::istringstream in(text);
    std::string err;
    bool ok = readPolyStream(in, P, err);
    EXPECT_TRUE(ok) << err << "\n" << text;
    return ok;
}

std::string ring(const std::string& type, const std::vector<double>& xy) { return testsupport::ringBlock(type, xy); }
std::string poly(const std::vector<std::string>& rings) { return testsupport::polyText(rings); }

const std::vector<double> kSquare = {0, 0, 10, 0, 10, 10, 0, 10};

struct Case {
    const char* what;
    std::string text;
    const char* refusal;     // part of the message; nullptr: accepted
    std::vector<int> sizes;  // ring sizes after repair (accepted cases)
    int duplicates, spikes;  // repairs expected (accepted cases)
};

// A box `width` wide (at least 100) whose top is a zigzag of 200 teeth
// between x = 0 and 100, then straight; with dip, the tooth at x = 50
// reaches down to that height above the bottom edge (a long thin spike
// ending next to a far part of the ring, among many short edges; with a
// large width, one edge far longer than all the others.
std::vector<double> zigzagBox(double dip, double width = 100) {
    std::vector<double> xy = {0, 0, width, 0, width, 10};
    if (width > 100) xy.insert(xy.end(), {100, 10});
    for (int k = 200; k > 0; --k) {
        const double x = 0.5 * k;
        xy.push_back(x - 0.25);
        xy.push_back(k == 100 ? dip : 9.0);
        xy.push_back(x - 0.5);
        xy.push_back(10);
    }
    return xy;  // the last tooth ends at the corner (0, 10)
}

std::vector<Case> cases() {
    // clang-format off
    return {
        // Valid, with holes; nothing to repair. The second hole's leftmost
        // vertex lies right above the first hole's top edge, and the third
        // above the outer ring's bottom edge only.
        {"valid with holes",
         poly({ring("out", kSquare), ring("in", {1, 1, 1, 2, 6, 2, 6, 1}), ring("in", {2, 5, 2, 6, 3, 6, 3, 5}),
               ring("in", {7, 1, 7, 3, 8, 3})}),
         nullptr, {4, 4, 4, 3}, 0, 0},
        {"collinear runs stay", poly({ring("out", {0, 0, 1, 0, 2, 0, 2, 1, 2, 2, 0, 2})}), nullptr, {6}, 0, 0},
        // Rings touching at points: accepted; a vertex on another ring's edge
        // becomes a vertex of that edge too.
        {"hole touching an edge", poly({ring("out", kSquare), ring("in", {5, 0, 4, 3, 6, 3})}), nullptr, {5, 3}, 0, 0},
        {"hole touching a corner", poly({ring("out", kSquare), ring("in", {10, 10, 8, 7, 7, 8})}), nullptr, {4, 3}, 0, 0},
        {"holes touching", poly({ring("out", kSquare), ring("in", {2, 2, 2, 5, 5, 5, 5, 2}), ring("in", {5, 5, 5, 8, 8, 8, 8, 5})}),
         nullptr, {4, 4, 4}, 0, 0},
        {"three holes at one point and the outer ring", poly({ring("out", kSquare), ring("in", {5, 0, 3, 3, 7, 3}),
                                                               ring("in", {3, 3, 1, 5, 3, 7}), ring("in", {3, 3, 5, 8, 5, 5})}),
         nullptr, {5, 3, 3, 3}, 0, 0},
        {"hole corner on another hole's edge", poly({ring("out", kSquare), ring("in", {2, 2, 2, 8, 5, 8, 5, 2}), ring("in", {5, 4, 8, 6, 8, 2})}),
         nullptr, {4, 5, 3}, 0, 0},
        // A vertex a hair (below 1e-9 of the extent) from another ring
        // touches it: inside or outside the edge, or near its corner.
        {"hole a hair inside an edge", poly({ring("out", kSquare), ring("in", {5, 1e-12, 4, 3, 6, 3})}), nullptr,
         {5, 3}, 0, 0},
        {"hole a hair across an edge", poly({ring("out", kSquare), ring("in", {5, -1e-12, 4, 3, 6, 3})}), nullptr,
         {5, 3}, 0, 0},
        // Joined once per pair of rings: a second join would share an edge
        // or close a loop of touching rings, so that vertex is left a hair
        // off (the polygon is valid either way).
        {"hole a hair above an edge at two neighbouring vertices",
         poly({ring("out", kSquare), ring("in", {4, 1e-12, 5, 3, 6, 1e-12})}), nullptr, {5, 3}, 0, 0},
        {"hole a hair from the outer ring at two places",
         poly({ring("out", kSquare), ring("in", {5, 1e-12, 2, 5, 5, 9, 10 - 1e-12, 5})}), nullptr, {5, 4}, 0, 0},
        {"hole touching a corner and a hair from an edge",
         poly({ring("out", kSquare), ring("in", {10, 10, 5, 1e-12, 7, 8})}), nullptr, {4, 3}, 0, 0},
        {"hole a hair from a corner", poly({ring("out", kSquare), ring("in", {10 - 1e-12, 10, 8, 7, 7, 8})}), nullptr,
         {4, 3}, 0, 0},
        {"hole a thousandth from an edge stays apart", poly({ring("out", kSquare), ring("in", {5, 1e-3, 4, 3, 6, 3})}),
         nullptr, {4, 3}, 0, 0},
        // Repairs.
        {"closed ring", poly({ring("out", {0, 0, 4, 0, 4, 4, 0, 4, 0, 0})}), nullptr, {4}, 1, 0},
        // One rule for repeated vertices, the reader's: 1e-10 on both axes
        // for a shape of size 1 or more, 1e-10 of the first ring's extent
        // below that. The reader drops a repeat of the vertex before; the
        // check removes what the reader cannot see, a last vertex repeating
        // the first.
        {"near duplicate (dropped by the reader)", poly({ring("out", {0, 0, 4, 0, 4, 4, 4 + 5e-11, 4, 0, 4})}), nullptr,
         {4}, 0, 0},
        {"near closing repeat", poly({ring("out", {0, 0, 4, 0, 4, 4, 0, 4, 5e-11, -5e-11})}), nullptr, {4}, 1, 0},
        {"repeat in a shape of extent 1e-3 (dropped by the reader)",
         poly({ring("out", {0, 0, 1e-3, 0, 1e-3, 1e-3 - 5e-14, 1e-3, 1e-3, 0, 1e-3})}), nullptr, {4}, 0, 0},
        {"closing repeat in a shape of extent 1e-3", poly({ring("out", {0, 0, 1e-3, 0, 1e-3, 1e-3, 0, 1e-3, 5e-14, 0})}),
         nullptr, {4}, 1, 0},
        {"vertex 2e-13 from the first in a shape of extent 1e-3 is kept",
         poly({ring("out", {0, 0, 1e-3, 0, 1e-3, 1e-3, 0, 1e-3, 0, 2e-13})}), nullptr, {5}, 0, 0},
        {"vertex 5e-11 apart in a shape of extent 1e-3 is kept",
         poly({ring("out", {0, 0, 1e-3, 0, 1e-3, 1e-3 - 5e-11, 1e-3, 1e-3, 0, 1e-3})}), nullptr, {5}, 0, 0},
        {"vertex 2e-10 apart in a shape of extent 4 is kept", poly({ring("out", {0, 0, 4, 0, 4, 4 - 2e-10, 4, 4, 0, 4})}),
         nullptr, {5}, 0, 0},
        {"spike out", poly({ring("out", {0, 0, 4, 0, 4, 2, 8, 2, 4, 2, 4, 4, 0, 4})}), nullptr, {5}, 1, 1},
        {"spike in", poly({ring("out", {0, 0, 4, 0, 4, 2, 1, 2, 4, 2, 4, 4, 0, 4})}), nullptr, {5}, 1, 1},
        {"spike going back part way", poly({ring("out", {0, 0, 4, 0, 4, 2, 8, 2, 6, 2, 4, 4, 0, 4})}), nullptr,
         {6}, 0, 1},
        {"spike on a hole", poly({ring("out", kSquare), ring("in", {4, 4, 4, 6, 5, 6, 5, 8, 5, 6, 6, 6, 6, 4})}),
         nullptr, {4, 5}, 1, 1},
        // A spike tip far out, removed: the join distance for near contacts
        // stays relative to what is left (the hole is 4 away from the edge).
        {"far spike on a hole", poly({ring("out", kSquare), ring("in", {4, 4, 4, 6, 5, 6, 5, 1e18, 5, 6, 6, 6, 6, 4})}),
         nullptr, {4, 5}, 1, 1},
        {"nested spikes", poly({ring("out", {0, 0, 4, 0, 4, 2, 6, 2, 6, 3, 6, 2, 8, 2, 4, 2, 4, 4, 0, 4})}), nullptr,
         {5}, 2, 3},
        // Refusals.
        {"collinear ring", poly({ring("out", {0, 0, 1, 1, 2, 2, 3, 3})}), "ring 1 has no area", {}, 0, 0},
        {"bow tie", poly({ring("out", {0, 0, 4, 4, 4, 0, 0, 4})}), "ring 1 crosses itself near (2, 2)", {}, 0, 0},
        {"pinched ring", poly({ring("out", {0, 0, 2, 0, 2, 2, 1, 1, 2, 3, 0, 3, 1, 1})}),
         "ring 1 passes the point (1, 1) twice", {}, 0, 0},
        {"vertex on own edge", poly({ring("out", {0, 0, 4, 0, 4, 4, 2, 0.0, 0, 4})}), "ring 1 touches itself at (2, 0)",
         {}, 0, 0},
        {"hole crossing the outer ring", poly({ring("out", kSquare), ring("in", {8, 4, 8, 6, 12, 6, 12, 4})}),
         "ring 2 crosses ring 1 near (10, ", {}, 0, 0},
        {"hole crossing through two corners", poly({ring("out", kSquare), ring("in", {10, 10, 5, 5, 10, 0, 12, 5})}),
         "ring 2 crosses ring 1 at (10, 0)", {}, 0, 0},
        {"hole touching the outer ring twice", poly({ring("out", kSquare), ring("in", {0, 5, 5, 8, 10, 5, 5, 2})}),
         "ring 2 touches ring 1 at (10, 5), closing a loop of touching rings", {}, 0, 0},
        {"holes touching twice", poly({ring("out", kSquare), ring("in", {2, 2, 2, 8, 5, 8, 5, 2}), ring("in", {5, 3, 7, 5, 5, 7, 6, 5})}),
         "closing a loop of touching rings that cuts the polygon apart", {}, 0, 0},
        {"hole touching a corner from outside", poly({ring("out", kSquare), ring("in", {10, 10, 12, 10, 12, 12, 10, 12})}),
         "ring 2 (a hole) lies outside the outer ring (ring 1)", {}, 0, 0},
        {"hole in a hole, touching it", poly({ring("out", kSquare), ring("in", {1, 1, 1, 9, 9, 9, 9, 1}), ring("in", {1, 1, 3, 2, 2, 3})}),
         "ring 3 (a hole) lies inside ring 2, another hole", {}, 0, 0},
        {"holes sharing an edge part", poly({ring("out", kSquare), ring("in", {2, 2, 2, 5, 5, 5, 5, 2}), ring("in", {5, 3, 5, 4, 7, 4, 7, 3})}),
         "ring 3 touches ring 2", {}, 0, 0},
        {"holes overlapping", poly({ring("out", kSquare), ring("in", {2, 2, 2, 6, 6, 6, 6, 2}), ring("in", {4, 4, 4, 8, 8, 8, 8, 4})}),
         "ring 3 crosses ring 2", {}, 0, 0},
        {"hole outside", poly({ring("out", kSquare), ring("in", {12, 2, 12, 4, 14, 4, 14, 2})}),
         "ring 2 (a hole) lies outside the outer ring (ring 1)", {}, 0, 0},
        {"outer ring inside a hole", poly({ring("in", {-1, -1, -1, 11, 11, 11, 11, -1}), ring("out", kSquare)}),
         "ring 1 (a hole) lies outside the outer ring (ring 2)", {}, 0, 0},
        {"hole in a hole", poly({ring("out", kSquare), ring("in", {1, 1, 1, 9, 9, 9, 9, 1}), ring("in", {4, 4, 4, 6, 6, 6, 6, 4})}),
         "ring 3 (a hole) lies inside ring 2, another hole", {}, 0, 0},
        {"two outer rings", poly({ring("out", {0, 0, 2, 0, 2, 2, 0, 2}), ring("out", {5, 0, 7, 0, 7, 2, 5, 2})}),
         "ring 2 is a second outer ring", {}, 0, 0},
        // A ring closer to itself than other rings are joined at (1e-9 of
        // the extent), where the ring between the two places is long: as
        // good as touching itself. The pieces cut there would be thinner
        // than the 7 decimals of a piece file show.
        {"ring a hair from its own edge", poly({ring("out", {0, 0, 10, 0, 10, 10, 5, 10, 5, 1e-12, 4, 10, 0, 10})}),
         "ring 1 nearly touches itself near (5, 1e-12)", {}, 0, 0},
        {"hole a hair from its own vertex",
         poly({ring("out", kSquare), ring("in", {2, 2, 2, 8, 5, 8, 5, 5 + 1e-12, 8, 5, 8, 2, 5, 5})}),
         "ring 2 nearly touches itself near (5, 5)", {}, 0, 0},
        {"flat triangle", poly({ring("out", {0, 0, 10, 0, 5, 1e-9})}), "ring 1 nearly touches itself near (5, 1e-09)", {},
         0, 0},
        {"slit a hair wide", poly({ring("out", {0, 0, 10, 0, 10, 10, 5 + 1e-9, 10, 5 + 1e-9, 1, 5, 1, 5, 10, 0, 10})}),
         "ring 1 nearly touches itself near (", {}, 0, 0},
        {"spike coming back a hair beside its start",
         poly({ring("out", {0, 0, 5, 0, 5, -3, 5 + 3e-10, 0, 10, 0, 10, 10, 0, 10})}),
         "ring 1 nearly touches itself near (", {}, 0, 0},
        // Places a hair apart but also close along the ring are no contact:
        // vertices a hair apart (kept by the reader's rule) in a row.
        {"vertices a hair apart in a row stay",
         poly({ring("out", {0, 0, 10, 0, 10, 10, 10 - 3e-10, 10, 10 - 6e-10, 10, 0, 10})}), nullptr, {6}, 0, 0},
        {"pinch a thousandth wide stays", poly({ring("out", {0, 0, 10, 0, 10, 10, 5, 10, 5, 1e-3, 4, 10, 0, 10})}),
         nullptr, {7}, 0, 0},
        {"long spike of a zigzag a hair above the bottom edge", poly({ring("out", zigzagBox(1e-12))}),
         "ring 1 nearly touches itself near (49.75, 1e-12)", {}, 0, 0},
        {"long spike of a zigzag a thousandth above the bottom edge stays", poly({ring("out", zigzagBox(1e-3))}),
         nullptr, {403}, 0, 0},
        {"long spike of a zigzag in a long box a hair above the bottom edge",
         poly({ring("out", zigzagBox(1e-6, 1e6))}), "ring 1 nearly touches itself near (49.75, 1e-06)", {}, 0, 0},
        // A hole flat at that distance is no refusal: it is filled as a hole
        // too small to matter, as a hole whose vertices lie on one line is.
        {"hole flat to a hair stays", poly({ring("out", kSquare), ring("in", {2, 5, 5, 5 + 1e-9, 8, 5})}), nullptr,
         {4, 3}, 0, 0},
    };
    // clang-format on
}

std::vector<int> ringSizes(c_polygon& P) {
    std::vector<int> v;
    for (c_ply& r : P) v.push_back(r.getSize());
    return v;
}

}  // namespace

TEST(InputCheck, RepairsAndRefusals) {
    for (const Case& c : cases()) {
        c_polygon P;
        if (!readText(c.text, P)) continue;
        std::string problem;
        c_input_repair done;
        testing::internal::CaptureStderr();
        bool ok = checkInput(P, problem, &done);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << problem;
            EXPECT_EQ(ringSizes(P), c.sizes) << c.what;
            EXPECT_EQ(done.duplicates, c.duplicates) << c.what;
            EXPECT_EQ(done.spikes, c.spikes) << c.what;
            EXPECT_EQ(err, "") << c.what;  // a repair keeps each ring's orientation
            // Vertex ids number all vertices, ring after ring; vertex vectors and links agree.
            int k = 0;
            for (c_ply& r : P) {
                ASSERT_EQ((int)r.vertices.size(), r.getSize()) << c.what;
                ply_vertex* v = r.head;
                for (size_t i = 0; i < r.vertices.size(); ++i, v = v->next) {
                    EXPECT_EQ(r.vertices[i], v) << c.what;
                    EXPECT_EQ(v->next->pre, v) << c.what;
                    EXPECT_EQ(v->vid, k++) << c.what;
                }
                EXPECT_EQ(r.tail->next, r.head) << c.what;
                EXPECT_EQ(r.getArea() > 0, r.getType() == c_ply::POUT) << c.what;
            }
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << c.what << ": " << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
        }
        P.destroy();
    }
}

// Every refusal of the table comes with a code that fits its text, the rings
// its text names (ascending, from 0) and the point it names, exactly when the
// text names one; the text is the one the text-only form gives.
TEST(InputCheck, RefusalsCarryCodeRingsAndPoint) {
    using Code = quor2d::InvalidInput::Code;
    // A part of the text each code's refusals have.
    // clang-format off
    const std::vector<std::pair<Code, const char*>> words = {
        {Code::NoArea, " has no area"},
        {Code::SecondOuterRing, " is a second outer ring ("},
        {Code::RepeatedPoint, " twice"},
        {Code::SelfCrossing, " crosses itself near ("},
        {Code::SelfTouch, " touches itself at ("},
        {Code::NearSelfTouch, " nearly touches itself near ("},
        {Code::RingsCross, " crosses ring "},
        {Code::RingsOverlap, " touches ring "},
        {Code::TouchLoop, ", closing a loop of touching rings"},
        {Code::HoleOutside, " (a hole) lies outside the outer ring ("},
        {Code::HoleInHole, ", another hole"},
    };
    // clang-format on
    int refused = 0;
    for (const Case& c : cases()) {
        if (c.refusal == nullptr) continue;
        SCOPED_TRACE(c.what);
        c_polygon A, B;
        std::string text;
        c_input_problem problem;
        testing::internal::CaptureStderr();
        const bool read = readText(c.text, A) && readText(c.text, B);
        const bool acceptedA = read && checkInput(A, text);
        const bool acceptedB = read && checkInput(B, problem);
        testing::internal::GetCapturedStderr();
        if (!read) continue;
        ASSERT_FALSE(acceptedA);
        ASSERT_FALSE(acceptedB);
        ++refused;
        EXPECT_EQ(problem.text, text);
        bool known = false;
        for (const auto& w : words)
            if (w.first == problem.code) {
                known = true;
                EXPECT_NE(text.find(w.second), std::string::npos) << quor2d::codeName(problem.code) << ": " << text;
            }
        EXPECT_TRUE(known) << quor2d::codeName(problem.code) << ": " << text;
        // The rings named "ring K" in the text.
        std::vector<int> named;
        for (size_t k = text.find("ring "); k != std::string::npos; k = text.find("ring ", k + 1))
            if (k + 5 < text.size() && std::isdigit((unsigned char)text[k + 5]))
                named.push_back(std::stoi(text.substr(k + 5)) - 1);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        EXPECT_EQ(problem.rings, named) << text;
        // A point in the text: "(x, y)"; the hole nesting refusals name none
        // but give a point of the hole.
        const bool hole = problem.code == Code::HoleOutside || problem.code == Code::HoleInHole;
        const bool textPoint = std::regex_search(text, std::regex("\\([-0-9.e+]+, [-0-9.e+]+\\)"));
        EXPECT_EQ(problem.has_point, textPoint || hole) << text;
        if (textPoint && problem.has_point) {
            std::ostringstream at;
            at << "(" << problem.point[0] << ", " << problem.point[1] << ")";
            EXPECT_NE(text.find(at.str()), std::string::npos) << at.str() << " in " << text;
        }
        A.destroy();
        B.destroy();
    }
    EXPECT_GE(refused, 10);
}

// The refusals of input preparation that only files can cause: no ring, no
// outer ring, a second outer ring.
TEST(InputCheck, PreparationRefusalsOfFilesCarryTheirCode) {
    using Code = quor2d::InvalidInput::Code;
    struct FileCase {
        const char* what;
        std::string text;  // empty: a polygon without rings
        Code code;
        std::vector<int> rings;
        std::string error;
    };
    // clang-format off
    const std::vector<FileCase> files = {
        {"no ring", "", Code::NoRing, {}, "no ring in polygon (f)"},
        {"holes alone", poly({ring("in", kSquare)}), Code::NoOuterRing, {}, "no outer boundary in polygon (f)"},
        {"two outer rings", poly({ring("out", kSquare), ring("out", {20, 0, 30, 0, 30, 10})}), Code::SecondOuterRing,
         {0, 1},
         "invalid polygon (f): ring 2 is a second outer ring (ring 1 is the first); a file holds one polygon: one "
         "outer ring and its holes"},
    };
    // clang-format on
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.what);
        c_polygon P;
        testing::internal::CaptureStderr();
        if (!c.text.empty()) readText(c.text, P);
        c_run_log log;
        log.echo = false;
        c_input_problem refusal;
        const bool ok = prepareInput(P, false, "f", &log, true, nullptr, nullptr, &refusal);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(log.last_error, c.error);
        EXPECT_EQ(refusal.code, c.code);
        EXPECT_EQ(refusal.rings, c.rings);
        EXPECT_FALSE(refusal.has_point);
        P.destroy();
    }
}

// A polygon that needs no repair keeps its vertex objects, positions and ids.
TEST(InputCheck, ValidPolygonUntouched) {
    c_polygon P;
    ASSERT_TRUE(readText(poly({ring("out", kSquare), ring("in", {2, 2, 2, 5, 5, 5, 5, 2})}), P));
    std::vector<ply_vertex*> before;
    std::vector<int> ids;
    for (c_ply& r : P)
        for (ply_vertex* v = r.head;; v = v->next) {
            before.push_back(v);
            ids.push_back(v->vid);
            if (v->next == r.head) break;
        }
    std::string problem;
    ASSERT_TRUE(checkInput(P, problem)) << problem;
    size_t i = 0;
    for (c_ply& r : P) {
        ply_vertex* v = r.head;
        do {
            ASSERT_LT(i, before.size());
            EXPECT_EQ(v, before[i]);
            EXPECT_EQ(v->vid, ids[i]);
            ++i;
            v = v->next;
        } while (v != r.head);
    }
    EXPECT_EQ(i, before.size());
    P.destroy();
}

// Random polygons with holes, as generated (valid) and with one hole moved
// or scaled (often crossing, outside, touching nothing, or inside another
// hole) or moved onto a vertex or an edge of the outer ring (touching it, or
// crossing it there): the check accepts exactly the shapes that the
// independent exact validity test accepts. A vertex that lands a hair off an
// edge (the middle of an edge, rounded) is joined to it; the polygon the
// check then accepts must be valid.
TEST(InputCheck, AgreesWithExactValidityOnRandomShapes) {
    int accepted = 0, refused = 0, joined = 0;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        rpoly::GenParams params;
        params.maxHoles = 6;
        rpoly::Shape s = rpoly::randomShape(seed, params);
        for (int variant = 0; variant < 5; ++variant) {
            rpoly::Shape t = s;
            if (variant >= 3 && t.rings.size() > 1) {
                // A hole moved so that its first vertex lands on a vertex of
                // the outer ring (touching or crossing), or on the middle of
                // an outer edge (rounded: on it, or just off it).
                rpoly::Ring& h = t.rings[1 + (seed % (t.rings.size() - 1))];
                const std::vector<rpoly::Pt>& o = t.rings[0].pts;
                size_t k = (seed * 7) % o.size();
                rpoly::Pt target = o[k];
                if (variant == 4) {
                    const rpoly::Pt& n = o[(k + 1) % o.size()];
                    target.x = (target.x + n.x) / 2;
                    target.y = (target.y + n.y) / 2;
                }
                double dx = target.x - h.pts[0].x, dy = target.y - h.pts[0].y;
                for (rpoly::Pt& p : h.pts) {
                    p.x += dx;
                    p.y += dy;
                }
                h.pts[0] = target;
            } else if (variant > 0 && t.rings.size() > 1) {
                rpoly::Ring& h = t.rings[1 + (seed % (t.rings.size() - 1))];
                double cx = 0, cy = 0;
                for (const rpoly::Pt& p : h.pts) {
                    cx += p.x;
                    cy += p.y;
                }
                cx /= (double)h.pts.size();
                cy /= (double)h.pts.size();
                double f = variant == 1 ? 1.0 : 1.0 + 0.7 * (double)(seed % 5);
                double dx = variant == 1 ? 0.3 * std::sin((double)seed) : 0;
                double dy = variant == 1 ? 0.3 * std::cos((double)seed * 1.7) : 0;
                for (rpoly::Pt& p : h.pts) {
                    p.x = cx + f * (p.x - cx) + dx;
                    p.y = cy + f * (p.y - cy) + dy;
                }
            } else if (variant > 0) {
                continue;
            }
            std::string why;
            bool valid = rpoly::isValidShapeWithTouches(t, &why);
            c_polygon P;
            if (!readText(rpoly::toPolyText(t), P)) continue;
            std::string problem;
            c_input_repair done;
            testing::internal::CaptureStderr();
            bool ok = checkInput(P, problem, &done);
            testing::internal::GetCapturedStderr();
            if (done.near_contacts == 0) {
                EXPECT_EQ(ok, valid) << "seed " << seed << " variant " << variant << " (" << rpoly::describe(t)
                                     << "): check says \"" << problem << "\", exact test says \"" << why << "\"";
            } else {
                // A vertex a hair from another ring was joined to it: what
                // the check accepts is the joined polygon, which must be valid.
                ++joined;
                std::string whyJoined;
                EXPECT_TRUE(!ok || rpoly::isValidShapeWithTouches(rpoly::fromPolygon(P), &whyJoined))
                    << "seed " << seed << " variant " << variant << ": joined polygon: " << whyJoined;
            }
            if (ok) {
                EXPECT_EQ(done.duplicates + done.spikes, 0) << "seed " << seed;
                ++accepted;
            } else {
                ++refused;
            }
            P.destroy();
        }
    }
    // Both outcomes are well represented, and near contacts occur.
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 50);
    EXPECT_GT(joined, 5);
}

namespace {

std::vector<std::pair<double, double>> positions(c_ply& r) {
    std::vector<std::pair<double, double>> p;
    ply_vertex* v = r.head;
    do {
        p.push_back(std::make_pair(v->pos[0], v->pos[1]));
        v = v->next;
    } while (v != r.head);
    return p;
}

}  // namespace

// Many holes touching the outer ring's edges, more than once per edge and
// along edges running either way (the bottom edge to the right, the top
// edge to the left), some exactly and some a hair off: every contact gives
// the edge one vertex, in order along it, however many there are.
TEST(InputCheck, ManyVerticesOnEdges) {
    struct EdgeCase {
        const char* what;
        double lift;  // 0: exactly on the edge; otherwise joined to it
    };
    for (const EdgeCase& c : {EdgeCase{"exactly on the edges", 0.0}, EdgeCase{"a hair off the edges", 1e-12}}) {
        SCOPED_TRACE(c.what);
        const int k = 1200;  // per edge
        const double w = 2.0 * k + 2;
        std::vector<std::string> rings = {ring("out", {0, 0, w, 0, w, 10, 0, 10})};
        for (int i = 0; i < k; ++i) {
            const double x = 2.0 * i + 2;
            rings.push_back(ring("in", {x, c.lift, x - 0.5, 1, x + 0.5, 1}));
            rings.push_back(ring("in", {x, 10 - c.lift, x + 0.5, 9, x - 0.5, 9}));
        }
        c_polygon P;
        ASSERT_TRUE(readText(poly(rings), P));
        std::string problem;
        c_input_repair done;
        ASSERT_TRUE(checkInput(P, problem, &done)) << problem;
        EXPECT_EQ(done.edge_splits + done.near_contacts, 2 * k);
        std::vector<std::pair<double, double>> expect = {{0, 0}};
        // A joined vertex goes on the edge where the hole's vertex is.
        for (int i = 0; i < k; ++i) expect.push_back({2.0 * i + 2, c.lift});
        expect.push_back({w, 0});
        expect.push_back({w, 10});
        for (int i = k - 1; i >= 0; --i) expect.push_back({2.0 * i + 2, 10 - c.lift});
        expect.push_back({0, 10});
        EXPECT_EQ(positions(P.front()), expect);
        int id = 0;
        for (c_ply& r : P) {
            ASSERT_EQ((int)r.vertices.size(), r.getSize());
            ply_vertex* v = r.head;
            for (size_t i = 0; i < r.vertices.size(); ++i, v = v->next) {
                EXPECT_EQ(r.vertices[i], v);
                EXPECT_EQ(v->vid, id++);
            }
        }
        P.destroy();
    }
}

// Two holes meeting at one point on an edge of a third ring (the outer ring,
// or another hole), exactly on it or a hair off it: the edge gets one vertex
// there, and the three rings touch at that one point.
TEST(InputCheck, TwoHolesMeetingOnAnEdgeGiveItOneVertex) {
    struct Case {
        const char* what;
        bool onHole;  // the edge is a hole's (else the outer ring's bottom edge)
        double lift;  // 0: exactly on the edge
    };
    const Case cases[] = {
        {"on the outer ring's edge", false, 0.0},
        {"a hair off the outer ring's edge", false, 1e-12},
        {"on a hole's edge", true, 0.0},
        {"a hair off a hole's edge", true, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double y = c.onHole ? 4 : 0;  // the edge runs along this line, the holes above it
        std::vector<std::string> rings = {ring("out", kSquare)};
        if (c.onHole) rings.push_back(ring("in", {2, 2, 2, 4, 8, 4, 8, 2}));
        rings.push_back(ring("in", {5, y + c.lift, 4, y + 2, 4.8, y + 2}));
        rings.push_back(ring("in", {5, y + c.lift, 5.2, y + 2, 6, y + 2}));
        c_polygon P;
        ASSERT_TRUE(readText(poly(rings), P));
        std::string problem;
        c_input_repair done;
        ASSERT_TRUE(checkInput(P, problem, &done)) << problem;
        c_ply& edgeRing = c.onHole ? *std::next(P.begin()) : P.front();
        int atPoint = 0;
        for (const auto& q : positions(edgeRing))
            if (q.first == 5 && q.second == y + c.lift) ++atPoint;
        EXPECT_EQ(atPoint, 1);
        EXPECT_EQ(edgeRing.getSize(), 5);
        P.destroy();
    }
}

// Holes that the repairs leave without area (at one point, or every vertex
// on one line) are dropped: the region is the same. Messages keep naming the
// rings as read. The first ring, which fixes the unit scale, and an outer
// ring are refused instead.
TEST(InputCheck, HolesWithoutAreaAreDropped) {
    struct DropCase {
        const char* what;
        std::string text;
        const char* refusal;     // nullptr: accepted
        std::vector<int> sizes;  // ring sizes after the check (accepted cases)
        int dropped;
    };
    // clang-format off
    const std::vector<DropCase> drops = {
        {"hole at one point", poly({ring("out", kSquare), ring("in", {5, 5, 5, 5, 5, 5})}), nullptr, {4}, 1},
        {"hole on a segment", poly({ring("out", kSquare), ring("in", {2, 2, 4, 4, 6, 6})}), nullptr, {4}, 1},
        {"hole going back and forth on a line", poly({ring("out", kSquare), ring("in", {2, 2, 4, 2, 3, 2, 6, 2})}),
         nullptr, {4}, 1},
        {"sliver below the reader's tolerance", poly({ring("out", kSquare), ring("in", {2, 2, 6, 2, 6, 2 + 1e-12})}),
         nullptr, {4}, 1},
        {"a hole kept between two dropped", poly({ring("out", kSquare), ring("in", {1, 1, 1, 1, 1, 1}),
                                                  ring("in", {2, 2, 2, 4, 4, 4, 4, 2}), ring("in", {6, 6, 7, 7, 8, 8})}),
         nullptr, {4, 4}, 2},
        {"names count the dropped hole",
         poly({ring("out", kSquare), ring("in", {5, 5, 6, 6, 7, 7}), ring("in", {8, 4, 8, 6, 12, 6, 12, 4})}),
         "ring 3 crosses ring 1 near (10, ", {}, 1},
        {"first ring without area", poly({ring("in", {1, 1, 2, 2, 3, 3}), ring("out", kSquare)}), "ring 1 has no area", {},
         0},
        {"outer ring without area", poly({ring("in", {4, 4, 4, 6, 6, 6, 6, 4}), ring("out", {0, 0, 5, 5, 10, 10})}),
         "ring 2 has no area", {}, 0},
    };
    // clang-format on
    for (const DropCase& c : drops) {
        SCOPED_TRACE(c.what);
        c_polygon P;
        testing::internal::CaptureStdout();
        bool read = readText(c.text, P);
        testing::internal::GetCapturedStdout();
        if (!read) continue;
        std::string problem;
        c_input_repair done;
        testing::internal::CaptureStderr();
        bool ok = checkInput(P, problem, &done);
        testing::internal::GetCapturedStderr();
        if (c.refusal == nullptr) {
            ASSERT_TRUE(ok) << problem;
            EXPECT_EQ(ringSizes(P), c.sizes);
            EXPECT_EQ(done.dropped_holes, c.dropped);
            int k = 0;
            for (c_ply& r : P) {
                ply_vertex* v = r.head;
                do {
                    EXPECT_EQ(v->vid, k++);
                    v = v->next;
                } while (v != r.head);
            }
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
        }
        P.destroy();
    }
}

// How the vertex-edge pairs near each other are found must not show in the
// outcome. Where it could: a vertex equally near two edges of other rings
// (the one reported first by the box intersection takes the join), and two
// vertices at one position on an edge that differ only in the sign of a
// zero (the first one found is inserted). Hole B's tip lies exactly halfway
// in a gap of 2h between holes A and C (h a power of two, so that both
// distances are exactly h, below the join distance); its thin body runs
// down the gap.
TEST(InputCheck, OutcomeDoesNotDependOnHowPairsAreFound) {
    const double h = std::ldexp(1.0, -28), d = 2 * h;
    const std::string outer = ring("out", kSquare);
    const std::string A = ring("in", {1, 5, 1, 8, 5, 8, 5, 5});
    const std::string B = ring("in", {5 + h, 6, 5 + h - d, 2, 5 + h + d, 2});
    const std::string C = ring("in", {5 + d, 5, 5 + d, 8, 9, 8, 9, 5});
    struct Expect {
        const char* what;
        std::string text;
        std::string problem;                     // empty: accepted
        std::vector<std::vector<double>> rings;  // positions after the check (accepted)
    };
    // clang-format off
    const std::vector<Expect> cases = {
        {"tip between A and C, A first", poly({outer, A, B, C}), "",
         {kSquare, {1, 5, 1, 8, 5 + d, 8, 5 + h, 6, 5, 5}, {5 + h, 6, 5 + h + d, 2, 5 + h - d, 2},
          {5 + d, 5, 5 + d, 8, 9, 8, 9, 5}}},
        {"tip between A and C, C first", poly({outer, C, B, A}), "ring 4 crosses ring 2 near (5, 6.28571)", {}},
        {"negative zero first", poly({outer, ring("in", {-0.0, 3, 2, 2, 2, 3}), ring("in", {0.0, 3, 2, 4, 2, 3.5})}), "",
         {{0, 0, 10, 0, 10, 10, 0, 10, -0.0, 3}, {-0.0, 3, 2, 3, 2, 2}, {0.0, 3, 2, 4, 2, 3.5}}},
        {"positive zero first", poly({outer, ring("in", {0.0, 3, 2, 2, 2, 3}), ring("in", {-0.0, 3, 2, 4, 2, 3.5})}), "",
         {{0, 0, 10, 0, 10, 10, 0, 10, 0.0, 3}, {0.0, 3, 2, 3, 2, 2}, {-0.0, 3, 2, 4, 2, 3.5}}},
    };
    // clang-format on
    for (const Expect& c : cases) {
        c_polygon P;
        testing::internal::CaptureStderr();
        bool read = readText(c.text, P);
        testing::internal::GetCapturedStderr();
        if (!read) continue;
        std::string problem;
        testing::internal::CaptureStderr();
        bool ok = checkInput(P, problem);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.problem.empty()) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        if (ok) {
            ASSERT_EQ(P.size(), c.rings.size()) << c.what;
            size_t k = 0;
            for (c_ply& r : P) {
                std::vector<double> got;
                for (const Point2d& p : testsupport::ringPositions(r)) {
                    got.push_back(p[0]);
                    got.push_back(p[1]);
                }
                const std::vector<double>& want = c.rings[k++];
                ASSERT_EQ(got.size(), want.size()) << c.what << ", ring " << k;
                for (size_t i = 0; i < got.size(); ++i)  // to the bit: the sign of a zero counts
                    EXPECT_TRUE(got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i]))
                        << c.what << ", ring " << k << ", coordinate " << i << ": " << got[i] << " vs " << want[i];
            }
        }
        P.destroy();
    }
}

// The search for edges that meet answers "no contact" from a quick test of
// the pairs with meeting boxes; it must give exactly what the full sweep
// gives (the same answer and the same pair), and the quick test must decide
// clean edge sets on its own.
TEST(InputCheckContact, QuickTestAgreesWithSweep) {
    using Edges = std::vector<std::array<double, 4>>;
    auto compare = [](const Edges& edges, const std::string& what, bool* cleared) {
        int a0 = -1, b0 = -1, a1 = -1, b1 = -1;
        bool full = findEdgeContactForTest(edges, false, a0, b0);
        bool quick = findEdgeContactForTest(edges, true, a1, b1, cleared);
        EXPECT_EQ(quick, full) << what;
        if (quick && full) {
            EXPECT_EQ(a1, a0) << what;
            EXPECT_EQ(b1, b0) << what;
        }
        if (*cleared) {
            EXPECT_FALSE(full) << what;
        }
        return full;
    };

    const double u = std::ldexp(1.0, -52);
    struct Fixed {
        const char* what;
        Edges edges;
        bool meet;
        bool plain = true;  // no contact: plainly apart, the quick test decides alone
    };
    const std::vector<Fixed> fixed = {
        {"two triangles sharing a vertex",
         {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}, {2, 0, 4, 0}, {4, 0, 3, 2}, {3, 2, 2, 0}},
         false},
        {"vertex inside another edge", {{0, 0, 4, 0}, {2, 0, 3, 2}}, true},
        {"vertex inside another edge, touching boxes only", {{0, 0, 4, 4}, {2, 2, 2, 5}}, true},
        {"edges crossing", {{0, 0, 4, 4}, {0, 4, 4, 0}}, true},
        {"horizontal edges overlapping", {{0, 0, 3, 0}, {2, 0, 5, 0}}, true},
        {"equal edges", {{0, 0, 3, 1}, {3, 1, 0, 0}}, true},
        {"one edge over another from a shared end", {{0, 0, 3, 3}, {0, 0, 1, 1}}, true},
        {"straight run meeting end to end", {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 5, 5}}, false},
        {"vertical edges overlapping", {{1, 0, 1, 3}, {1, 2, 1, 5}}, true},
        {"vertical edges one inside the other", {{1, 0, 1, 5}, {1, 2, 1, 3}}, true},
        {"vertical edges end to end", {{1, 0, 1, 2}, {1, 2, 1, 5}}, false},
        {"vertical edge on a horizontal one", {{0, 1, 4, 1}, {2, 1, 2, 3}}, true},
        {"vertical edge through a sloped one", {{0, 0, 4, 4}, {2, 0, 2, 4}}, true},
        {"vertical edge ending at a sloped edge's end", {{0, 0, 4, 4}, {4, 4, 4, 6}}, false},
        {"boxes meeting at a corner only", {{0, 0, 1, 1}, {1, 2, 2, 1}}, false},
        {"parallel edges a rounding step apart", {{0, 0, 1, 1}, {0, u, 1, 1 + u}}, false, false},
        {"vertex a rounding step off an edge", {{0, 0, 2, 2}, {1, 1 + 2 * u, 0, 3}}, false, false},
        {"vertex exactly on an edge far from its ends", {{0, 0, 3, 1}, {1.5, 0.5, 1, 4}}, true},
    };
    for (const Fixed& f : fixed) {
        bool cleared = false;
        bool meet = compare(f.edges, f.what, &cleared);
        EXPECT_EQ(meet, f.meet) << f.what;
        if (!f.meet && f.plain) {
            EXPECT_TRUE(cleared) << f.what << ": the quick test should decide this alone";
        }
    }

    // Random small edge sets on a coarse grid, where ends on other edges,
    // overlaps, vertical runs and shared ends are common; a part of them
    // moved by a rounding step, and closed rings (mostly without contacts).
    std::mt19937 rng(20261216);
    struct Kind {
        const char* what;
        int grid;        // coordinates 0..grid
        bool nudge;      // move some ends by a rounding step
        bool ring;       // edges form one closed ring
        int minMeet;     // at least this many sets must meet, and as many not
        int minCleared;  // percentage of the sets without contact that the quick test decides alone
    };
    const std::vector<Kind> kinds = {
        {"loose edges, grid 3", 3, false, false, 50, 90},        {"loose edges, grid 6", 6, false, false, 50, 90},
        {"loose edges, grid 4, nudged", 4, true, false, 50, 75}, {"closed rings, grid 5", 5, false, true, 50, 90},
        {"closed rings, grid 8, nudged", 8, true, true, 50, 90},
    };
    for (const Kind& k : kinds) {
        std::uniform_int_distribution<int> coord(0, k.grid), count(2, 7), coin(0, 3);
        int met = 0, clean = 0, cleared = 0;
        for (int t = 0; t < 1500; ++t) {
            auto point = [&]() {
                double x = coord(rng), y = coord(rng);
                if (k.nudge && coin(rng) == 0) x = std::nextafter(x, coin(rng) < 2 ? -1.0 : 100.0);
                if (k.nudge && coin(rng) == 0) y = std::nextafter(y, coin(rng) < 2 ? -1.0 : 100.0);
                return std::array<double, 2>{x, y};
            };
            Edges edges;
            const int n = count(rng) + (k.ring ? 1 : 0);
            if (k.ring) {
                std::vector<std::array<double, 2>> pts;
                while ((int)pts.size() < n) {
                    std::array<double, 2> p = point();
                    if (pts.empty() || p != pts.back()) pts.push_back(p);
                }
                if (pts.front() == pts.back()) pts.pop_back();
                for (size_t i = 0; i < pts.size(); ++i) {
                    const std::array<double, 2>& p = pts[i];
                    const std::array<double, 2>& q = pts[(i + 1) % pts.size()];
                    edges.push_back({p[0], p[1], q[0], q[1]});
                }
            } else {
                while ((int)edges.size() < n) {
                    std::array<double, 2> p = point(), q = point();
                    if (p != q) edges.push_back({p[0], p[1], q[0], q[1]});
                }
            }
            std::ostringstream what;
            what << k.what << ", set " << t << ":";
            for (const std::array<double, 4>& e : edges)
                what << " (" << e[0] << "," << e[1] << ")-(" << e[2] << "," << e[3] << ")";
            bool c = false;
            if (compare(edges, what.str(), &c)) ++met;
            else ++clean;
            if (c) ++cleared;
        }
        EXPECT_GE(met, k.minMeet) << k.what;
        EXPECT_GE(clean, k.minMeet) << k.what;
        EXPECT_GE(100 * cleared, k.minCleared * clean)
            << k.what << ": " << clean - cleared << " of " << clean << " sets without contact left to the sweep";
    }
}

// The search for a ring that nearly touches itself takes, per vertex, only
// the edges near it; it must report exactly what trying every vertex-edge
// pair reports (the same ring and vertex, or none). Planted contacts on an
// axis-parallel ring 64 wide (with a straight run of 40 edges, enough to be
// searched rather than scanned) whose coordinates are exact at the scale of
// the tolerance (2^-30): a slit as wide as the tolerance, a spike tip above
// the bottom edge, two spike tips facing each other, a tip in line with a
// horizontal edge beyond its end; each at the tolerance, just inside and
// just outside. Then the same rings rotated, among other rings, and random
// star-shaped rings (long slanted edges with boxes over many vertices) and
// combs at tolerances where contacts are common.
TEST(InputCheckNearSelf, SearchAgreesWithAllPairs) {
    typedef std::vector<Point2d> Ring;
    const double tol = std::ldexp(1.0, -30), step = std::ldexp(1.0, -40), W = 64, c = 40;
    // The base ring, counter-clockwise, with a feature on its top edge
    // (listed right to left) or, for the facing tips, also on its bottom.
    auto planted = [&](int kind, double d) {
        Ring r = {Point2d(0, 0)};
        if (kind == 2) {
            r.push_back(Point2d(c - 0.25, 0));
            r.push_back(Point2d(c, 5 - d));
            r.push_back(Point2d(c + 0.25, 0));
        }
        r.push_back(Point2d(W, 0));
        r.push_back(Point2d(W, 10));
        std::vector<double> top;
        // clang-format off
        if (kind == 0) top = {c + d, 10, c + d, 1, c, 1, c, 10};                       // slit d wide
        if (kind == 1) top = {c + 0.25, 10, c, d, c - 0.25, 10};                       // tip d above the bottom
        if (kind == 2) top = {c + 0.25, 10, c, 5, c - 0.25, 10};                       // tip d above the other tip
        if (kind == 3)                                                                 // tip d beyond an edge's end
            top = {c + 0.5, 10, c + 0.5, 5, c - 2, 5, c - 2, 5.5, c, 5.5, c, 10, c - 2.5, 10, c - 2 - d, 5, c - 3.5, 10};
        // clang-format on
        for (size_t i = 0; i < top.size(); i += 2) r.push_back(Point2d(top[i], top[i + 1]));
        // The left side in 40 edges, so that the ring is searched, not
        // scanned pair by pair.
        for (int k = 0; k < 40; ++k) r.push_back(Point2d(0, 10 - 0.25 * k));
        return r;
    };
    const char* kinds[] = {"slit", "tip above an edge", "tips facing", "tip in line with an edge"};
    int found = 0, checked = 0;
    auto agree = [&](const std::vector<Ring>& rings, int outer, double t, const std::string& what) {
        int r0 = -1, r1 = -1;
        Point2d w0, w1;
        const bool all = findNearSelfContactForTest(rings, outer, t, true, r0, w0);
        const bool search = findNearSelfContactForTest(rings, outer, t, false, r1, w1);
        EXPECT_EQ(search, all) << what;
        if (search && all) {
            EXPECT_EQ(r1, r0) << what;
            EXPECT_TRUE(w1[0] == w0[0] && w1[1] == w0[1])
                << what << ": (" << w1[0] << ", " << w1[1] << ") vs (" << w0[0] << ", " << w0[1] << ")";
        }
        // The box intersection used on rings of short edges finds the same.
        int r2 = -1;
        Point2d w2;
        const bool boxed = findNearSelfContactForTest(rings, outer, t, false, r2, w2, true);
        EXPECT_EQ(boxed, all) << what << " (boxes)";
        if (boxed && all) {
            EXPECT_EQ(r2, r0) << what << " (boxes)";
            EXPECT_TRUE(w2[0] == w0[0] && w2[1] == w0[1]) << what << " (boxes)";
        }
        ++checked;
        if (all) ++found;
        return all;
    };
    auto rotated = [&](const Ring& r, double angle, double scale, double dx, double dy) {
        Ring out;
        const double co = std::cos(angle) * scale, si = std::sin(angle) * scale;
        for (const Point2d& p : r) out.push_back(Point2d(co * p[0] - si * p[1] + dx, si * p[0] + co * p[1] + dy));
        return out;
    };
    // Each planted ring also turned in steps of 15 degrees about the origin:
    // an edge then passes a vertex's box through any two of its sides.
    // Rounding moves the points by far less than the step off the
    // tolerance, so inside and outside stay so.
    for (int kind = 0; kind < 4; ++kind)
        for (int off = -1; off <= 1; ++off)
            for (int turn = 0; turn < 24; ++turn) {
                const double d = tol + off * step;
                std::ostringstream what;
                const char* place[] = {"inside", "at", "outside"};
                what << kinds[kind] << ", " << place[off + 1] << " the tolerance, turned " << 15 * turn << " degrees";
                const Ring r = turn == 0 ? planted(kind, d) : rotated(planted(kind, d), turn * M_PI / 12, 1, 0, 0);
                const bool near = agree({r}, 0, tol, what.str());
                if (off != 0 || turn == 0) {
                    EXPECT_EQ(near, off <= 0) << what.str();
                }
                int ring = -1;
                Point2d where;
                if (turn == 0 && near && findNearSelfContactForTest({r}, 0, tol, false, ring, where)) {
                    // The first vertex of the contact in ring order.
                    const Point2d firsts[] = {Point2d(c + d, 10), Point2d(c, d), Point2d(c, 5 - d), Point2d(c - 2, 5)};
                    const Point2d& want = firsts[kind];
                    EXPECT_EQ(ring, 0) << what.str();
                    EXPECT_TRUE(where[0] == want[0] && where[1] == want[1])
                        << what.str() << ": (" << where[0] << ", " << where[1] << ")";
                }
            }

    std::mt19937 rng(20270103);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A star: n vertices at increasing angles, radii in [rmin, 1], on a grid
    // of 2^-20; every seventh vertex halfway between its neighbours (exactly
    // on their line).
    auto star = [&](int n, double rmin, double cx, double cy) {
        Ring r;
        const double grid = std::ldexp(1.0, 20);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.8 * unit(rng)) / n, rad = rmin + (1 - rmin) * unit(rng);
            r.push_back(Point2d(std::round((cx + rad * std::cos(a)) * grid) / grid,
                                std::round((cy + rad * std::sin(a)) * grid) / grid));
        }
        for (int i = 2; i + 1 < n; i += 7)
            r[(size_t)i] = Point2d((r[(size_t)i - 1][0] + r[(size_t)i + 1][0]) / 2,
                                   (r[(size_t)i - 1][1] + r[(size_t)i + 1][1]) / 2);
        return r;
    };
    // The search is for simple rings (as the check has them by then).
    auto simple = [](const Ring& r) {
        std::vector<std::array<double, 4>> edges;
        for (size_t i = 0; i < r.size(); ++i) {
            const Point2d& p = r[i];
            const Point2d& q = r[(i + 1) % r.size()];
            edges.push_back({p[0], p[1], q[0], q[1]});
        }
        int a = -1, b = -1;
        return !findEdgeContactForTest(edges, false, a, b);
    };
    // A comb of n teeth with gaps g wide and teeth of random heights.
    auto comb = [&](int n, double g) {
        Ring r = {Point2d(0, 0), Point2d(n * (1 + g), 0)};
        for (int i = n - 1; i >= 0; --i) {
            const double x0 = i * (1 + g), h = 2 + 3 * unit(rng);
            r.push_back(Point2d(x0 + 1, 1));
            r.push_back(Point2d(x0 + 1, h));
            r.push_back(Point2d(x0, h));
            r.push_back(Point2d(x0, 1));
        }
        r.pop_back();
        return r;
    };
    for (int t = 0; t < 300; ++t) {
        std::ostringstream what;
        what << "random set " << t;
        std::vector<Ring> rings;
        const int count = 1 + (int)(unit(rng) * 3);
        for (int k = 0; k < count; ++k) {
            const int shape = (int)(unit(rng) * 3);
            if (shape == 0) rings.push_back(star(33 + (int)(unit(rng) * 300), 0.3 + 0.5 * unit(rng), 3.0 * k, 0));
            else if (shape == 1) rings.push_back(comb(9 + (int)(unit(rng) * 40), 0.002 * unit(rng)));
            else {
                const int kind = (int)(unit(rng) * 4), off = (int)(unit(rng) * 3) - 1;
                rings.push_back(rotated(planted(kind, tol + off * step), 2 * M_PI * unit(rng), 0.5 + unit(rng),
                                        100 * unit(rng), 100 * unit(rng)));
            }
        }
        const double tols[] = {tol, 1e-4, 1e-3, 1e-2, 3e-2};
        const double at = tols[(size_t)(unit(rng) * 5)];
        bool valid = true;
        for (const Ring& r : rings) valid = valid && simple(r);
        EXPECT_TRUE(valid) << what.str();
        if (valid) agree(rings, (int)(unit(rng) * count), at, what.str() + ", tol " + std::to_string(at));
    }
    EXPECT_GE(found, checked / 4);
    EXPECT_LE(found, checked * 3 / 4);
}
