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

// The distance of points from the line through a and b, rounded to float:
// the value of mathtool::distToSeg(a, b, p), with the length of a-b (the same
// for every point of one scan) computed once.
struct LineDistance {
    const Point2d& a;
    const Point2d& b;
    float L;
    LineDistance(const Point2d& a_, const Point2d& b_) : a(a_), b(b_), L((float)(a_ - b_).norm()) {}
    float operator()(const Point2d& p) const {
        if (L == 0) return 0;
        return (float)(std::fabs((a[1] - b[1]) * (p[0] - b[0]) - (a[0] - b[0]) * (p[1] - b[1])) / (double)L);
    }
};

// The chain method works on the polyline as an array of positions: a vertex
// is its index along the polyline (head is 0, tail is n - 1), so the
// predecessor of i is i - 1 and its successor i + 1.

// furthest() on indices: the first index from s to e (inclusive; the scan
// stops at the end of the polyline if it does not meet e) farthest from the
// line s-e, or e when none lies off it. `dist` receives that farthest line
// distance (0 for e).
int furthestAt(const std::vector<Point2d>& P, int s, int e, float& dist) {
    const int n = (int)P.size();
    const LineDistance line(P[s], P[e]);
    int result = e;
    float best = 0;
    for (int v = s; v < n; ++v) {
        float d = line(P[v]);
        if (d > best) {
            best = d;
            result = v;
        }
        if (v == e) break;
    }
    dist = best;
    return result;
}

// c_chain on indices; its error lives in a separate array (the heap's keys).
struct Chain {
    int pm = 0, left = 0, right = 0;
    int prev = -1, next = -1;  // neighbouring chains; -1 at the ends
    double normal[2] = {0, 0};

    float distance(const std::vector<Point2d>& P, int v) const {
        Vector2d d = P[v] - P[pm];
        return (float)std::fabs(d[0] * normal[0] + d[1] * normal[1]);
    }
    float estimate_dist(const std::vector<Point2d>& P, int a, int b) const {
        float da = distance(P, a);
        float db = distance(P, b);
        return da > db ? da : db;
    }
};

// expand() on indices: one growth step of chain k, with the same rules,
// sums and ties; error[c] is the error of chain c. Sets `nan` when an error
// it assigns is not a number.
bool expandAt(std::vector<Chain>& C, std::vector<float>& error, int k, const std::vector<Point2d>& P, bool& nan) {
    Chain& K = C[k];
    const int n = (int)P.size();
    const int Y = K.left - 1;   // -1: none
    const int Z = K.right + 1;  // n: none
    Chain* Pc = K.prev >= 0 ? &C[K.prev] : nullptr;
    Chain* Nc = K.next >= 0 ? &C[K.next] : nullptr;
    if (Y < 0 && Z >= n) return false;

    // Left side: a shared boundary vertex moves only when that lowers the
    // sum of its distances from the two lines; a chain never gives up its pm.
    bool leftOK = false;
    float dY = FLT_MAX;
    bool sharedLeft = Pc != nullptr && Pc->right == K.left;
    if (Y >= 0) {
        dY = K.distance(P, Y);
        if (sharedLeft) {
            const int B = K.left;
            float sumB = K.distance(P, B) + Pc->distance(P, B);
            float sumY = dY + Pc->distance(P, Y);
            leftOK = sumB > sumY && Pc->right != Pc->pm;
        } else {
            leftOK = true;
        }
    }

    bool rightOK = false;
    float dZ = 0;
    bool sharedRight = Nc != nullptr && Nc->left == K.right;
    if (Z < n) {
        dZ = K.distance(P, Z);
        if (sharedRight) {
            const int B = K.right;
            float sumB = K.distance(P, B) + Nc->distance(P, B);
            float sumZ = dZ + Nc->distance(P, Z);
            rightOK = sumB > sumZ && Nc->left != Nc->pm;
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
            Pc->right = Pc->right - 1;
            error[K.prev] = Pc->estimate_dist(P, Pc->left, Pc->right);
            if (error[K.prev] != error[K.prev]) nan = true;
        }
        K.left = Y;
        error[k] = dY;
    } else {
        if (sharedRight) {
            Nc->left = Nc->left + 1;
            error[K.next] = Nc->estimate_dist(P, Nc->left, Nc->right);
            if (error[K.next] != error[K.next]) nan = true;
        }
        K.right = Z;
        error[k] = dZ;
    }
    if (error[k] != error[k]) nan = true;
    return true;
}

// The sift of std::make_heap for the parent at `hole`, step for step as the
// standard library of this build performs it: the hole runs down to a leaf
// along the preferred children (the right one unless the left one must come
// first), then the parent's value rises from there while its parent must
// come after it.
void siftLikeMakeHeap(std::vector<int>& h, std::ptrdiff_t hole, const std::vector<float>& key) {
    const std::ptrdiff_t len = (std::ptrdiff_t)h.size();
    const std::ptrdiff_t top = hole;
    const int value = h[hole];
    std::ptrdiff_t child = hole;
    while (child < (len - 1) / 2) {
        child = 2 * (child + 1);
        if (key[h[child]] > key[h[child - 1]]) child--;
        h[hole] = h[child];
        hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
        child = 2 * (child + 1);
        h[hole] = h[child - 1];
        hole = child - 1;
    }
    std::ptrdiff_t parent = (hole - 1) / 2;
    while (hole > top && key[h[parent]] > key[value]) {
        h[hole] = h[parent];
        hole = parent;
        parent = (hole - 1) / 2;
    }
    h[hole] = value;
}

// remakeMinHeap, told whether every key in h is a number.
void remakeHeap(std::vector<int>& h, const std::vector<float>& key, bool ordered) {
    const std::ptrdiff_t len = (std::ptrdiff_t)h.size();
    if (len < 2) return;
    // Parents are sifted from the last one back to the root, so the subtrees
    // of a parent's children are heaps when its turn comes. A parent whose
    // key is strictly below its children's keys is then left as it is: every
    // key on its sift's way down is at least the key of the child above it,
    // so above the parent's key, and the value rises back to its place. That
    // needs ordered keys; with a NaN key every parent is sifted.
    for (std::ptrdiff_t parent = (len - 2) / 2; parent >= 0; --parent) {
        if (ordered) {
            const float k = key[h[parent]];
            const std::ptrdiff_t c = 2 * parent + 1;
            if (k < key[h[c]] && (c + 1 >= len || k < key[h[c + 1]])) continue;
        }
        siftLikeMakeHeap(h, parent, key);
    }
}

// The working storage of the passes of one approximate() call, kept from
// pass to pass.
struct PassState {
    std::vector<int> pairFar;  // furthest() of every pair of the list
    std::vector<Chain> chains;
    std::vector<float> error;
    std::vector<int> heap;
};

// One refinement pass over the seed list `W` (in/out: on return it holds the
// chain boundaries). Sets `seeded` when a new seed was inserted and returns
// the largest chain error (0 without chains).
float refinementPass(const std::vector<Point2d>& P, std::vector<int>& W, bool& seeded, PassState& st) {
    // Seed insertion: the farthest vertex of the pair that deviates most.
    // furthest() of every pair is kept: the chains below need it again for
    // every pair but the one the seed splits.
    seeded = false;
    const size_t pairs = W.size() < 2 ? 0 : W.size() - 1;
    st.pairFar.resize(pairs);
    float best = -FLT_MAX;
    size_t bestPair = 0;
    int bestSeed = -1;
    for (size_t i = 0; i < pairs; ++i) {
        const int a = W[i], b = W[i + 1];
        float S;
        const int f = furthestAt(P, a, b, S);
        st.pairFar[i] = f;
        if (f == a || f == b) continue;
        if (S > best) {
            best = S;
            bestPair = i;
            bestSeed = f;
        }
    }
    if (bestSeed >= 0) {
        W.insert(W.begin() + (std::ptrdiff_t)bestPair + 1, bestSeed);
        seeded = true;
    }

    // One chain per pair, anchored at the pair's farthest vertex.
    const size_t n = W.size() < 2 ? 0 : W.size() - 1;
    st.chains.assign(n, Chain());
    st.error.assign(n, 0.0f);
    for (size_t c = 0; c < n; ++c) {
        const int a = W[c], b = W[c + 1];
        int f;
        if (!seeded || c < bestPair) {
            f = st.pairFar[c];
        } else if (c > bestPair + 1) {
            f = st.pairFar[c - 1];
        } else {
            float unused;
            f = furthestAt(P, a, b, unused);
        }
        Chain& K = st.chains[c];
        K.pm = K.left = K.right = f;
        Vector2d u = (P[b] - P[a]).normalize();
        K.normal[0] = u[1];
        K.normal[1] = -u[0];
        if (c > 0) {
            K.prev = (int)c - 1;
            st.chains[c - 1].next = (int)c;
        }
    }

    // Growth: the chain with the smallest error grows first. Chains are
    // named by index; the heap orders them by their errors exactly as a heap
    // of the chains themselves would.
    std::vector<int>& heap = st.heap;
    heap.resize(n);
    for (size_t c = 0; c < n; ++c) heap[c] = (int)c;
    const std::vector<float>& error = st.error;
    auto before = [&error](int a, int b) { return error[a] > error[b]; };
    std::make_heap(heap.begin(), heap.end(), before);
    bool nan = false;  // some error is not a number
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), before);
        const int k = heap.back();
        heap.pop_back();
        if (expandAt(st.chains, st.error, k, P, nan)) {
            heap.push_back(k);
            remakeHeap(heap, st.error, !nan);
        }
    }

    // The meeting points of neighbouring chains are the new seed list.
    float maxErr = 0;
    if (n > 0) {
        W.clear();
        W.push_back(st.chains[0].left);
        for (size_t c = 0; c < n; ++c) {
            W.push_back(st.chains[c].right);
            if (st.error[c] > maxErr) maxErr = st.error[c];
        }
    }
    return maxErr;
}

}  // namespace

void remakeMinHeap(std::vector<int>& h, const std::vector<float>& key) {
    bool ordered = true;
    for (int x : h)
        if (key[x] != key[x]) ordered = false;
    remakeHeap(h, key, ordered);
}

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
    if (head == nullptr) return;
    std::vector<ply_vertex*> vertex;
    for (ply_vertex* v = head; v != nullptr; v = v->getNext()) vertex.push_back(v);
    std::vector<Point2d> P;
    P.reserve(vertex.size());
    for (ply_vertex* v : vertex) P.push_back(v->getPos());
    std::vector<int> kept;
    approximatePoints(P, tol, kept);
    out.clear();
    for (int i : kept) out.push_back(vertex[(size_t)i]);
}

void approximatePoints(const std::vector<Point2d>& P, double tol, std::vector<int>& kept) {
    kept.clear();
    const size_t nverts = P.size();
    if (nverts == 0) return;
    if (nverts == 1) {  // a single vertex is its own simplification
        kept.push_back(0);
        return;
    }
    const size_t maxSize = 2 * nverts + 4;
    std::vector<int>& cur = kept;
    cur.reserve(maxSize + 2);
    cur.push_back(0);
    cur.push_back((int)nverts - 1);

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
    std::vector<std::vector<int>> seen;  // lists since the last seed

    PassState st;
    st.pairFar.reserve(maxSize + 1);
    st.chains.reserve(maxSize + 1);
    st.error.reserve(maxSize + 1);
    st.heap.reserve(maxSize + 1);
    std::vector<int> W;
    W.reserve(maxSize + 2);
    while (true) {
        W = cur;
        bool seeded = false;
        float maxErr = refinementPass(P, W, seeded, st);
        if (seeded) seen.clear();
        else if (seen.empty()) seen.push_back(cur);
        cur.swap(W);
        if (tol > (double)maxErr) break;
        if (!seeded) {
            if (tol <= 0) break;
            if (std::find(seen.begin(), seen.end(), cur) != seen.end()) break;
            seen.push_back(cur);
        }
        if (cur.size() > maxSize) break;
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
