// Calls stopped at any check point, including those inside the stretches
// where polygons are cut apart and their rings rewired, free everything
// they allocated: the run's heap (c_run_heap) frees the vertices and
// polygons by its record, whatever state their links are in. In the
// sanitizer build the leak checker is run after the sweeps; in every build
// the count of live vertices and polygons returns to its start value after
// every stopped call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/api_hooks.h"
#include "src/polygon.h"
#include "src/run_heap.h"
#include "tests/limit_shapes.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR2D_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUOR2D_TEST_LSAN 1
#endif
#ifdef QUOR2D_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The heap's record: objects freed before its end leave it, the rest are
// freed at its end; heaps nest, and one that ends out of order leaves the
// others' chain intact.
TEST(RunHeap, FreesWhatIsLeftByItsRecord) {
    const unsigned long live = c_run_heap::liveObjects();
    const unsigned long swept = c_run_heap::sweptObjects();
    {
        c_run_heap heap;
        ply_vertex* a = new ply_vertex(Point2d(0, 0));
        ply_vertex* b = new ply_vertex(Point2d(1, 0));
        a->next = b;  // links the heap never follows
        b->next = a;
        c_polygon* p = new c_polygon();
        EXPECT_EQ(heap.size(), 3u);
        delete a;
        EXPECT_EQ(heap.size(), 2u);
        {
            c_run_heap inner;
            new ply_vertex(Point2d(2, 0));
            EXPECT_EQ(inner.size(), 1u);
            EXPECT_EQ(heap.size(), 2u);
        }
        EXPECT_EQ(c_run_heap::sweptObjects(), swept + 1);
        (void)p;
    }
    EXPECT_EQ(c_run_heap::sweptObjects(), swept + 3);
    EXPECT_EQ(c_run_heap::liveObjects(), live);

    // Out of order: the first heap ends while the second is current.
    c_run_heap* first = new c_run_heap();
    c_run_heap* second = new c_run_heap();
    delete first;
    ply_vertex* v = new ply_vertex(Point2d(0, 0));
    EXPECT_EQ(second->size(), 1u);
    delete second;
    {
        c_run_heap third;  // current again after `second`: none before it
        new ply_vertex(Point2d(0, 0));
        EXPECT_EQ(third.size(), 1u);
    }
    (void)v;
    EXPECT_EQ(c_run_heap::liveObjects(), live);

    // Without a heap an object is the owner's to free.
    ply_vertex* alone = new ply_vertex(Point2d(0, 0));
    EXPECT_EQ(c_run_heap::liveObjects(), live + 1);
    delete alone;
    EXPECT_EQ(c_run_heap::liveObjects(), live);
}

using testsupport::checkCount;

// Shapes that cut polygons apart: holes merged and cut, rings that touch,
// several generations, pinched rings made simple.
std::vector<std::pair<std::string, quor2d::Polygon>> cuttingShapes() {
    std::vector<std::pair<std::string, quor2d::Polygon>> shapes;
    for (const auto& shape : testsupport::stopShapes())
        if (shape.first != "star-120") shapes.push_back(shape);
    return shapes;
}

// Every check point of every shape, in both modes, alternately as a cancel
// and as a broken invariant (the two leave the run the same way; the
// alternation halves the calls): the live objects return to their start
// after each call, and some of the stops left objects that only the heap
// could free (stops inside a rewiring).
TEST(RunHeap, CallsStoppedAtEveryCheckPointFreeEverything) {
    unsigned long sweptInAll = 0;
    for (const auto& shape : cuttingShapes()) {
        for (bool iterate : {true, false}) {
            SCOPED_TRACE(shape.first + (iterate ? "" : " -ite"));
            quor2d::Options options;
            options.iterate = iterate;
            const unsigned long checks = checkCount(shape.second, options);
            ASSERT_GT(checks, 0u);
            const unsigned long live = c_run_heap::liveObjects();
            const unsigned long swept = c_run_heap::sweptObjects();
            for (unsigned long at = 1; at <= checks; ++at) {
                const bool cancel = (at + (iterate ? 0 : 1)) % 2 == 0;
                quor2d::detail::TestHooks hooks;
                (cancel ? hooks.cancel_at_check : hooks.fail_at_check) = at;
                bool stopped = false;
                try {
                    quor2d::detail::decompose(shape.second, options, hooks);
                } catch (const quor2d::Cancelled&) {
                    stopped = cancel;
                } catch (const quor2d::InternalError&) {
                    stopped = !cancel;
                }
                EXPECT_TRUE(stopped) << "check " << at;
                ASSERT_EQ(c_run_heap::liveObjects(), live) << "check " << at << (cancel ? " cancel" : " fail");
            }
            sweptInAll += c_run_heap::sweptObjects() - swept;
        }
    }
    EXPECT_GT(sweptInAll, 0u);
#ifdef QUOR2D_TEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
