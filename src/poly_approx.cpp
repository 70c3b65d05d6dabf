// Chain-method polyline simplification.
#include "src/poly_approx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "src/assertion.h"
#include "src/dp_approx.h"
#include "src/polygon.h"

namespace {

// Line distance of p from the line through a and b, rounded to float.
inline float lineDist(const ply_vertex* a, const ply_vertex* b, const ply_vertex* p) {
    return (float)mathtool::distToSeg(a->getPos(), b->getPos(), p->getPos());
}

// One refinement pass over the seed list `W` (in/out: on return it holds the
// chain boundaries). Sets `seeded` when a new seed was inserted and returns
// the largest chain error (0 without chains).
float refinementPass(std::list<ply_vertex*>& W, bool& seeded) {
    // Seed insertion: the farthest vertex of the pair that deviates most.
    seeded = false;
    float best = -FLT_MAX;
    std::list<ply_vertex*>::iterator bestPos;
    ply_vertex* bestSeed = nullptr;
    for (auto it = W.begin(); it != W.end() && std::next(it) != W.end(); ++it) {
        ply_vertex* a = *it;
        ply_vertex* b = *std::next(it);
        ply_vertex* f = furthest(a, b);
        if (f == a || f == b) continue;
        float S = lineDist(a, b, f);
        if (S > best) {
            best = S;
            bestPos = std::next(it);
            bestSeed = f;
        }
    }
    if (bestSeed != nullptr) {
        W.insert(bestPos, bestSeed);
        seeded = true;
    }

    // One chain per pair, anchored at the pair's farthest vertex.
    size_t n = W.size() < 2 ? 0 : W.size() - 1;
    std::vector<c_chain> chains(n);
    size_t c = 0;
    for (auto it = W.begin(); c < n; ++it, ++c) {
        ply_vertex* a = *it;
        ply_vertex* b = *std::next(it);
        c_chain& K = chains[c];
        K.pm = K.left = K.right = furthest(a, b);
        K.error = 0;
        Vector2d u = (b->getPos() - a->getPos()).normalize();
        K.normal[0] = u[1];
        K.normal[1] = -u[0];
        if (c > 0) {
            K.prev_chain = &chains[c - 1];
            chains[c - 1].next_chain = &K;
        }
    }

    // Growth: the chain with the smallest error grows first.
    std::vector<c_chain*> heap;
    heap.reserve(n);
    for (c_chain& K : chains) heap.push_back(&K);
    std::make_heap(heap.begin(), heap.end(), chain_comp);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), chain_comp);
        c_chain* K = heap.back();
        heap.pop_back();
        if (expand(K)) {
            heap.push_back(K);
            std::make_heap(heap.begin(), heap.end(), chain_comp);
        }
    }

    // The meeting points of neighbouring chains are the new seed list.
    float maxErr = 0;
    if (n > 0) {
        W.clear();
        W.push_back(chains[0].left);
        for (c_chain& K : chains) {
            W.push_back(K.right);
            if (K.error > maxErr) maxErr = K.error;
        }
    }
    return maxErr;
}

}  // namespace

float c_chain::distance(const ply_vertex* v) const {
    QUOR_ASSERT(pm != nullptr, "src/poly_approx");
    QUOR_ASSERT(v != nullptr, "src/poly_approx");
    Vector2d d = v->getPos() - pm->getPos();
    return (float)std::fabs(d[0] * normal[0] + d[1] * normal[1]);
}

float c_chain::estimate_dist(const ply_vertex* a, const ply_vertex* b) const {
    float da = distance(a);
    float db = distance(b);
    return da > db ? da : db;
}

bool chain_comp(const c_chain* a, const c_chain* b) { return a->error > b->error; }

ply_vertex* furthest(ply_vertex* s, ply_vertex* e) {
    ply_vertex* result = e;
    float best = 0;
    for (ply_vertex* v = s; v != nullptr; v = v->getNext()) {
        float d = lineDist(s, e, v);
        if (d > best) {
            best = d;
            result = v;
        }
        if (v == e) break;
    }
    return result;
}

bool expand(c_chain* K) {
    QUOR_ASSERT(K != nullptr, "src/poly_approx");
    QUOR_ASSERT(K->left != nullptr && K->right != nullptr, "src/poly_approx");
    QUOR_ASSERT(K->pm != nullptr, "src/poly_approx");

    ply_vertex* Y = K->left->getPre();
    ply_vertex* Z = K->right->getNext();
    c_chain* P = K->prev_chain;
    c_chain* N = K->next_chain;
    if (Y == nullptr && Z == nullptr) return false;

    // Left side: a shared boundary vertex moves only when that lowers the
    // sum of its distances from the two lines; a chain never gives up its pm.
    bool leftOK = false;
    float dY = FLT_MAX;
    bool sharedLeft = P != nullptr && P->right == K->left;
    if (Y != nullptr) {
        dY = K->distance(Y);
        if (sharedLeft) {
            ply_vertex* B = K->left;
            float sumB = K->distance(B) + P->distance(B);
            float sumY = dY + P->distance(Y);
            leftOK = sumB > sumY && P->right != P->pm;
        } else {
            leftOK = true;
        }
    }

    bool rightOK = false;
    float dZ = 0;
    bool sharedRight = N != nullptr && N->left == K->right;
    if (Z != nullptr) {
        dZ = K->distance(Z);
        if (sharedRight) {
            ply_vertex* B = K->right;
            float sumB = K->distance(B) + N->distance(B);
            float sumZ = dZ + N->distance(Z);
            rightOK = sumB > sumZ && N->left != N->pm;
        } else {
            rightOK = true;
        }
    }

    bool growLeft;
    if (leftOK && rightOK) growLeft = dZ > dY;  // ties grow right
    else if (leftOK) growLeft = true;
    else if (rightOK) growLeft = false;
    else return false;

    if (growLeft) {
        if (sharedLeft) {
            P->right = P->right->getPre();
            P->error = P->estimate_dist(P->left, P->right);
        }
        K->left = Y;
        K->error = dY;
    } else {
        if (sharedRight) {
            N->left = N->left->getNext();
            N->error = N->estimate_dist(N->left, N->right);
        }
        K->right = Z;
        K->error = dZ;
    }
    return true;
}

void approximate(c_plyline& polyline, double tol, std::list<ply_vertex*>& out) {
    ply_vertex* head = polyline.getHead();
    ply_vertex* tail = polyline.getTail();
    if (head == nullptr) return;
    if (head == tail) {  // a single vertex is its own simplification
        out.clear();
        out.push_back(head);
        return;
    }
    out.clear();
    out.push_back(head);
    out.push_back(tail);

    // Passes add at most one seed each; the loop ends when every chain fits
    // within tol. That need not happen, so it also ends
    //  - for tol <= 0, which no error can undercut, after the first pass that
    //    inserts no seed;
    //  - for any tol when passes without a new seed come back to a list seen
    //    before since the last seed (the passes would repeat forever);
    //  - when the list grows past 2n + 4 entries for n vertices. A seed whose
    //    pair has no vertex off its line between the seed and the pair's end
    //    gets a chain anchored at that end, and the pass hands back one more
    //    repeat of the end instead of the seed; on some chains every pass does
    //    just that, forever: (0,0), (3,0), (4,-2), (5,0) at tol 0.25 gains a
    //    repeated (5,0) per pass and never fits. This stop is a bound, not a
    //    proof that the passes cannot end: the chains grow in the order in
    //    which the heap hands out chains of equal error, and that order changes
    //    with the number of repeated entries, so passes that only add a repeat
    //    may go on for a long while and then end. (0,0), (3,1), (4,0), (6,0),
    //    (7,-2), (9,-2), (10,0) at tol 0.25 would end after 21 passes with 23
    //    entries, keeping every vertex; the bound stops it at 19 entries,
    //    without (7,-2). On the shapes of the corpus the bound never fires.
    // Every pass that inserts a seed grows the list by exactly one entry, so
    // these rules bound the number of passes on any input.
    size_t nverts = 0;
    for (ply_vertex* v = head; v != nullptr; v = v->getNext()) ++nverts;
    const size_t maxSize = 2 * nverts + 4;
    std::vector<std::list<ply_vertex*>> seen;  // lists since the last seed

    while (true) {
        std::list<ply_vertex*> W(out.begin(), out.end());
        bool seeded = false;
        float maxErr = refinementPass(W, seeded);
        if (seeded) seen.clear();
        else if (seen.empty()) seen.push_back(out);
        out.swap(W);
        if (tol > (double)maxErr) break;
        if (!seeded) {
            if (tol <= 0) break;
            if (std::find(seen.begin(), seen.end(), out) != seen.end()) break;
            seen.push_back(out);
        }
        if (out.size() > maxSize) break;
    }
}

void approximateMedthod(c_plyline& polyline, double tol, std::list<ply_vertex*>& out, bool useDP) {
    if (!useDP) {
        approximate(polyline, tol, out);
        return;
    }
    ply_vertex* head = polyline.getHead();
    ply_vertex* tail = polyline.getTail();
    if (head == nullptr) return;
    out.push_back(head);
    if (head == tail) return;
    std::list<ply_vertex*> inner;
    dp_approximate(head, tail, tol, inner);
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back(tail);
}
