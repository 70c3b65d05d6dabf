// Melkman's on-line convex hull of a simple chain of ring vertices.
#include "src/chull.h"

#include <cstddef>
#include <vector>

#include "src/polygon.h"

namespace {

// Left-turn value of p -> q -> r: positive when r lies strictly to the left
// of the directed line p->q.
inline double leftTurn(const ply_vertex* p, const ply_vertex* q, const ply_vertex* r) {
    const Point2d& a = p->getPos();
    const Point2d& b = q->getPos();
    const Point2d& c = r->getPos();
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

// A vertex is kept only on a strict left turn; zero and NaN count as "not left".
inline bool isLeft(const ply_vertex* p, const ply_vertex* q, const ply_vertex* r) {
    return leftTurn(p, q, r) > 0;
}

// The working deque, on one array: the hull grows by at most one entry at
// each end per vertex of the chain, so an array with that much room on
// both sides of its middle holds it without any allocation per push.
struct hull_deque {
    std::vector<ply_vertex*> d;
    size_t bot = 0, top = 0;  // the entries are d[bot..top]

    hull_deque(size_t room, ply_vertex* s, ply_vertex* s1) : d(2 * room + 8) {
        bot = room + 2;
        top = bot + 2;
        d[bot] = s1;
        d[bot + 1] = s;
        d[bot + 2] = s1;
    }
    size_t size() const { return top - bot + 1; }
    ply_vertex* front() const { return d[bot]; }
    ply_vertex* back() const { return d[top]; }
    ply_vertex* botNext() const { return d[bot + 1]; }
    ply_vertex* topPrev() const { return d[top - 1]; }
    void pop_back() { --top; }
    void pop_front() { ++bot; }
    void push_back(ply_vertex* v) { d[++top] = v; }
    void push_front(ply_vertex* v) { d[--bot] = v; }
};

// Pops the top end while v does not make a strict left turn with the top
// edge. The top end is never popped below two entries: when the hull so far
// is a segment and v continues it, the bottom loop then drops the nearer
// end, so the extreme vertex of the segment survives.
void updateHullTop(ply_vertex* v, hull_deque& hull) {
    while (hull.size() > 2 && !isLeft(hull.topPrev(), hull.back(), v)) hull.pop_back();
}

// Pops the bottom end while the bottom edge does not turn strictly left to v.
void updateHullBot(ply_vertex* v, hull_deque& hull) {
    while (hull.size() > 1 && !isLeft(hull.front(), hull.botNext(), v)) hull.pop_front();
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

    size_t rest = 0;
    for (ply_vertex* v = s1->getNext(); v != stop && v != nullptr; v = v->getNext()) ++rest;

    // The deque is built apart and appended to the end of `out`, so entries
    // already in `out` are kept untouched.
    // D = [s1, s0, s1]: both ends of the deque are always the same vertex.
    hull_deque hull(rest, s, s1);

    for (ply_vertex* v = s1->getNext(); v != stop && v != nullptr; v = v->getNext()) {
        // Strictly inside the running hull: nothing changes.
        if (isLeft(hull.topPrev(), hull.back(), v) && isLeft(hull.front(), hull.botNext(), v)) continue;
        updateHullTop(v, hull);
        updateHullBot(v, hull);
        hull.push_back(v);
        hull.push_front(v);
    }
    hull.pop_back();  // the duplicate of the front
    out.insert(out.end(), hull.d.begin() + hull.bot, hull.d.begin() + hull.top + 1);
}
