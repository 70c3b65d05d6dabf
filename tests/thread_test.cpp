// Library calls from several threads at once: every run owns its state, so
// each result equals, bit for bit, the result of the same call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/api_hooks.h"
#include "src/decompose_run.h"
#include "tests/limit_shapes.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

// Shapes that decompose quickly, with and without holes, touching rings
// included; both modes.
const char* const kShapes[] = {
    "synthetic-l-shape.poly",
    "synthetic-u-shape.poly",
    "synthetic-square-with-hole.poly",
    "synthetic-comb-8.poly",
    "synthetic-spiral-6.poly",
    "synthetic-holes-grid-4.poly",
    "synthetic-star-12.poly",
    "synthetic-random-star-4.poly",
    "glyph-DejaVuSans-65.poly",
    "glyph-DejaVuSans-52.poly",
    "glyph-DejaVuSans-35.poly",
    "glyph-DejaVuSans-121.poly",
    "glyph-DejaVuSans-68.poly",
    "glyph-LiberationSans-Regular-65.poly",
    "glyph-LiberationSans-Regular-78.poly",
    "glyph-LiberationSans-Regular-80.poly",
    "glyph-LiberationSans-Regular-82.poly",
    "world50m-643-64.poly",
    "world50m-124-132.poly",
    "world50m-840-103.poly",
    "world50m-010-13.poly",
    "world50m-233-1.poly",
    "world50m-388-0.poly",
    "world50m-380-5.poly",
};

// One library call to repeat: the name only labels failures. Threads share the jobs and just read
// them, so a job must not change once the threads have started.
struct Job {
    std::string name;
    quor2d::Polygon polygon;
    quor2d::Options options;
};

// Exact equality: every coordinate, concavity, cut end and warning.
std::string difference(const quor2d::Result& a, const quor2d::Result& b) { return testsupport::resultDifference(a, b); }

TEST(LibraryThreads, ConcurrentCallsGiveTheSequentialResults) {
    std::vector<Job> jobs;
    for (const char* shape : kShapes) {
        Job job;
        double scale = 0;
        ASSERT_TRUE(testsupport::readCorpusShape(std::string(QUOR2D_CORPUS_DIR) + "/" + shape, job.polygon, scale))
            << shape;
        // Each shape is pushed twice, once per mode, as copies of the same job with only the name
        // and the flag changed. The 24 shapes give 48 jobs.
        for (bool iterate : {true, false}) {
            job.name = std::string(shape) + (iterate ? "" : " -ite");
            job.options.iterate = iterate;
            jobs.push_back(job);
        }
    }
    std::vector<quor2d::Result> alone;
    // The reference results are computed before any thread exists, so no other call can affect
    // them.
    for (const Job& job : jobs) alone.push_back(quor2d::decompose(job.polygon, job.options));

    // Four threads, each through every job, starting at different places
    // so that different shapes run side by side.
    const int kThreads = 4;
    // Sized up front with one list per thread: each thread appends only to its own, so no lock is
    // needed and the outer vector does not move while they run.
    std::vector<std::vector<std::string>> problems(kThreads);
    std::atomic<int> ready(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs. The rest is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t]() {
            // Each thread reports in and then waits for the other three. Otherwise the first could
            // be well through its jobs before the last had started, leaving little overlap.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (size_t k = 0; k < jobs.size(); ++k) {
                // With 48 jobs the threads start at 0, 12, 24 and 36 and wrap around at the end.
                // Multiplying before dividing keeps the starts evenly spread even when the count
                // is not a multiple of four.
                size_t i = (k + t * jobs.size() / kThreads) % jobs.size();
                // An exception leaving a thread's function would end the whole program, so it is
                // recorded as a problem of this job instead.
                try {
                    quor2d::Result r = quor2d::decompose(jobs[i].polygon, jobs[i].options);
                    std::string d = difference(r, alone[i]);
                    if (!d.empty()) problems[t].push_back(jobs[i].name + ": " + d);
                } catch (const std::exception& e) {
                    problems[t].push_back(jobs[i].name + ": " + e.what());
                }
            }
        });
    }
    // Joining comes before the lists are read: it ends all writing to them and makes the entries
    // visible to this thread.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (const std::string& p : problems[t]) ADD_FAILURE() << "thread " << t << ": " << p;
}

// Refusals in some threads do not disturb the runs of the others.
TEST(LibraryThreads, RefusalsAndRunsSideBySide) {
    quor2d::Polygon good;
    // A 4 by 4 square with a notch cut from the top down to (2, 1); the square hole lies to the
    // left of the notch without touching it.
    good.outer = {{0, 0}, {4, 0}, {4, 4}, {2.5, 4}, {2, 1}, {1.5, 4}, {0, 4}};
    good.holes = {{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}}};
    quor2d::Polygon bad;
    bad.outer = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // The hole spans x from 3 to 5 and so crosses the outer ring's right edge at x = 4, which
    // makes the input invalid.
    bad.holes = {{{3, 1}, {3, 2}, {5, 2}, {5, 1}}};
    const quor2d::Result alone = quor2d::decompose(good);
    std::string refusal;
    try {
        quor2d::decompose(bad);
    } catch (const quor2d::InvalidInput& e) {
        refusal = e.what();
    }
    // Stays empty if the bad polygon was accepted, and then the threads would have no message to
    // compare with.
    ASSERT_FALSE(refusal.empty());

    std::vector<std::string> problems[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t]() {
            for (int k = 0; k < 20; ++k) {
                // Threads 0 and 2 begin with the good polygon, 1 and 3 with the bad one, and each
                // alternates from there. Every thread makes ten calls of each kind, so runs and
                // refusals can overlap.
                if ((k + t) % 2 == 0) {
                    std::string d = difference(quor2d::decompose(good), alone);
                    if (!d.empty()) problems[t].push_back(d);
                } else {
                    try {
                        quor2d::decompose(bad);
                        // Reached only when the call above returns without throwing.
                        problems[t].push_back("bad input accepted");
                    } catch (const quor2d::InvalidInput& e) {
                        // The refusal is a std::string, so this compares the message texts and not
                        // pointers. A refusal must read the same as the one obtained alone.
                        if (e.what() != refusal) problems[t].push_back(std::string("refusal: ") + e.what());
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (const std::string& p : problems[t]) ADD_FAILURE() << "thread " << t << ": " << p;
}

// Calls whose runs fail an assertion (forced at a check point, deep inside
// the decomposition) and calls stopped as cancelled, side by side with
// normal calls on a pool of threads: the stopped calls throw, the others
// give their sequential results, and so do the calls made afterwards.
TEST(LibraryThreads, ForcedAssertionsStopOnlyTheirOwnCalls) {
    struct Case {
        std::string name;
        quor2d::Polygon polygon;
        quor2d::detail::TestHooks hooks;
        int expect;  // 0 result, 1 InternalError, 2 Cancelled
        quor2d::Result alone;
    };
    std::vector<Case> cases;
    for (const auto& shape : testsupport::stopShapes()) {
        unsigned long checks = 0;
        quor2d::detail::TestHooks count;
        count.count = true;
        count.checks = &checks;
        const quor2d::Result alone = quor2d::detail::decompose(shape.second, quor2d::Options(), count);
        ASSERT_GT(checks, 2u) << shape.first;
        cases.push_back({shape.first, shape.second, quor2d::detail::TestHooks(), 0, alone});
        for (unsigned long at : {1ul, checks / 2, checks}) {
            quor2d::detail::TestHooks fail;
            fail.fail_at_check = at;
            cases.push_back({shape.first + " assertion at check " + std::to_string(at), shape.second, fail, 1, {}});
        }
        quor2d::detail::TestHooks cancel;
        cancel.cancel_at_check = checks / 3 + 1;
        cases.push_back({shape.first + " cancelled at check " + std::to_string(cancel.cancel_at_check),
                         shape.second,
                         cancel,
                         2,
                         {}});
        cases.push_back({shape.first + " again", shape.second, quor2d::detail::TestHooks(), 0, alone});
    }
    const std::regex forced("^Assertion failed: \"!forcedByTest\" in src/run_limit, line [0-9]+$");

    const int kThreads = 4;
    const int kRounds = 3;
    std::atomic<size_t> next(0);
    std::vector<std::vector<std::string>> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (size_t k; (k = next++) < kRounds * cases.size();) {
                const Case& c = cases[(k * 7) % cases.size()];  // the kinds of calls mixed
                int got = 0;
                std::string text;
                quor2d::Result r;
                try {
                    r = quor2d::detail::decompose(c.polygon, quor2d::Options(), c.hooks);
                } catch (const quor2d::InternalError& e) {
                    got = 1;
                    text = e.what();
                } catch (const quor2d::Cancelled& e) {
                    got = 2;
                    text = e.what();
                } catch (const std::exception& e) {
                    got = 3;
                    text = e.what();
                }
                if (got != c.expect) {
                    problems[t].push_back(c.name + ": outcome " + std::to_string(got) + " " + text);
                } else if (got == 0) {
                    const std::string d = difference(r, c.alone);
                    if (!d.empty()) problems[t].push_back(c.name + ": " + d);
                } else if (got == 1 && !std::regex_match(text, forced)) {
                    problems[t].push_back(c.name + ": " + text);
                } else if (got == 2 && text != "cancelled") {
                    problems[t].push_back(c.name + ": " + text);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (const std::string& p : problems[t]) ADD_FAILURE() << "thread " << t << ": " << p;
}

// The cancel flag, set by another thread while a long call runs: the call
// throws Cancelled soon after, and the next call gives its usual result.
TEST(LibraryThreads, CancelFlagSetFromAnotherThread) {
    const quor2d::Polygon small = testsupport::holesGrid(2);
    const quor2d::Result alone = quor2d::decompose(small);
    const quor2d::Polygon big = testsupport::longShape();
    std::atomic<bool> cancel(false);
    quor2d::Options options;
    options.cancel = &cancel;
    typedef std::chrono::steady_clock clock;
    clock::time_point setAt{};
    std::thread canceller([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        setAt = clock::now();
        cancel.store(true);
    });
    std::string text;
    try {
        quor2d::decompose(big, options);
    } catch (const quor2d::Cancelled& e) {
        text = e.what();
    }
    const clock::time_point stopped = clock::now();
    canceller.join();
    EXPECT_EQ(text, "cancelled");
    const double late = std::chrono::duration<double>(stopped - setAt).count();
    EXPECT_LT(late, 5.0) << "the call went on " << late << " s after the flag was set";
    // While the flag stays set, every call is cancelled; once cleared, calls
    // give their usual results.
    EXPECT_THROW(quor2d::decompose(small, options), quor2d::Cancelled);
    cancel.store(false);
    EXPECT_EQ(difference(quor2d::decompose(small, options), alone), "");
}

// The geometry's per-thread caches (the last triangulations, the triangle
// locator's indexes) are in use during a run and empty once a call has
// finished, on the calling thread and on any other, whether the call
// returned pieces, refused its input or stopped on an assertion.
TEST(LibraryThreads, FinishedCallsLeaveTheThreadCachesEmpty) {
    quor2d::Polygon holes;
    double scale = 0;
    ASSERT_TRUE(
        testsupport::readCorpusShape(std::string(QUOR2D_CORPUS_DIR) + "/synthetic-holes-grid-4.poly", holes, scale));
    quor2d::Polygon crossing;
    crossing.outer = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

    {
        DecompositionRun run;
        run.state.log.echo = false;
        std::vector<double> comb = testsupport::combRing(20, 3);
        std::vector<Point2d> ring;
        for (size_t k = 0; k + 1 < comb.size(); k += 2) ring.push_back(Point2d(comb[k], comb[k + 1]));
        run.P.push_back(testsupport::makeRing(c_ply::POUT, ring));
        ASSERT_TRUE(prepareInput(run));
        std::vector<c_polygon*> pieces;
        ASSERT_TRUE(decompose(run, pieces));
        EXPECT_GT(threadCacheEntries(), 0u) << "the run used no cache: the test shape no longer exercises them";
        releaseDecomposition(pieces, run.state);
    }
    EXPECT_EQ(threadCacheEntries(), 0u) << "after a run";

    auto calls = [&]() {
        std::vector<size_t> left;
        quor2d::Result r = quor2d::decompose(holes);
        EXPECT_GT(r.pieces.size(), 1u);
        left.push_back(threadCacheEntries());
        EXPECT_THROW(quor2d::decompose(crossing), quor2d::InvalidInput);
        left.push_back(threadCacheEntries());
        quor2d::detail::TestHooks hooks;
        hooks.fail_at_check = 5;
        EXPECT_THROW(quor2d::detail::decompose(holes, quor2d::Options(), hooks), quor2d::InternalError);
        left.push_back(threadCacheEntries());
        return left;
    };
    EXPECT_EQ(calls(), std::vector<size_t>(3, 0)) << "on the calling thread";
    std::vector<size_t> onOther;
    std::thread other([&]() { onOther = calls(); });
    other.join();
    EXPECT_EQ(onOther, std::vector<size_t>(3, 0)) << "on another thread";
}

}  // namespace