// Shapes for the tests of stopped library calls: small shapes that pass
// every kind of check point (pockets, holes, touching rings, several
// generations), and one that takes many seconds without a limit.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/api_hooks.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace testsupport {

// A star of n vertices at evenly spaced angles, radii between 0.5 and 1
// drawn from a fixed seed (the bits of the standard Mersenne twister, the
// same on every platform).
inline quor2d::Polygon randomStar(int n, std::uint32_t seed) {
    std::mt19937 bits(seed);
    quor2d::Polygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 0.5 + 0.5 * (double)bits() / 4294967296.0;
        p.outer.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A frame with a k x k grid of square holes.
inline quor2d::Polygon holesGrid(int k) {
    quor2d::Polygon p;
    const double side = 3.0 * k + 1;
    p.outer = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const double x = 1 + 3.0 * i, y = 1 + 3.0 * j;
            p.holes.push_back({{x, y}, {x, y + 2}, {x + 2, y + 2}, {x + 2, y}});
        }
    return p;
}

inline quor2d::Polygon fromXY(const std::vector<double>& xy) {
    quor2d::Polygon p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) p.outer.push_back({xy[i], xy[i + 1]});
    return p;
}

// The small shapes, with names: a star, a comb (nested pockets), a zigzag,
// a grid of holes, and inputs whose rings touch (decomposed part by part).
inline std::vector<std::pair<std::string, quor2d::Polygon>> stopShapes() {
    std::vector<std::pair<std::string, quor2d::Polygon>> shapes;
    shapes.push_back({"star-120", randomStar(120, 7)});
    shapes.push_back({"comb-12", fromXY(combRing(12, 3))});
    shapes.push_back({"zigzag-41", fromXY(zigzagBox(41))});
    shapes.push_back({"holes-grid-3", holesGrid(3)});
    for (const char* name : {"holes-touch.poly", "holes-touch-chain.poly", "hole-touch-vertex.poly"}) {
        quor2d::Polygon p;
        double scale = 0;
        if (readCorpusShape(std::string(QUOR2D_SOURCE_DIR) + "/tests/data/hostile/" + name, p, scale))
            shapes.push_back({name, p});
    }
    return shapes;
}

// A shape that takes many seconds without a limit (most of it choosing
// among the cut sets of thousands of notches).
inline quor2d::Polygon longShape() { return randomStar(32000, 20270103); }

// A square whose bottom edge is cut into n edges, a zero-width spike on
// its right edge (the input check removes its tip and the repeat that
// leaves), and a triangular hole touching the middle of its top edge (the
// edge gets a vertex there): the input check's loops run over every
// vertex. With holeOutside, a second hole outside the square, which the
// last step of the check refuses (after all the others have run).
inline quor2d::Polygon longEdgeSquare(int n, bool holeOutside) {
    quor2d::Polygon p;
    for (int i = 0; i < n; ++i) p.outer.push_back({100.0 * i / n, 0});
    p.outer.insert(p.outer.end(), {{100, 0}, {100, 50}, {110, 50}, {100, 50}, {100, 100}, {0, 100}});
    p.holes.push_back({{50, 100}, {55, 90}, {45, 90}});
    if (holeOutside) p.holes.push_back({{200, 200}, {200, 210}, {210, 210}, {210, 200}});
    return p;
}

// The number of check points a call with options o passes on p (counted
// through the test hooks, without stopping it).
inline unsigned long checkCount(const quor2d::Polygon& p, const quor2d::Options& o = quor2d::Options()) {
    unsigned long checks = 0;
    quor2d::detail::TestHooks count;
    count.count = true;
    count.checks = &checks;
    quor2d::detail::decompose(p, o, count);
    return checks;
}

}  // namespace testsupport
