// Benchmark of the root choice of the cut tree on one hole ring:
//
//   holecut_bench fast|trials disjoint|nested C [N]
//
// builds a regular ring of N vertices (default 10 C) carrying C cuts, either
// side by side (disjoint chords, all children of the root) or nested (each
// chord inside the previous one), and chooses the root once: "fast" with
// getCutDiagRoot, "trials" by building the whole tree on every cut in turn
// (the plain method, kept here to compare). Prints the root, the tree depth
// and the time of the call.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/holecutconcavity.h"

namespace {

HoleDiagonal* rootByTrials(const std::vector<c_diagonal>& cuts) {
    if (cuts.empty()) return nullptr;
    if (cuts.size() == 1) return new HoleDiagonal(cuts[0].getV1(), cuts[0].getV2());
    HoleDiagonal* best = nullptr;
    int bestDepth = 9999;
    for (const c_diagonal& D : cuts) {
        ply_vertex* first = D.getV1();
        ply_vertex* second = D.getV2();
        HoleDiagonal whole(first, first->pre);  // numbers the whole ring from `first`
        buildHoleDiagonalHierarchy(&whole, {});
        std::vector<c_diagonal> inside, outside;
        splitCutsToTwo(first, second, cuts, inside, outside);
        HoleDiagonal* A = new HoleDiagonal(first, second);
        buildHoleDiagonalHierarchy(A, inside);
        HoleDiagonal* B = new HoleDiagonal(second, first);
        buildHoleDiagonalHierarchy(B, outside);
        for (HoleDiagonal* c : B->children) {
            c->parent = A;
            A->children.push_back(c);
        }
        B->children.clear();
        delete B;
        int depth = computeHierarchyDepth(A);
        if (depth < bestDepth) {
            delete best;
            best = A;
            bestDepth = depth;
        } else {
            delete A;
        }
    }
    return best;
}

}  // namespace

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
        if (nested)
            cuts.push_back(c_diagonal(v[k + 1], v[N - 1 - k]));
        else
            cuts.push_back(c_diagonal(v[k * m + 1], v[k * m + m - 1]));
    }

    auto t0 = std::chrono::steady_clock::now();
    HoleDiagonal* root = fast ? getCutDiagRoot(cuts) : rootByTrials(cuts);
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    int depth = root ? computeHierarchyDepth(root) : -1;
    printf("%s %s C=%d N=%d root=%d-%d depth=%d children=%zu time=%.3f ms\n", argv[1], argv[2], C, N,
           root ? root->end1->vid : -1, root ? root->end2->vid : -1, depth, root ? root->children.size() : 0, ms);
    delete root;
    ring.destroy();
    return 0;
}
