// Limits a caller sets on a library call (time budget, cancel flag,
// interrupt callback) and broken invariants inside a call: the call throws
// Cancelled or InternalError, releases what it holds (the sanitizer build
// reports any leak at exit) and later calls give their usual results. The
// check points themselves change no result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/api_hooks.h"
#include "src/main.h"
#include "tests/limit_shapes.h"
#include "tests/test_support.h"

using namespace quor2d::cli;

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using testsupport::checkCount;

// Counting the check points, a budget that does not run out, a flag never
// set and a callback called at every check point that never stops the
// call: the results stay those of a plain call, in both modes.
TEST(LibraryLimits, CheckPointsChangeNoResult) {
    for (const auto& shape : testsupport::stopShapes()) {
        for (bool iterate : {true, false}) {
            SCOPED_TRACE(shape.first + (iterate ? "" : " -ite"));
            quor2d::Options plain;
            plain.iterate = iterate;
            const quor2d::Result alone = quor2d::decompose(shape.second, plain);
            EXPECT_GT(checkCount(shape.second, plain), 0u);

            std::atomic<bool> never(false);
            unsigned long calls = 0;
            quor2d::Options limited = plain;
            limited.time_budget = 1e6;
            limited.cancel = &never;
            limited.interrupt = [&calls]() {
                ++calls;
                return false;
            };
            limited.interrupt_interval = 0;
            EXPECT_EQ(testsupport::resultDifference(quor2d::decompose(shape.second, limited), alone), "");
            EXPECT_GT(calls, 0u);
            // No limit at all: an infinite budget, a callback never due.
            calls = 0;
            limited.time_budget = std::numeric_limits<double>::infinity();
            limited.interrupt_interval = std::numeric_limits<double>::infinity();
            EXPECT_EQ(testsupport::resultDifference(quor2d::decompose(shape.second, limited), alone), "");
            EXPECT_EQ(calls, 0u);
        }
    }
}

// A call stopped at check points spread over the whole run (first pass,
// pocket levels, holes, cut sets, cut selection, later generations, the
// parts of touching rings), as cancelled and as a broken invariant: the
// exception says which, and the next call gives the usual result.
TEST(LibraryLimits, StopsAnywhereLeaveNothingBehind) {
    for (const auto& shape : testsupport::stopShapes()) {
        for (bool iterate : {true, false}) {
            SCOPED_TRACE(shape.first + (iterate ? "" : " -ite"));
            quor2d::Options options;
            options.iterate = iterate;
            const quor2d::Result alone = quor2d::decompose(shape.second, options);
            const unsigned long checks = checkCount(shape.second, options);
            ASSERT_GT(checks, 0u);
            const unsigned long step = checks / 24 + 1;
            for (unsigned long at = 1; at <= checks; at += (at + step > checks && at != checks) ? checks - at : step) {
                quor2d::detail::TestHooks cancel;
                cancel.cancel_at_check = at;
                try {
                    quor2d::detail::decompose(shape.second, options, cancel);
                    ADD_FAILURE() << "not cancelled at check " << at;
                } catch (const quor2d::Cancelled& e) {
                    EXPECT_STREQ(e.what(), "cancelled");
                }
                quor2d::detail::TestHooks fail;
                fail.fail_at_check = at;
                try {
                    quor2d::detail::decompose(shape.second, options, fail);
                    ADD_FAILURE() << "no assertion at check " << at;
                } catch (const quor2d::InternalError& e) {
                    EXPECT_EQ(
                        std::string(e.what()).rfind("Assertion failed: \"!forcedByTest\" in src/run_limit, line ", 0),
                        0u)
                        << e.what();
                }
                if (at == checks) break;
            }
            EXPECT_EQ(testsupport::resultDifference(quor2d::decompose(shape.second, options), alone), "");
        }
    }
}

// A budget far shorter than the call: Cancelled soon after it runs out
// (the bound is generous for loaded machines and sanitizer builds; a call
// without the budget takes many seconds).
TEST(LibraryLimits, TimeBudgetStopsALongCallSoonAfterItRunsOut) {
    const quor2d::Polygon big = testsupport::longShape();
    quor2d::Options options;
    options.time_budget = 0.5;
    const Clock::time_point start = Clock::now();
    std::string text;
    try {
        quor2d::decompose(big, options);
    } catch (const quor2d::Cancelled& e) {
        text = e.what();
    }
    const double took = secondsSince(start);
    EXPECT_EQ(text, "the time budget of 0.5 s ran out");
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 5.0);
    // A later call without the budget is not limited by it.
    EXPECT_EQ(testsupport::resultDifference(quor2d::decompose(testsupport::holesGrid(2)),
                                            quor2d::decompose(testsupport::holesGrid(2))),
              "");
}

// The input check has check points of its own: on a 200,000-vertex star,
// whose check alone takes several times the budget, a short budget stops the
// call soon after it runs out (the bound is generous for loaded machines
// and sanitizer builds).
TEST(LibraryLimits, TimeBudgetStopsTheInputCheckSoonAfterItRunsOut) {
    const quor2d::Polygon star = testsupport::randomStar(200000, 20270104);
    quor2d::Options options;
    options.time_budget = 0.1;
    const Clock::time_point start = Clock::now();
    std::string text;
    try {
        quor2d::decompose(star, options);
    } catch (const quor2d::Cancelled& e) {
        text = e.what();
    }
    const double took = secondsSince(start);
    EXPECT_EQ(text, "the time budget of 0.1 s ran out");
    EXPECT_GE(took, 0.1);
    EXPECT_LT(took, 1.5);
}

// Every check point of an input that the input check refuses at its last
// step lies in the input check, across its steps (repairs, joins, the
// vertex put on an edge, the sweeps, the touch points, the nesting): a
// call stopped at any of them is cancelled, or fails its assertion, with
// the input released (some of its rings repaired already); unstopped, the
// refusal is as before. On the valid input the check points change no
// result.
TEST(LibraryLimits, InputCheckStopsAnywhereLeaveNothingBehind) {
    const quor2d::Polygon refused = testsupport::longEdgeSquare(20000, true);
    const std::string why = "invalid polygon (input): ring 3 (a hole) lies outside the outer ring (ring 1)";
    unsigned long checks = 0;
    quor2d::detail::TestHooks count;
    count.count = true;
    count.checks = &checks;
    try {
        quor2d::detail::decompose(refused, quor2d::Options(), count);
        ADD_FAILURE() << "not refused";
    } catch (const quor2d::InvalidInput& e) {
        EXPECT_EQ(e.what(), why);
    }
    ASSERT_GE(checks, 20u);
    const unsigned long step = checks / 12 + 1;
    for (unsigned long at = 1; at <= checks; at += (at + step > checks && at != checks) ? checks - at : step) {
        quor2d::detail::TestHooks cancel;
        cancel.cancel_at_check = at;
        try {
            quor2d::detail::decompose(refused, quor2d::Options(), cancel);
            ADD_FAILURE() << "not cancelled at check " << at;
        } catch (const quor2d::Cancelled& e) {
            EXPECT_STREQ(e.what(), "cancelled");
        }
        quor2d::detail::TestHooks fail;
        fail.fail_at_check = at;
        try {
            quor2d::detail::decompose(refused, quor2d::Options(), fail);
            ADD_FAILURE() << "no assertion at check " << at;
        } catch (const quor2d::InternalError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Assertion failed: \"!forcedByTest\" in src/run_limit, line ", 0), 0u)
                << e.what();
        }
        if (at == checks) break;
    }
    try {
        quor2d::decompose(refused, quor2d::Options());
        ADD_FAILURE() << "not refused";
    } catch (const quor2d::InvalidInput& e) {
        EXPECT_EQ(e.what(), why);
    }

    const quor2d::Polygon valid = testsupport::longEdgeSquare(20000, false);
    std::atomic<bool> never(false);
    quor2d::Options limited;
    limited.time_budget = 1e6;
    limited.cancel = &never;
    EXPECT_EQ(testsupport::resultDifference(quor2d::decompose(valid, limited), quor2d::decompose(valid)), "");
}

// The interrupt callback: returning true stops the call as "interrupted";
// an exception it throws leaves the call as it is.
TEST(LibraryLimits, InterruptCallbackStopsTheCallOrPassesItsException) {
    const quor2d::Polygon big = testsupport::longShape();
    quor2d::Options options;
    options.interrupt_interval = 0.01;
    int calls = 0;
    options.interrupt = [&calls]() { return ++calls == 3; };
    const Clock::time_point start = Clock::now();
    try {
        quor2d::decompose(big, options);
        ADD_FAILURE() << "not interrupted";
    } catch (const quor2d::Cancelled& e) {
        EXPECT_STREQ(e.what(), "interrupted");
    }
    EXPECT_EQ(calls, 3);
    EXPECT_LT(secondsSince(start), 5.0);

    calls = 0;
    options.interrupt = [&calls]() -> bool {
        if (++calls == 2) throw std::domain_error("the caller's own reason");
        return false;
    };
    try {
        quor2d::decompose(big, options);
        ADD_FAILURE() << "the callback's exception was lost";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "the caller's own reason");
    }
}

TEST(LibraryLimits, LimitsOutOfRangeAreRefused) {
    const quor2d::Polygon p = testsupport::holesGrid(1);
    struct Bad {
        double budget, interval;
        const char* text;
    } cases[] = {
        {-1, 0.05, "time_budget must be a number >= 0 (got \"-1\")"},
        {std::nan(""), 0.05, "time_budget must be a number >= 0 (got \"nan\")"},
        {0, -0.5, "interrupt_interval must be a number >= 0 (got \"-0.5\")"},
    };
    for (const Bad& c : cases) {
        quor2d::Options o;
        o.time_budget = c.budget;
        o.interrupt_interval = c.interval;
        try {
            quor2d::decompose(p, o);
            ADD_FAILURE() << c.text;
        } catch (const quor2d::InvalidInput& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// The command line stops at a broken invariant with its message and abort,
// as before (here forced at the first check point of the run).
TEST(CommandLineAssertionDeathTest, StopsWithTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = testing::TempDir() + "limits_test_" + std::to_string((long)getpid()) + ".poly";
    {
        std::ofstream f(path.c_str());
        f << testsupport::polyText({testsupport::ringBlock("out", testsupport::combRing(4, 3))});
    }
    std::string arg0 = "quor2d", arg1 = path;
    char* argv[] = {&arg0[0], &arg1[0], nullptr};
    auto run = [&]() {
        RunContext context;
        context.write_files = false;
        context.state.limit.stopAt(1, 0);
        quor2d_main(context, 2, argv);
    };
    EXPECT_DEATH(run(), "^! Assertion failed: \"!forcedByTest\" in src/run_limit, line [0-9]+\n$");
    std::remove(path.c_str());
}

}  // namespace
