// Benchmark of the root choice of the cut tree on one hole ring:
//
//   holecut_bench fast|trials disjoint|nested C [N]
//
// builds a regular ring of N vertices (default 10 C) carrying C cuts, either
// side by side (disjoint chords, all children of the root) or nested (each
// chord inside the previous one), and chooses the root once: "fast" with
// getCutDiagRoot, "trials" with getCutDiagRootByTrials (the whole tree built
// on every cut in turn). Prints the root, the tree depth
// and the time of the call.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/holecutconcavity.h"

using namespace quor2d::detail;

int main(int argc, char** argv) {
    if (argc < 4 || (strcmp(argv[1], "fast") && strcmp(argv[1], "trials")) ||
        (strcmp(argv[2], "disjoint") && strcmp(argv[2], "nested"))) {
        fprintf(stderr, "usage: %s fast|trials disjoint|nested C [N]\n", argv[0]);
        return 2;
    }
    const bool fast = !strcmp(argv[1], "fast");
    const bool nested = !strcmp(argv[2], "nested");
    const int C = atoi(argv[3]);
    const int N = argc > 4 ? atoi(argv[4]) : 10 * C;
    if (C < 1 || N < 4 * C) {
        fprintf(stderr, "need C >= 1 and N >= 4 C\n");
        return 2;
    }
    const double pi = std::acos(-1.0);
    c_ply ring(c_ply::POUT);
    ring.beginPoly();
    for (int i = 0; i < N; ++i) ring.addVertex(std::cos(2 * pi * i / N), std::sin(2 * pi * i / N));
    ring.endPoly();
    std::vector<ply_vertex*> v;
    ply_vertex* p = ring.getHead();
    do {
        v.push_back(p);
        p = p->next;
    } while (p != ring.getHead());

    std::vector<c_diagonal> cuts;
    const int m = N / C;
    for (int k = 0; k < C; ++k) {
        if (nested) cuts.push_back(c_diagonal(v[k + 1], v[N - 1 - k]));
        else cuts.push_back(c_diagonal(v[k * m + 1], v[k * m + m - 1]));
    }

    auto t0 = std::chrono::steady_clock::now();
    HoleDiagonal* root = fast ? getCutDiagRoot(cuts) : getCutDiagRootByTrials(cuts);
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    int depth = root ? computeHierarchyDepth(root) : -1;
    printf("%s %s C=%d N=%d root=%d-%d depth=%d children=%zu time=%.3f ms\n", argv[1], argv[2], C, N,
           root ? root->end1->vid : -1, root ? root->end2->vid : -1, depth, root ? root->children.size() : 0, ms);
    delete root;
    ring.destroy();
    return 0;
}
