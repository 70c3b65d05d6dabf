// Splitting at touch points: rings that cross (which the input check refuses,
// but a piece given back by the decomposer may have) end the split cleanly,
// with a problem and no parts, instead of reaching vertex tables with the
// triangulation's crossing points. Run under the sanitizers, a read or write
// outside a table fails the test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "src/poly_format.h"
#include "src/polygon.h"
#include "tests/test_support.h"
#include "src/touch_split.h"

using namespace quor2d::detail;

namespace {

c_polygon* readText(const std::string& text) {
    std::istringstream in(text);
    std::string err;
    c_polygon* P = new c_polygon();
    EXPECT_TRUE(readPolyStream(in, *P, err)) << err << "\n" << text;
    return P;
}

std::string ring(const std::string& type, const std::vector<double>& xy) { return testsupport::ringBlock(type, xy); }
std::string poly(const std::vector<std::string>& rings) { return testsupport::polyText(rings); }

const std::vector<double> kSquare = {0, 0, 10, 0, 10, 10, 0, 10};

struct CrossCase {
    const char* what;
    std::string text;
};

TEST(TouchSplit, CrossingRingsAreRefusedCleanly) {
    const std::vector<CrossCase> cases = {
        // Touching at (5, 0) and crossing the outer ring on the right: the
        // touch makes a pinch to cut, the crossing adds points of no ring.
        {"hole touching an edge and crossing the outer ring",
         poly({ring("out", {0, 0, 5, 0, 10, 0, 10, 10, 0, 10}), ring("in", {5, 0, 4, 3, 12, 3})})},
        // Two holes touching at (5, 5) whose other edges cross each other.
        {"touching holes that also cross",
         poly({ring("out", kSquare), ring("in", {5, 5, 2, 2, 2, 8}), ring("in", {5, 5, 8, 8, 1, 6})})},
        // No touch at all, only a crossing.
        {"hole crossing the outer ring", poly({ring("out", kSquare), ring("in", {8, 4, 8, 6, 12, 6, 12, 4})})},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.what);
        c_polygon* P = readText(c.text);
        c_touch_split split;
        std::string problem;
        EXPECT_FALSE(splitAtTouches(*P, split, problem));
        EXPECT_NE(problem.find("the rings cross"), std::string::npos) << problem;
        EXPECT_TRUE(split.parts.empty());
        EXPECT_TRUE(split.chords.empty());
        EXPECT_TRUE(split.input_id.empty());
        P->destroy();
        delete P;
    }
}

}  // namespace
