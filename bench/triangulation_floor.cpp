// One constrained Delaunay triangulation per shape: the least a
// decomposition that takes its candidate cuts from such a triangulation pays.
//
// For every shape of a directory, read and prepared as quor2d reads and
// prepares it, CGAL's constrained Delaunay triangulation of all its ring
// vertices with every ring edge a constraint is built the way quor2d builds
// its candidate triangulations (the same kernel and intersection tag, the
// points in spatial order, each located from the one before it). Prints the
// median CPU time of K builds per shape and the sums per kind (glyph-,
// world, synthetic- by file name), to set beside quor2d_bench's times.
//
// usage: triangulation_floor [--corpus DIR] [--repeat K] [--only TEXT]

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include "src/poly_format.h"
#include "src/polygon.h"
#include "src/run.h"

#include "bench/bench_support.h"

using namespace quor2d::cli;

#ifndef QUOR2D_CORPUS_DIR
#define QUOR2D_CORPUS_DIR "tests/data/corpus"
#endif

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag> CDT;

using bench::cpuMs;
using bench::median;
using bench::NullBuf;

// The rings of a prepared shape as point lists, in ring order.
bool loadRings(const std::string& path, std::vector<std::vector<K::Point_2>>& rings) {
    RunContext run;
    run.param.filename = path;
    NullBuf nb;
    std::streambuf* old = std::cerr.rdbuf(&nb);
    const bool ok = readPoly(path, run.P) && prepareInput(run);
    std::cerr.rdbuf(old);
    if (!ok) return false;
    rings.clear();
    for (const c_ply& ring : run.P) {
        ply_vertex* h = ring.getHead();
        if (h == nullptr) continue;
        rings.emplace_back();
        ply_vertex* v = h;
        do {
            rings.back().push_back(K::Point_2(v->getPos()[0], v->getPos()[1]));
            v = v->getNext();
        } while (v != nullptr && v != h);
    }
    return true;
}

// Builds the triangulation once; returns its number of faces.
size_t triangulate(const std::vector<std::vector<K::Point_2>>& rings) {
    std::vector<std::pair<K::Point_2, size_t>> points;
    for (const auto& ring : rings)
        for (const K::Point_2& p : ring) points.emplace_back(p, points.size());
    typedef CGAL::First_of_pair_property_map<std::pair<K::Point_2, size_t>> PointOf;
    CGAL::spatial_sort(points.begin(), points.end(), CGAL::Spatial_sort_traits_adapter_2<K, PointOf>());
    CDT cdt;
    std::vector<CDT::Vertex_handle> handles(points.size());
    CDT::Vertex_handle last;
    for (const auto& p : points) {
        last = cdt.insert(p.first, last != CDT::Vertex_handle() ? last->face() : CDT::Face_handle());
        handles[p.second] = last;
    }
    size_t at = 0;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            CDT::Vertex_handle a = handles[at + i], b = handles[at + (i + 1) % ring.size()];
            if (a != b) cdt.insert_constraint(a, b);
        }
        at += ring.size();
    }
    return cdt.number_of_faces();
}

std::string kindOf(const std::string& name) {
    if (name.compare(0, 6, "glyph-") == 0) return "glyphs";
    if (name.compare(0, 5, "world") == 0) return "countries";
    if (name.compare(0, 10, "synthetic-") == 0) return "synthetic";
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = QUOR2D_CORPUS_DIR, only;
    int repeat = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 < argc && a == "--corpus") dir = argv[++i];
        else if (i + 1 < argc && a == "--repeat") repeat = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && a == "--only") only = argv[++i];
        else {
            std::fprintf(stderr, "usage: triangulation_floor [--corpus DIR] [--repeat K] [--only TEXT]\n");
            return 2;
        }
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".poly") == 0 &&
                (only.empty() || n.find(only) != std::string::npos))
                names.push_back(n);
        }
        closedir(d);
    }
    if (names.empty()) {
        std::fprintf(stderr, "triangulation_floor: no .poly shapes in %s\n", dir.c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());

    std::map<std::string, std::pair<int, double>> perKind;
    std::printf("| shape | vertices | one triangulation ms |\n|---|---:|---:|\n");
    for (const std::string& n : names) {
        std::vector<std::vector<K::Point_2>> rings;
        if (!loadRings(dir + "/" + n, rings)) {
            std::printf("| %s | - | refused by quor2d |\n", n.c_str());
            continue;
        }
        size_t vertices = 0;
        for (const auto& r : rings) vertices += r.size();
        std::vector<double> times;
        for (int k = 0; k < repeat; ++k) {
            const double t0 = cpuMs();
            triangulate(rings);
            times.push_back(cpuMs() - t0);
        }
        const double ms = median(times);
        std::printf("| %s | %zu | %.3f |\n", n.c_str(), vertices, ms);
        std::pair<int, double>& k = perKind[kindOf(n)];
        ++k.first;
        k.second += ms;
    }
    std::printf("\n| kind | shapes | one triangulation per shape, ms |\n|---|---:|---:|\n");
    int shapes = 0;
    double total = 0;
    for (const auto& k : perKind) {
        std::printf("| %s | %d | %.1f |\n", k.first.c_str(), k.second.first, k.second.second);
        shapes += k.second.first;
        total += k.second.second;
    }
    std::printf("| total | %d | %.1f |\n", shapes, total);
    return 0;
}
