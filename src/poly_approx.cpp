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

// The chain method works on the polyline as an array of positions: a vertex
// is its index along the polyline (head is 0, tail is n - 1), so the
// predecessor of i is i - 1 and its successor i + 1.

// furthest() on indices: the first index from s to e (inclusive; the scan
// stops at the end of the polyline if it does not meet e) farthest from the
// line s-e, or e when none lies off it. `dist` receives that farthest line
// distance (0 for e). The line distance of p is |cross(p)| / L rounded to
// float (the value of mathtool::distToSeg(a, b, p)) with L the length of
// a-b rounded to float. Division by L and rounding never reverse an order,
// so a point whose |cross| is at most that of a point already seen cannot
// be strictly farther: it is passed over without computing its distance.
int furthestAt(const std::vector<Point2d>& P, int s, int e, float& dist) {
    const int n = (int)P.size();
    const Point2d& a = P[s];
    const Point2d& b = P[e];
    const float L = (float)(a - b).norm();
    if (L == 0) {  // every line distance is 0
        dist = 0;
        return e;
    }
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    int result = e;
    float best = 0;
    double seen = 0;  // largest |cross| looked at; its distance is `best`
    for (int v = s; v < n; ++v) {
        const double c = std::fabs(dy * (P[v][0] - b[0]) - dx * (P[v][1] - b[1]));
        if (c > seen) {
            float d = (float)(c / (double)L);
            if (d > best) {
                best = d;
                result = v;
            }
            seen = c;
        }
        if (v == e) break;
    }
    dist = best;
    return result;
}

typedef c_approx_scratch::chain_rec Chain;
typedef c_approx_scratch::heap_entry HeapEntry;

// |(p - pos(pm)) . normal| rounded to float.
inline float chainDist(const Chain& K, const std::vector<Point2d>& P, int v) {
    Vector2d d = P[v] - P[K.pm];
    return (float)std::fabs(d[0] * K.normal[0] + d[1] * K.normal[1]);
}

// expand() on indices: one growth step of chain k, with the same rules,
// sums and ties; error[c] is the error of chain c. Sets `nan` when an error
// it assigns is not a number, and `other` to the neighbouring chain whose
// error it changed (left as it is when none).
bool expandAt(std::vector<Chain>& C, std::vector<float>& error, int k, const std::vector<Point2d>& P, bool& nan,
              int& other) {
    Chain& K = C[k];
    const int n = (int)P.size();
    const int Y = K.left - 1;   // -1: none
    const int Z = K.right + 1;  // n: none
    if (Y < 0 && Z >= n) return false;
    Chain* Pc = K.prev >= 0 ? &C[K.prev] : nullptr;
    Chain* Nc = K.next >= 0 ? &C[K.next] : nullptr;

    // Left side: a shared boundary vertex moves only when that lowers the
    // sum of its distances from the two lines; a chain never gives up its pm.
    bool leftOK = false;
    float dY = FLT_MAX;
    bool sharedLeft = Pc != nullptr && Pc->right == K.left;
    if (Y >= 0) {
        dY = chainDist(K, P, Y);
        if (sharedLeft) {
            const int B = K.left;
            float sumB = chainDist(K, P, B) + chainDist(*Pc, P, B);
            float sumY = dY + chainDist(*Pc, P, Y);
            leftOK = sumB > sumY && Pc->right != Pc->pm;
        } else {
            leftOK = true;
        }
    }

    bool rightOK = false;
    float dZ = 0;
    bool sharedRight = Nc != nullptr && Nc->left == K.right;
    if (Z < n) {
        dZ = chainDist(K, P, Z);
        if (sharedRight) {
            const int B = K.right;
            float sumB = chainDist(K, P, B) + chainDist(*Nc, P, B);
            float sumZ = dZ + chainDist(*Nc, P, Z);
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
            float da = chainDist(*Pc, P, Pc->left);
            float db = chainDist(*Pc, P, Pc->right);
            error[K.prev] = da > db ? da : db;
            if (error[K.prev] != error[K.prev]) nan = true;
            other = K.prev;
        }
        K.left = Y;
        error[k] = dY;
    } else {
        if (sharedRight) {
            Nc->left = Nc->left + 1;
            float da = chainDist(*Nc, P, Nc->left);
            float db = chainDist(*Nc, P, Nc->right);
            error[K.next] = da > db ? da : db;
            if (error[K.next] != error[K.next]) nan = true;
            other = K.next;
        }
        K.right = Z;
        error[k] = dZ;
    }
    if (error[k] != error[k]) nan = true;
    return true;
}

// The heap of the growth step is a std heap under before(a, b) = key(a) >
// key(b) (the smallest key on top). The functions below perform the std heap
// algorithms step for step as the standard library of this build does, on
// any entry type with a key, so that ties (and NaN keys) come out in the
// same places.

// std::__adjust_heap: `value` goes into the hole at `hole` of h[0, len).
// The hole runs down to a leaf along the preferred children (the right one
// unless the left one must come first), then the value rises from there
// while its parent must come after it.
template <class E, class KeyOf>
inline void siftLikeStd(E* h, std::size_t len, std::size_t hole, E value, KeyOf key) {
    const std::size_t top = hole;
    std::size_t child = hole;
    if (len >= 2) {
        const std::size_t inner = (len - 1) / 2;
        while (child < inner) {
            child = 2 * (child + 1);
            if (key(h[child]) > key(h[child - 1])) child--;
            h[hole] = h[child];
            hole = child;
        }
        if ((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            h[hole] = h[child - 1];
            hole = child - 1;
        }
    }
    const float v = key(value);
    while (hole > top) {
        const std::size_t parent = (hole - 1) / 2;
        if (!(key(h[parent]) > v)) break;
        h[hole] = h[parent];
        hole = parent;
    }
    h[hole] = value;
}

// std::pop_heap on h[0, len): the top entry goes to h[len - 1].
template <class E, class KeyOf>
inline void popLikeStd(E* h, std::size_t len, KeyOf key) {
    if (len < 2) return;
    E value = h[len - 1];
    h[len - 1] = h[0];
    siftLikeStd(h, len - 1, 0, value, key);
}

// std::make_heap on h[0, len), told whether every key is a number.
// Parents are sifted from the last one back to the root, so the subtrees of
// a parent's children are heaps when its turn comes. A parent whose key is
// strictly below its children's keys is then left as it is: every key on
// its sift's way down is at least the key of the child above it, so above
// the parent's key, and the value rises back to its place. That needs
// ordered keys; with a NaN key every parent is sifted.
template <class E, class KeyOf>
inline void remakeLikeStd(E* h, std::size_t len, bool ordered, KeyOf key) {
    if (len < 2) return;
    std::size_t parent = (len - 2) / 2;
    if (ordered && (len & 1) == 0) {
        // The last parent has a left child only.
        if (!(key(h[parent]) < key(h[2 * parent + 1]))) siftLikeStd(h, len, parent, h[parent], key);
        if (parent == 0) return;
        --parent;
    }
    if (ordered) {
        while (true) {
            const float k = key(h[parent]);
            const std::size_t c = 2 * parent + 1;
            if (!(k < key(h[c]) && k < key(h[c + 1]))) siftLikeStd(h, len, parent, h[parent], key);
            if (parent == 0) return;
            --parent;
        }
    }
    while (true) {
        siftLikeStd(h, len, parent, h[parent], key);
        if (parent == 0) return;
        --parent;
    }
}

inline float keyOfEntry(const HeapEntry& e) { return e.key; }

// One refinement pass over the seed list `W` (in/out: on return it holds the
// chain boundaries). Sets `seeded` when a new seed was inserted and returns
// the largest chain error (0 without chains).
float refinementPass(const std::vector<Point2d>& P, std::vector<int>& W, bool& seeded, c_approx_scratch& st) {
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
    // Every field of every chain is set below.
    const size_t n = W.size() < 2 ? 0 : W.size() - 1;
    st.chains.resize(n);
    st.error.resize(n);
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
        K.prev = (int)c - 1;                        // -1 for the first
        K.next = c + 1 < n ? (int)c + 1 : -1;
        st.error[c] = 0.0f;
    }

    // Growth: the chain with the smallest error grows first. The heap holds
    // the chains by index with a copy of their errors and goes through the
    // same steps as a std heap of the chains would: make_heap, then per step
    // pop_heap, and after a growth the chain back at the end and make_heap
    // again.
    st.heap.resize(n);
    HeapEntry* h = st.heap.data();
    for (size_t c = 0; c < n; ++c) h[c] = HeapEntry{0.0f, (int)c};
    std::make_heap(h, h + n, [](const HeapEntry& a, const HeapEntry& b) { return a.key > b.key; });
    bool nan = false;  // some error is not a number
    size_t len = n;
    while (len > 0) {
        popLikeStd(h, len, keyOfEntry);
        const int k = h[len - 1].chain;
        int other = -1;
        if (expandAt(st.chains, st.error, k, P, nan, other)) {
            h[len - 1].key = st.error[k];
            if (other >= 0) {
                // The neighbour whose boundary moved, if it is still in the
                // heap, takes its new error along.
                for (size_t i = 0; i + 1 < len; ++i) {
                    if (h[i].chain == other) {
                        h[i].key = st.error[(size_t)other];
                        break;
                    }
                }
            }
            remakeLikeStd(h, len, !nan, keyOfEntry);
        } else {
            --len;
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
    remakeLikeStd(h.data(), h.size(), ordered, [&key](int x) { return key[(size_t)x]; });
}

void popMinHeap(std::vector<int>& h, const std::vector<float>& key) {
    popLikeStd(h.data(), h.size(), [&key](int x) { return key[(size_t)x]; });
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
    c_approx_scratch scratch;
    approximatePoints(P, tol, kept, scratch);
}

void approximatePoints(const std::vector<Point2d>& P, double tol, std::vector<int>& kept, c_approx_scratch& st) {
    kept.clear();
    const size_t nverts = P.size();
    if (nverts == 0) return;
    if (nverts == 1) {  // a single vertex is its own simplification
        kept.push_back(0);
        return;
    }
    const size_t maxSize = 2 * nverts + 4;
    // Room for the longest list the passes can make, so that no array grows
    // while they run (kept from an earlier call when there is enough).
    auto room = [](auto& v, size_t size) {
        if (v.capacity() < size) v.reserve(size);
    };
    std::vector<int>& cur = kept;
    room(cur, maxSize + 2);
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
    std::vector<std::vector<int>>& seen = st.seen;  // lists since the last seed
    seen.clear();

    room(st.pairFar, maxSize + 1);
    room(st.chains, maxSize + 1);
    room(st.error, maxSize + 1);
    room(st.heap, maxSize + 1);
    std::vector<int>& W = st.list;
    room(W, maxSize + 2);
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
