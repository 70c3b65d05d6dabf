// The nested pocket analysis takes down a level while it descends into a
// big pocket and builds it again afterwards: the decomposition must be the
// one that keeps every level built, cut for cut and piece for piece.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/polygon.h"
#include "src/quor_use.h"
#include "src/run.h"
#include "tests/test_support.h"

using namespace quor2d::cli;

namespace {

using testsupport::combRing;
using testsupport::zigzagBox;

struct Outcome {
    std::string text;         // status, cuts and pieces
    std::size_t rebuilt = 0;  // levels built again
};

// Everything a decomposition gives, as text, with the levels kept as
// `suspend` and `share` say.
Outcome decompose(const std::string& polyText, bool iterate, bool suspend, double share, bool cache = true) {
    Outcome o;
    o.text = testsupport::decompositionText(
        polyText, iterate,
        [&](RunContext& run) {
            run.state.bridge_levels.suspend = suspend;
            run.state.bridge_levels.share = share;
            // At every descent the first level is taken down too, whatever its size.
            if (share == 0) run.state.bridge_levels.first_min = 0;
            run.state.pocket_cache.enabled = cache;
        },
        [&](const RunContext& run) { o.rebuilt = run.state.bridge_levels.rebuilt; });
    return o;
}

// Where two decompositions' texts part (they are long): "" when equal.
std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ga = (bool)std::getline(sa, la), gb = (bool)std::getline(sb, lb);
        if (!ga && !gb) return "texts differ";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + ": \"" + (ga ? la : "(end)") + "\" vs \"" + (gb ? lb : "(end)") +
                   "\"";
    }
}

// Same cuts in the same order and same pieces whether levels are taken
// down for big pockets only, at every descent, or never; with and without
// the pocket cache (a rebuilt level stores into it as the first build
// would). `rebuildsExpected`: the shape nests deep enough that levels are
// taken down with the default setting.
TEST(BridgeLevels, DecompositionIsTheSameWhetherLevelsAreTakenDownOrNot) {
    using testsupport::polyText;
    using testsupport::ringBlock;
    struct Case {
        const char* name;
        std::string text;
        bool rebuildsExpected;
    } cases[] = {
        {"tall comb of 60 teeth", polyText({ringBlock("out", combRing(60, 18))}), true},
        {"deep comb of 40 teeth", polyText({ringBlock("out", combRing(40, 30))}), true},
        {"comb of 24 teeth, depth 7.2", polyText({ringBlock("out", combRing(24, 7.2))}), true},
        {"comb of 40 teeth, depth 5", polyText({ringBlock("out", combRing(40, 5))}), false},
        {"zigzag box", polyText({ringBlock("out", zigzagBox(301))}), false},
        {"tall comb with a hole",
         polyText({ringBlock("out", combRing(30, 9)), ringBlock("in", {10, 1, 12, 1, 12, 3, 10, 3})}), true},
    };
    for (const Case& c : cases) {
        for (bool iterate : {true, false}) {
            const std::string mode = iterate ? "" : " -ite";
            const Outcome kept = decompose(c.text, iterate, false, 0.5);
            EXPECT_NE(std::string::npos, kept.text.find("piece")) << c.name << mode;
            EXPECT_EQ(0u, kept.rebuilt) << c.name << mode;
            const Outcome big = decompose(c.text, iterate, true, 0.5);
            EXPECT_EQ("", firstDifference(kept.text, big.text)) << c.name << mode;
            if (c.rebuildsExpected) {
                EXPECT_GT(big.rebuilt, 0u) << c.name << mode;
            }
            const Outcome every = decompose(c.text, iterate, true, 0);
            EXPECT_EQ("", firstDifference(kept.text, every.text)) << c.name << mode << ", at every descent";
            EXPECT_GE(every.rebuilt, big.rebuilt) << c.name << mode;
            EXPECT_EQ("", firstDifference(kept.text, decompose(c.text, iterate, true, 0, false).text))
                << c.name << mode << ", at every descent, without the pocket cache";
        }
    }
}

// Glyphs and corpus shapes, whose pocket regions nest a few levels: taken
// down at every descent, they come out as with every level kept.
TEST(BridgeLevels, CorpusShapesAreTheSameWhenLevelsAreTakenDownAtEveryDescent) {
    const std::vector<std::string> shapes = {"glyph-DejaVuSans-101.poly",     "glyph-DejaVuSans-38.poly",
                                             "glyph-DejaVuSans-107.poly",     "synthetic-random-star-3.poly",
                                             "synthetic-random-star-10.poly", "world50m-051-0.poly"};
    std::size_t rebuilt = 0;
    for (const std::string& g : shapes) {
        const std::string text = testsupport::readFile(std::string(QUOR2D_CORPUS_DIR) + "/" + g);
        ASSERT_FALSE(text.empty()) << g;
        for (bool iterate : {true, false}) {
            const Outcome every = decompose(text, iterate, true, 0);
            EXPECT_EQ("", firstDifference(decompose(text, iterate, false, 0.5).text, every.text))
                << g << (iterate ? "" : " -ite");
            rebuilt += every.rebuilt;
        }
    }
    EXPECT_GT(rebuilt, 0u);
}

}  // namespace
