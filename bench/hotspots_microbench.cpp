// Micro-benchmarks of the decomposition's hot spots on the wavy rings of the
// scaling series (the same ring quor2d_bench writes, made in memory):
//
//   FirstPass/N       c_quor::build on a fresh copy of the ring, as a run's first pass:
//                     pockets, the two constrained Delaunay triangulations
//                     of candidate cuts with the test of every candidate
//                     (which triangulates the polygon for point location),
//                     the knapsack. Reports the cuts and the process's peak
//                     resident size.
//   CandidateCuts/N   c_cdt::build alone on a fresh copy (no pockets, so
//                     no candidate reaches point location).
//   Triangulate/N     the triangulator alone on the ring's coordinates.
//   Locate/N          point location of edge midpoints in the ring's
//                     triangle list (grid index built once, then queried).
//
// Built only on request: `cmake --build BUILD --target quor2d_microbench`
// (needs Google Benchmark); run with --benchmark_filter=... as usual.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "src/cdt2.h"
#include "src/fist.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/triangle_locator.h"

using namespace quor2d::detail;

namespace {

// The ring of the scaling series: a circle with two waves (7 and 23 per
// turn) and a small deterministic jitter of the radius.
std::vector<Point2d> wavyRing(long n) {
    std::vector<Point2d> pts;
    pts.reserve(n);
    unsigned long long seed = 12345;
    for (long i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        double jitter = (double)(seed >> 11) / (double)(1ULL << 53) - 0.5;
        double t = 2 * M_PI * (double)i / (double)n;
        double r = 1 + 0.15 * std::sin(7 * t) + 0.08 * std::sin(23 * t) + 0.01 * jitter;
        pts.push_back(Point2d(r * std::cos(t), r * std::sin(t)));
    }
    return pts;
}

// A polygon that owns (and frees) its vertices.
struct OwnedPolygon : c_polygon {
    explicit OwnedPolygon(const std::vector<Point2d>& pts) {
        push_back(c_ply(c_ply::POUT));
        c_ply& ring = back();
        ring.beginPoly();
        for (const Point2d& p : pts) ring.addVertex(p[0], p[1]);
        ring.endPoly();
        build_all();
    }
    ~OwnedPolygon() { destroy(); }
};

double peakResidentMiB() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_maxrss / 1024.0;
}

void FirstPass(benchmark::State& state) {
    const std::vector<Point2d> pts = wavyRing(state.range(0));
    size_t cuts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OwnedPolygon* poly = new OwnedPolygon(pts);
        c_quor* quor = new c_quor();
        state.ResumeTiming();
        quor->build(*poly, 0.05, true);
        state.PauseTiming();
        cuts = quor->cuts.size();
        delete quor;
        delete poly;
        clearTriangleLocatorCache();
        state.ResumeTiming();
    }
    state.counters["cuts"] = (double)cuts;
    state.counters["peak_MiB"] = peakResidentMiB();
    state.SetComplexityN(state.range(0));
}

void CandidateCuts(benchmark::State& state) {
    const std::vector<Point2d> pts = wavyRing(state.range(0));
    size_t candidates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OwnedPolygon* poly = new OwnedPolygon(pts);
        c_quor* quor = new c_quor();
        state.ResumeTiming();
        c_cdt cdt;
        benchmark::DoNotOptimize(cdt.build(*quor, *poly, *poly));
        state.PauseTiming();
        candidates = quor->all_diagonals.size();
        delete quor;
        delete poly;
        clearTriangleLocatorCache();
        state.ResumeTiming();
    }
    state.counters["candidates"] = (double)candidates;
    state.SetComplexityN(state.range(0));
}

void Triangulate(benchmark::State& state) {
    const std::vector<Point2d> pts = wavyRing(state.range(0));
    std::vector<double> coords;
    for (const Point2d& p : pts) {
        coords.push_back(p[0]);
        coords.push_back(p[1]);
    }
    const int n = (int)pts.size();
    std::vector<int> tris(3 * (size_t)n);
    for (auto _ : state) {
        int count = n;
        FIST_PolygonalArray(1, &n, reinterpret_cast<const double(*)[2]>(coords.data()), &count,
                            reinterpret_cast<int(*)[3]>(tris.data()));
        benchmark::DoNotOptimize(count);
    }
    state.SetComplexityN(state.range(0));
}

void Locate(benchmark::State& state) {
    const std::vector<Point2d> pts = wavyRing(state.range(0));
    OwnedPolygon poly(pts);
    poly.triangulate(poly.triangles);
    std::vector<Point2d> queries;
    for (size_t i = 0; i + 2 < pts.size(); ++i)
        queries.push_back(Point2d((pts[i][0] + pts[i + 2][0]) / 2, (pts[i][1] + pts[i + 2][1]) / 2));
    size_t k = 0, inside = 0;
    for (auto _ : state) {
        inside += poly.enclosed(queries[k]) ? 1 : 0;
        if (++k == queries.size()) k = 0;
    }
    benchmark::DoNotOptimize(inside);
    clearTriangleLocatorCache();
}

}  // namespace

BENCHMARK(FirstPass)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(CandidateCuts)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Triangulate)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Locate)->RangeMultiplier(10)->Range(1000, 100000);

BENCHMARK_MAIN();
