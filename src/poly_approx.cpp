// Chain-method polyline simplification.
#include "src/poly_approx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include "src/assertion.h"
#include "src/dp_approx.h"
#include "src/polygon.h"

namespace quor2d::detail {

namespace {

// The chain method works on the polyline as an array of positions: a vertex
// is its index along the polyline (head is 0, tail is n - 1), so the
// predecessor of i is i - 1 and its successor i + 1.

// The farthest vertex of a stretch, on indices (the tests compare it with
// furthest() of the linked-vertex form, tests/pointer_chain.h): the first
// index from s to e (inclusive; the scan stops at the end of the polyline
// if it does not meet e) farthest from the line s-e, or e when none lies off it. `dist` receives that farthest line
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

// One growth step of chain k on indices, with the rules, sums and ties of
// expand() of the linked-vertex form the tests keep; error[c] is the error of chain c. Sets `nan` when an error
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
    // The farthest vertex of every pair is kept: the chains below need it again for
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
        K.prev = (int)c - 1;  // -1 for the first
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

// The lists a pass over `list` can end with, whatever the order in which
// its chains grow. The heap hands out the chains in an order that depends on
// ties between equal errors, on NaN errors and on how many chains there are;
// instead of that order this takes every sequence of growth steps the heap
// could make: from the chains before they grow (error 0), while every error
// is a number a chain of least error among those that can grow grows next
// (the heap hands out a least error first, and the chains it hands out
// before that cannot grow and never can again in this pass, see
// approximatePoints), and once an error has been NaN any chain that can
// grow may.
// The seed and the chains are made as refinementPass makes them (the
// normal without the warning for a zero vector: the same quotient).
// Adds the final lists to `outs` and returns true, or returns false when a
// sequence ends with a largest error below tol or more than `budget` states
// would have to be visited.
bool passOutcomes(const std::vector<Point2d>& P, const std::vector<int>& list, double tol, size_t& budget,
                  std::vector<std::vector<int>>& outs) {
    std::vector<int> W = list;
    float best = -FLT_MAX;
    size_t bestPair = 0;
    int bestSeed = -1;
    for (size_t i = 0; i + 1 < W.size(); ++i) {
        float S;
        const int f = furthestAt(P, W[i], W[i + 1], S);
        if (f == W[i] || f == W[i + 1]) continue;
        if (S > best) {
            best = S;
            bestPair = i;
            bestSeed = f;
        }
    }
    if (bestSeed >= 0) W.insert(W.begin() + (std::ptrdiff_t)bestPair + 1, bestSeed);
    const size_t n = W.size() - 1;
    std::vector<Chain> start(n);
    for (size_t c = 0; c < n; ++c) {
        float unused;
        Chain& K = start[c];
        K.pm = K.left = K.right = furthestAt(P, W[c], W[c + 1], unused);
        const Vector2d d = P[W[c + 1]] - P[W[c]];
        const double len = d.norm();
        K.normal[0] = d[1] / len;
        K.normal[1] = -(d[0] / len);
        K.prev = (int)c - 1;
        K.next = c + 1 < n ? (int)c + 1 : -1;
    }

    // A state: left, right and the float bits of the error of every chain
    // (pm, normal and neighbours never change during a pass), and whether
    // an error has been NaN on the way: the heap may stay out of order
    // after a NaN key has been in it, even once that error is a number.
    typedef std::vector<uint32_t> State;
    auto pack = [n](const std::vector<Chain>& C, const std::vector<float>& err, bool wasNaN) {
        State s(3 * n + 1);
        for (size_t c = 0; c < n; ++c) {
            s[3 * c] = (uint32_t)C[c].left;
            s[3 * c + 1] = (uint32_t)C[c].right;
            std::memcpy(&s[3 * c + 2], &err[c], sizeof(float));
            if (err[c] != err[c]) wasNaN = true;
        }
        s[3 * n] = wasNaN ? 1 : 0;
        return s;
    };
    auto unpack = [&start, n](const State& s, std::vector<Chain>& C, std::vector<float>& err) {
        C = start;
        err.resize(n);
        for (size_t c = 0; c < n; ++c) {
            C[c].left = (int)s[3 * c];
            C[c].right = (int)s[3 * c + 1];
            std::memcpy(&err[c], &s[3 * c + 2], sizeof(float));
        }
    };
    std::set<State> visited;
    std::vector<State> todo;
    todo.push_back(pack(start, std::vector<float>(n, 0.0f), false));
    visited.insert(todo.back());
    std::vector<Chain> C, G;
    std::vector<float> err, gerr;
    std::vector<std::pair<float, State>> succ;  // key before growing, state after
    while (!todo.empty()) {
        State s = std::move(todo.back());
        todo.pop_back();
        unpack(s, C, err);
        const bool ordered = s[3 * n] == 0;
        succ.clear();
        for (size_t k = 0; k < n; ++k) {
            G = C;
            gerr = err;
            bool nan = false;
            int other = -1;
            if (expandAt(G, gerr, (int)k, P, nan, other)) succ.push_back({err[k], pack(G, gerr, !ordered)});
        }
        if (!succ.empty()) {
            float least = FLT_MAX;
            for (const auto& e : succ)
                if (e.first < least) least = e.first;
            for (auto& e : succ) {
                if (ordered && e.first != least) continue;
                if (visited.insert(e.second).second) {
                    if (budget == 0) return false;
                    --budget;
                    todo.push_back(std::move(e.second));
                }
            }
            continue;
        }
        // A final state: its list and largest error, as a pass takes them.
        std::vector<int> out;
        out.push_back(C[0].left);
        float maxErr = 0;
        for (size_t c = 0; c < n; ++c) {
            out.push_back(C[c].right);
            if (err[c] > maxErr) maxErr = err[c];
        }
        if (tol > (double)maxErr) return false;
        if (std::find(outs.begin(), outs.end(), out) == outs.end()) outs.push_back(out);
    }
    return true;
}

// True when the two lists hold the same vertices (in either, a vertex may
// be repeated any number of times).
bool sameVertices(const std::vector<int>& a, const std::vector<int>& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] != b[j]) return false;
        const int x = a[i];
        while (i < a.size() && a[i] == x) ++i;
        while (j < b.size() && b[j] == x) ++j;
    }
    return i == a.size() && j == b.size();
}

// Most entries of one vertex in a row that make a difference to a pass: 3
// for an inner vertex, 2 for the tail.
inline size_t runCap(int x, int last) { return x == last ? 2 : 3; }

// `list` with every run of one vertex cut to runCap entries.
std::vector<int> cutRuns(const std::vector<int>& list, int last) {
    std::vector<int> r;
    for (size_t i = 0; i < list.size();) {
        size_t j = i;
        while (j < list.size() && list[j] == list[i]) ++j;
        r.insert(r.end(), std::min(j - i, runCap(list[i], last)), list[i]);
        i = j;
    }
    return r;
}

// True when no pass from `list` on can end the loop (every pass from every
// list the passes can reach has a largest error of at least tol, whatever
// the order of growth), as far as that can be worked out within a few
// thousand states; false otherwise or when it cannot be worked out (also for
// lists of more than 64 entries with runs cut, and after 4 tries in one
// call). Lists
// are taken with their runs cut (cutRuns): a run at its cap stands for any
// longer run. `tried` holds the cut lists a call already started from.
bool passesCannotFit(const std::vector<Point2d>& P, const std::vector<int>& list, double tol,
                     std::vector<std::vector<int>>& tried) {
    const int last = (int)P.size() - 1;
    std::vector<int> first = cutRuns(list, last);
    // Following every order costs about the square of the number of chains
    // per state; long lists, and calls that have tried often, are left to
    // the bound.
    if (first.size() > 64 || tried.size() >= 4) return false;
    if (std::find(tried.begin(), tried.end(), first) != tried.end()) return false;
    tried.push_back(first);
    size_t budget = 1 << 12;
    std::vector<std::vector<int>> reached = {first};
    std::vector<std::vector<int>> outs;
    for (size_t q = 0; q < reached.size(); ++q) {
        if (reached.size() > 256) return false;
        const std::vector<int> A = reached[q];
        outs.clear();
        if (!passOutcomes(P, A, tol, budget, outs)) return false;
        // The vertices whose run in A is at its cap: the list it stands for
        // may hold more of them, idle chains that leave as many more entries
        // in the pass's list, next to the first chain of the run.
        std::vector<int> capped;
        for (size_t i = 0; i < A.size();) {
            size_t j = i;
            while (j < A.size() && A[j] == A[i]) ++j;
            if (j - i == runCap(A[i], last)) capped.push_back(A[i]);
            i = j;
        }
        size_t combos = 1;
        for (int x : capped) combos *= runCap(x, last) + 1;
        if (combos > 64) return false;
        for (const std::vector<int>& O : outs) {
            for (size_t m = 0; m < combos; ++m) {
                std::vector<int> next = O;
                size_t code = m;
                for (int x : capped) {
                    const size_t extra = code % (runCap(x, last) + 1);
                    code /= runCap(x, last) + 1;
                    next.insert(std::lower_bound(next.begin(), next.end(), x), extra, x);
                }
                next = cutRuns(next, last);
                if (std::find(reached.begin(), reached.end(), next) == reached.end()) reached.push_back(next);
            }
        }
    }
    return true;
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

void c_approx_scratch::releaseLarge() {
    const size_t large = (size_t)1 << 16;
    auto release = [large](auto& v) {
        if (v.capacity() > large) std::remove_reference_t<decltype(v)>().swap(v);
    };
    release(pairFar);
    release(chains);
    release(error);
    release(heap);
    release(list);
    release(pts);
    release(kept);
    for (std::vector<int>& s : seen) release(s);
    for (std::vector<int>& s : tried) release(s);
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
    // The longest list the loop lets a pass make (about 2 n for n vertices,
    // see below). The arrays of the passes are not reserved for it: a
    // simplification usually keeps a small part of the chain, and a run
    // keeps one working storage for all its chains, so room for 2 n entries
    // of the longest chain (some 130 bytes per vertex) would stay taken for
    // the rest of the run. They grow with the lists instead.
    const size_t usual = 2 * nverts + 4;
    std::vector<int>& cur = kept;
    cur.push_back(0);
    cur.push_back((int)nverts - 1);

    // Passes add at most one seed each; the loop ends when every chain fits
    // within tol. That need not happen; a repeated entry (x, x) of the list
    // makes a chain on a zero-length pair, whose normal and distances are
    // NaN, and (0,0), (3,0), (4,-2), (5,0) at tol 0.25 gains one repeated
    // (5,0) per pass and never fits. The loop also ends
    //  - for tol <= 0 or NaN, which no error can undercut so that the loop
    //    as defined never ends, after the first pass that inserts no seed
    //    or once the list holds more than 2 n + 4 entries for n vertices;
    //  - for any tol when passes without a new seed come back to a list seen
    //    since the last seed: a pass is a function of its list alone, so the
    //    passes would repeat forever;
    //  - for tol > 0 when no later pass can fit, whatever the order of
    //    growth in it (passesCannotFit, tried after a pass that leaves the
    //    same vertices in the list):
    //    (a) Within a pass, a chain that cannot grow when the heap hands it
    //        out cannot grow later in that pass. Each side it has is either
    //        free (and then it could grow) or a boundary shared with its
    //        neighbour, and a shared boundary only moves when one of the two
    //        chains takes it; it takes it only when the sum of the distances
    //        from the two lines is smaller at the next vertex, so afterwards
    //        the other chain's test at the new boundary fails (also where it
    //        failed before because the boundary was the neighbour's pm). So
    //        the heap's growth is one sequence of steps, each by a chain that
    //        can grow, ending when none can; until some error is NaN the
    //        heap (a valid heap then) hands out a least error first, so the
    //        step is by a chain of least error among those that can grow.
    //        passOutcomes follows every such sequence.
    //    (b) The seed depends only on the pairs of distinct entries; a pair
    //        (x, x) gives no seed.
    //    (c) In a run of x, the chain of a pair (x, x) between two more such
    //        chains, or after one at the tail, cannot grow from the start
    //        (NaN sums on both sides, no vertex past the tail) and changes
    //        nothing; its neighbours see on that side a NaN chain sharing x
    //        (or no vertex) whether it is there or not. So a list whose runs
    //        are longer than 3 entries (2 at the tail) has the passes of the
    //        list with those runs cut, plus idle chains that add as many
    //        entries of x to the pass's list (cutRuns).
    //    By (a)-(c) every list the loop makes from here on, with its runs
    //    cut, is among the lists passesCannotFit reaches, and every pass has
    //    a largest error that one of the sequences it followed has. When
    //    none of those fits, the loop can no longer end. (0,0), (3,1),
    //    (4,0), (6,0), (7,-2), (9,-2), (10,0) at tol 0.25 adds a repeat on
    //    each of 15 passes and then fits, keeping every vertex: there some
    //    order of growth fits, and the rule lets the loop run.
    //  - for tol > 0 as a safety bound, when the list grows past 2 n + 260
    //    entries. What the rule above leaves out are passes where an order
    //    of growth that the heap's layout of equal errors may or may not
    //    take would fit, and lists whose passes take more states to follow
    //    than it allows itself; passes there may add repeats for a long
    //    while and then end (on small random chains some ended after more
    //    than 20 n entries, at most 253 for n up to 11). Each pass costs
    //    about the square of the list's length, so a list that never fits
    //    costs about the cube of the bound: the bound gives small chains
    //    room beyond what was seen to end and adds a constant to the 2 n + 4
    //    of a long one, which the many vees (0,0), (3,0), (4,-2) repeated
    //    along a line already make costly. On the shapes of the corpus no
    //    list comes near it.
    // Every pass that inserts a seed grows the list by exactly one entry, so
    // these rules bound the number of passes on any input.
    std::vector<std::vector<int>>& seen = st.seen;  // lists since the last seed
    seen.clear();
    st.tried.clear();

    std::vector<int>& W = st.list;
    const bool canFit = tol > 0;
    const size_t cap = canFit ? usual + 256 : usual;
    while (true) {
        W = cur;
        bool seeded = false;
        float maxErr = refinementPass(P, W, seeded, st);
        if (seeded) seen.clear();
        else if (seen.empty()) seen.push_back(cur);
        cur.swap(W);  // W: the list before the pass
        if (tol > (double)maxErr) break;
        if (!seeded) {
            if (!canFit) break;
            if (std::find(seen.begin(), seen.end(), cur) != seen.end()) break;
            seen.push_back(cur);
        }
        if (canFit && sameVertices(W, cur) && passesCannotFit(P, cur, tol, st.tried)) break;
        if (cur.size() > cap) break;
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

}  // namespace quor2d::detail
