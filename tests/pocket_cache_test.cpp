#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/pocket_cache.h"
#include "src/polygon.h"
#include "src/quor_use.h"
#include "src/run.h"
#include "tests/test_support.h"

using namespace quor2d::cli;

namespace {

c_pocket_cache::key keyOf(double tau, const std::vector<double>& xy) {
    c_pocket_cache::key k;
    k.tau = tau;
    k.xy = xy;
    k.seal();
    return k;
}

// A region is known again only with the very same coordinates and tolerance.
TEST(PocketCache, FindsOnlyTheSameRegionBitForBit) {
    c_pocket_cache cache;
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    cache.store(keyOf(0.05, square), c_pocket_cache::cuts{{0, 2}, {1, -1}});
    ASSERT_NE(nullptr, cache.find(keyOf(0.05, square)));
    EXPECT_EQ((c_pocket_cache::cuts{{0, 2}, {1, -1}}), *cache.find(keyOf(0.05, square)));

    struct Case {
        const char* what;
        double tau;
        std::vector<double> xy;
    } misses[] = {
        {"other tolerance", 0.05000000000000001, square},
        {"one coordinate one step off", 0.05, {0, 0, std::nextafter(1.0, 2.0), 0, 1, 1, 0, 1}},
        {"negative zero", 0.05, {-0.0, 0, 1, 0, 1, 1, 0, 1}},
        {"same points from another start", 0.05, {1, 0, 1, 1, 0, 1, 0, 0}},
        {"one point fewer", 0.05, {0, 0, 1, 0, 1, 1}},
    };
    for (const Case& c : misses) EXPECT_EQ(nullptr, cache.find(keyOf(c.tau, c.xy))) << c.what;
    EXPECT_EQ(2u, cache.hits());

    // Storing the same region again keeps the first entry.
    cache.store(keyOf(0.05, square), c_pocket_cache::cuts());
    EXPECT_EQ(1u, cache.size());
    EXPECT_EQ(2u, cache.find(keyOf(0.05, square))->size());
}

// Keys whose hashes agree are still told apart by their coordinates.
TEST(PocketCache, EqualHashesAreComparedByCoordinates) {
    c_pocket_cache cache;
    c_pocket_cache::key a = keyOf(0.05, {0, 0, 2, 0, 1, 1});
    c_pocket_cache::key b = keyOf(0.05, {0, 0, 3, 0, 1, 1});
    b.hash = a.hash;
    c_pocket_cache::key a2 = a, b2 = b;
    cache.store(std::move(a), c_pocket_cache::cuts{{0, 1}});
    EXPECT_EQ(nullptr, cache.find(b2));
    cache.store(std::move(b), c_pocket_cache::cuts{{1, 2}});
    EXPECT_EQ(2u, cache.size());
    EXPECT_EQ((c_pocket_cache::cuts{{0, 1}}), *cache.find(a2));
    EXPECT_EQ((c_pocket_cache::cuts{{1, 2}}), *cache.find(b2));
}

// Regions are kept as runs into one array of points. Nested regions (each
// a stretch of the one around it, walked the other way), a region with a
// stretch cut out, repeated points and points met for the first time must
// all come back exactly, and near misses must not; nested stretches of one
// chain must not cost a copy each.
TEST(PocketCache, RegionsSharingPointsComeBackExactly) {
    std::vector<double> chain;
    for (int i = 0; i < 1000; ++i) chain.insert(chain.end(), {(double)i, (double)((i * 7) % 13)});
    auto stretch = [&chain](int from, int to) {  // points from..to, either way
        std::vector<double> xy;
        for (int i = from;; i += from <= to ? 1 : -1) {
            xy.insert(xy.end(), {chain[2 * i], chain[2 * i + 1]});
            if (i == to) break;
        }
        return xy;
    };
    std::vector<std::vector<double>> regions;
    // Innermost first, as levels close: every level walks the one around it
    // the other way.
    for (int d = 99; d >= 0; --d)
        regions.push_back(d % 2 == 0 ? stretch(d * 4, 999 - d * 4) : stretch(999 - d * 4, d * 4));
    std::vector<double> cutOut = stretch(0, 300);
    std::vector<double> rest = stretch(700, 999);
    cutOut.insert(cutOut.end(), rest.begin(), rest.end());
    regions.push_back(cutOut);
    regions.push_back({5, 5, 0.5, 0.25, 5, 5, 1e300, -0.0, 0.5, 0.25, 2, 3});  // repeats, new points
    regions.push_back({2, 3, 0.5, 0.25});                                      // a stretch of the one before
    regions.push_back({7, 7});                                                 // one new point alone

    c_pocket_cache cache;
    // Opened from the outside in, stored from the inside out.
    for (int r = 99; r >= 0; --r) cache.opened(keyOf(0.05, regions[r]));
    for (size_t r = 0; r < regions.size(); ++r)
        cache.store(keyOf(0.05, regions[r]), c_pocket_cache::cuts{{(int)r, -1}});
    ASSERT_EQ(regions.size(), cache.size());
    for (size_t r = 0; r < regions.size(); ++r) {
        const c_pocket_cache::cuts* found = cache.find(keyOf(0.05, regions[r]));
        ASSERT_NE(nullptr, found) << r;
        EXPECT_EQ((c_pocket_cache::cuts{{(int)r, -1}}), *found) << r;
        // The same points but one coordinate one step off, anywhere.
        for (size_t at : {(size_t)0, regions[r].size() / 2, regions[r].size() - 1}) {
            std::vector<double> off = regions[r];
            off[at] = std::nextafter(off[at], 1e308);
            EXPECT_EQ(nullptr, cache.find(keyOf(0.05, off))) << r << " " << at;
        }
    }
    std::vector<double> signFlip = regions[regions.size() - 3];
    signFlip[7] = 0.0;  // -0.0 stored
    EXPECT_EQ(nullptr, cache.find(keyOf(0.05, signFlip)));
    // 1000 chain points and 5 new ones; one run per nested region, two for
    // the one with a stretch cut out, not a copy per region.
    EXPECT_EQ(1005u, cache.stored_points());
    EXPECT_LE(cache.stored_runs(), 110u);
}

// Regions that are stretches of one ring are found exactly as they were
// stored: by the same points in the same order, forward or backward around
// the ring and across its end, and by nothing else.
TEST(PocketCache, StretchesOfARingAreFoundBitForBit) {
    // Points 0..5 of a ring, (k, k * k).
    std::vector<double> ring;
    for (int k = 0; k < 6; ++k) ring.insert(ring.end(), {(double)k, (double)(k * k)});
    auto run = [&ring](long base, int dir, int count) {
        std::vector<double> xy;
        for (int i = 0; i < count; ++i) {
            long k = ((base + dir * i) % 6 + 6) % 6;
            xy.insert(xy.end(), {ring[2 * k], ring[2 * k + 1]});
        }
        return xy;
    };
    struct Case {
        const char* what;
        long base;
        int dir;
        int count;
    } stored[] = {
        {"forward from 1", 1, 1, 4},
        {"backward from 4", 4, -1, 3},
        {"forward across the end", 4, 1, 4},
        {"backward across the start", 1, -1, 5},
    };
    for (const Case& c : stored) {
        c_pocket_cache cache;
        cache.opened(keyOf(0.05, ring));  // the ring around them opened first
        cache.store(keyOf(0.05, run(c.base, c.dir, c.count)), c_pocket_cache::cuts{{0, c.count - 1}});
        EXPECT_EQ(1u, cache.size()) << c.what;
        EXPECT_EQ(6u, cache.stored_points()) << c.what;
        const c_pocket_cache::cuts* found = cache.find(keyOf(0.05, run(c.base, c.dir, c.count)));
        ASSERT_NE(nullptr, found) << c.what;
        EXPECT_EQ((c_pocket_cache::cuts{{0, c.count - 1}}), *found) << c.what;
        std::vector<double> moved = run(c.base, c.dir, c.count);
        moved.back() = std::nextafter(moved.back(), 1e9);
        const std::vector<double> misses[] = {run(c.base + 1, c.dir, c.count), run(c.base, -c.dir, c.count),
                                              run(c.base, c.dir, c.count - 1), moved};
        for (const std::vector<double>& xy : misses) EXPECT_EQ(nullptr, cache.find(keyOf(0.05, xy))) << c.what;
        EXPECT_EQ(nullptr, cache.find(keyOf(0.06, run(c.base, c.dir, c.count)))) << c.what;
    }
}

using testsupport::combRing;
using testsupport::zigzagBox;

// Everything a decomposition gives, as text, with the cache as set here.
std::string decomposeToText(const std::string& polyText, bool iterate, bool cache, size_t* hits, int minChain = 32) {
    return testsupport::decompositionText(
        polyText, iterate,
        [&](RunContext& run) {
            run.state.pocket_cache.enabled = cache;
            run.state.pocket_cache.min_chain = minChain;
            run.state.pocket_cache.nested_only = minChain > 0;
        },
        [&](const RunContext& run) {
            if (hits != nullptr) *hits = run.state.pocket_cache.hits();
        });
}

// The decomposition with regions answered from the cache is the one that
// decomposes every region afresh: same cuts in the same order, same pieces.
TEST(PocketCache, DecompositionIsTheSameWithAndWithoutTheCache) {
    using testsupport::polyText;
    using testsupport::ringBlock;
    struct Case {
        const char* name;
        std::string text;
        bool hitsExpected;  // in the iterative mode
    } cases[] = {
        {"comb of 24 teeth, depth 7.2", polyText({ringBlock("out", combRing(24, 7.2))}), true},
        {"comb of 40 teeth, depth 30", polyText({ringBlock("out", combRing(40, 30))}), true},
        {"zigzag box", polyText({ringBlock("out", zigzagBox(301))}), false},
        {"comb with a hole",
         polyText({ringBlock("out", combRing(16, 6)), ringBlock("in", {10, 1, 12, 1, 12, 3, 10, 3})}), false},
    };
    for (const Case& c : cases) {
        for (bool iterate : {true, false}) {
            size_t hits = 0;
            std::string cached = decomposeToText(c.text, iterate, true, &hits);
            std::string fresh = decomposeToText(c.text, iterate, false, nullptr);
            EXPECT_EQ(fresh, cached) << c.name << (iterate ? "" : " -ite");
            EXPECT_NE(std::string::npos, cached.find("piece")) << c.name;
            if (iterate && c.hitsExpected) {
                EXPECT_GT(hits, 0u) << c.name;
            }
        }
    }
    // Glyphs, and shapes where regions met again have cuts (kids to make),
    // with every region in the cache, however small and whether nested or
    // not.
    std::vector<std::string> shapes = {"glyph-DejaVuSans-101.poly",     "glyph-DejaVuSans-38.poly",
                                       "glyph-DejaVuSans-107.poly",     "synthetic-random-star-3.poly",
                                       "synthetic-random-star-10.poly", "world50m-051-0.poly"};
    for (const std::string& g : shapes) {
        std::string text = testsupport::readFile(std::string(QUOR2D_CORPUS_DIR) + "/" + g);
        ASSERT_FALSE(text.empty()) << g;
        for (bool iterate : {true, false}) {
            std::string fresh = decomposeToText(text, iterate, false, nullptr);
            EXPECT_EQ(fresh, decomposeToText(text, iterate, true, nullptr)) << g << (iterate ? "" : " -ite");
            EXPECT_EQ(fresh, decomposeToText(text, iterate, true, nullptr, 0))
                << g << (iterate ? "" : " -ite") << ", all";
        }
    }
}

}  // namespace
