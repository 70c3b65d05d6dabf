// Library calls from several threads at once: every run owns its state, so
// each result equals, bit for bit, the result of the same call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quor2d/quor2d.h"
#include "tests/test_support.h"

namespace {

// Shapes that decompose quickly, with and without holes, touching rings
// included; both modes.
const char* const kShapes[] = {
    "synthetic-l-shape.poly",           "synthetic-u-shape.poly",
    "synthetic-square-with-hole.poly",  "synthetic-comb-8.poly",
    "synthetic-spiral-6.poly",          "synthetic-holes-grid-4.poly",
    "synthetic-star-12.poly",           "synthetic-random-star-4.poly",
    "glyph-DejaVuSans-65.poly",         "glyph-DejaVuSans-52.poly",
    "glyph-DejaVuSans-35.poly",         "glyph-DejaVuSans-121.poly",
    "glyph-DejaVuSans-68.poly",         "glyph-LiberationSans-Regular-65.poly",
    "glyph-LiberationSans-Regular-78.poly", "glyph-LiberationSans-Regular-80.poly",
    "glyph-LiberationSans-Regular-82.poly", "world50m-643-64.poly",
    "world50m-124-132.poly",            "world50m-840-103.poly",
    "world50m-010-13.poly",             "world50m-233-1.poly",
    "world50m-388-0.poly",              "world50m-380-5.poly",
};

// One library call to repeat: the name only labels failures. Threads share the jobs and just read
// them, so a job must not change once the threads have started.
struct Job {
    std::string name;
    quor2d::Polygon polygon;
    quor2d::Options options;
};

// Compares the lists element by element, so the same skeleton with its nodes or edges in another
// order counts as different.
bool sameSkeleton(const quor2d::Skeleton& a, const quor2d::Skeleton& b) {
    return a.nodes == b.nodes && a.edges == b.edges;
}

// Exact equality: every coordinate, concavity, cut end and warning.
std::string difference(const quor2d::Result& a, const quor2d::Result& b) {
    // Returns the first difference found, or an empty string when there is none. The counts are
    // compared before the loop because it indexes both lists with the same i.
    if (a.pieces.size() != b.pieces.size()) return "piece count";
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        const quor2d::Piece& p = a.pieces[i];
        const quor2d::Piece& q = b.pieces[i];
        if (p.polygon.outer != q.polygon.outer || p.polygon.holes != q.polygon.holes)
            return "piece " + std::to_string(i) + " rings";
        // No tolerance is allowed here: even a change in the last bit means that a run was
        // influenced by something other than its input.
        if (p.concavity != q.concavity) return "piece " + std::to_string(i) + " concavity";
        if (!sameSkeleton(p.skeleton, q.skeleton)) return "piece " + std::to_string(i) + " skeleton";
    }
    if (a.cuts.size() != b.cuts.size()) return "cut count";
    for (size_t i = 0; i < a.cuts.size(); ++i) {
        const quor2d::Cut& c = a.cuts[i];
        const quor2d::Cut& d = b.cuts[i];
        // The two ends are compared in order, so a cut with its ends swapped is reported even
        // though it is the same segment.
        if (c.a.ring != d.a.ring || c.a.index != d.a.index || c.b.ring != d.b.ring || c.b.index != d.b.index ||
            c.from != d.from || c.to != d.to)
            return "cut " + std::to_string(i);
    }
    if (a.warnings != b.warnings) return "warnings";
    return "";
}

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

}  // namespace
