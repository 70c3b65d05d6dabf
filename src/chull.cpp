// Convex hulls: Melkman's on-line hull of a simple chain of ring vertices,
// and the monotone-chain hull of a point set.
#include "src/chull.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "src/polygon.h"

namespace quor2d::detail {

namespace {

// Left-turn value of p -> q -> r: positive when r lies strictly to the left
// of the directed line p->q.
inline double leftTurn(const Point2d& a, const Point2d& b, const Point2d& c) {
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

// A vertex is kept only on a strict left turn; zero and NaN count as "not left".
inline bool isLeft(const Point2d& p, const Point2d& q, const Point2d& r) { return leftTurn(p, q, r) > 0; }

// The working deque, on one array of chain indices: the hull grows by at
// most one entry at each end per vertex of the chain, so an array with that
// much room on both sides of its middle holds it without any allocation per
// push. Positions are read from the chain's position array.
struct hull_deque {
    const Point2d* P;
    std::vector<int> d;
    size_t bot = 0, top = 0;  // the entries are d[bot..top]

    hull_deque(const Point2d* pts, size_t room) : P(pts), d(2 * room + 8) {
        bot = room + 2;
        top = bot + 2;
        d[bot] = 1;
        d[bot + 1] = 0;
        d[bot + 2] = 1;
    }
    size_t size() const { return top - bot + 1; }
    const Point2d& front() const { return P[d[bot]]; }
    const Point2d& back() const { return P[d[top]]; }
    const Point2d& botNext() const { return P[d[bot + 1]]; }
    const Point2d& topPrev() const { return P[d[top - 1]]; }
    void pop_back() { --top; }
    void pop_front() { ++bot; }
    void push_back(int v) { d[++top] = v; }
    void push_front(int v) { d[--bot] = v; }
};

// Pops the top end while v does not make a strict left turn with the top
// edge. The top end is never popped below two entries: when the hull so far
// is a segment and v continues it, the bottom loop then drops the nearer
// end, so the extreme vertex of the segment survives.
void updateHullTop(const Point2d& v, hull_deque& hull) {
    while (hull.size() > 2 && !isLeft(hull.topPrev(), hull.back(), v)) hull.pop_back();
}

// Pops the bottom end while the bottom edge does not turn strictly left to v.
void updateHullBot(const Point2d& v, hull_deque& hull) {
    while (hull.size() > 1 && !isLeft(hull.front(), hull.botNext(), v)) hull.pop_front();
}

// The hull of the chain P[0], P[1], ..., P[m-1] (m >= 2), as indices into
// it, appended to `out`.
void hullOfChain(const Point2d* P, size_t m, std::vector<int>& out) {
    // D = [1, 0, 1]: both ends of the deque are always the same vertex.
    hull_deque hull(P, m - 2);
    for (size_t i = 2; i < m; ++i) {
        const Point2d& v = P[i];
        // Strictly inside the running hull: nothing changes. Otherwise the
        // test that failed is the first test of its popping loop, so that
        // loop starts with the pop (the deque holds at least three entries
        // here); a top test that passed means the top loop pops nothing.
        if (!isLeft(hull.topPrev(), hull.back(), v)) {
            hull.pop_back();
            updateHullTop(v, hull);
            updateHullBot(v, hull);
        } else if (!isLeft(hull.front(), hull.botNext(), v)) {
            hull.pop_front();
            updateHullBot(v, hull);
        } else {
            continue;
        }
        hull.push_back((int)i);
        hull.push_front((int)i);
    }
    hull.pop_back();  // the duplicate of the front
    out.insert(out.end(), hull.d.begin() + (std::ptrdiff_t)hull.bot, hull.d.begin() + (std::ptrdiff_t)hull.top + 1);
}

}  // namespace

void hull2d(ply_vertex* s, ply_vertex* e, hull_list& out) {
    if (s == nullptr) return;
    ply_vertex* s1 = s->getNext();
    if (s1 == nullptr) {  // a one-vertex open chain
        out.push_back(s);
        return;
    }
    ply_vertex* stop = e->getNext();

    // The chain s, s1, ... up to e (the whole ring and s again when e is s),
    // with its positions read once.
    size_t length = 2;
    for (ply_vertex* v = s1->getNext(); v != stop && v != nullptr; v = v->getNext()) ++length;
    std::vector<ply_vertex*> chain;
    chain.reserve(length);
    chain.push_back(s);
    chain.push_back(s1);
    for (ply_vertex* v = s1->getNext(); v != stop && v != nullptr; v = v->getNext()) chain.push_back(v);
    std::vector<Point2d> P;
    P.reserve(chain.size());
    for (ply_vertex* v : chain) P.push_back(v->getPos());

    // The hull is built apart and appended to the end of `out`, so entries
    // already in `out` are kept untouched.
    std::vector<int> idx;
    hullOfChain(P.data(), P.size(), idx);
    out.reserve(out.size() + idx.size());
    for (int i : idx) out.push_back(chain[(size_t)i]);
}

void hull2dPoints(const std::vector<Point2d>& pts, std::vector<int>& hull) {
    hull.clear();
    if (pts.empty()) return;
    if (pts.size() == 1) {
        hull.push_back(0);
        return;
    }
    hullOfChain(pts.data(), pts.size(), hull);
}

void hullOfPoints(const std::vector<Point2d>& pts, std::vector<size_t>& hull) {
    const size_t n = pts.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&pts](size_t a, size_t b) {
        return pts[a][0] < pts[b][0] || (pts[a][0] == pts[b][0] && pts[a][1] < pts[b][1]);
    });
    // Twice the signed area of the triangle o, a, b.
    auto cross = [&pts](size_t o, size_t a, size_t b) {
        return (pts[a][0] - pts[o][0]) * (pts[b][1] - pts[o][1]) - (pts[a][1] - pts[o][1]) * (pts[b][0] - pts[o][0]);
    };
    // The lower chain left to right, then the upper chain right to left;
    // each pass drops its last point, the first of the other pass.
    hull.clear();
    for (int pass = 0; pass < 2; ++pass) {
        const size_t base = hull.size();
        for (size_t k = 0; k < n; ++k) {
            size_t i = pass == 0 ? order[k] : order[n - 1 - k];
            while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), i) <= 0) hull.pop_back();
            hull.push_back(i);
        }
        if (!hull.empty()) hull.pop_back();
    }
}

}  // namespace quor2d::detail
