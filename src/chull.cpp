// Melkman's on-line convex hull of a simple chain of ring vertices.
#include "src/chull.h"

#include <deque>
#include <iterator>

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

// The working deque: a std::deque takes its storage in blocks, where a list
// would allocate a node for every push of the scan.
typedef std::deque<ply_vertex*> hull_deque;

inline ply_vertex* topPrev(const hull_deque& d) { return d[d.size() - 2]; }
inline ply_vertex* botNext(const hull_deque& d) { return d[1]; }

// Pops the top end while v does not make a strict left turn with the top
// edge. The top end is never popped below two entries: when the hull so far
// is a segment and v continues it, the bottom loop then drops the nearer
// end, so the extreme vertex of the segment survives.
void updateHullTop(ply_vertex* v, hull_deque& hull) {
    while (hull.size() > 2 && !isLeft(topPrev(hull), hull.back(), v)) hull.pop_back();
}

// Pops the bottom end while the bottom edge does not turn strictly left to v.
void updateHullBot(ply_vertex* v, hull_deque& hull) {
    while (hull.size() > 1 && !isLeft(hull.front(), botNext(hull), v)) hull.pop_front();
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

    // The deque is built apart and appended to the end of `out`, so entries
    // already in `out` are kept untouched.
    hull_deque hull;
    // D = [s1, s0, s1]: both ends of the deque are always the same vertex.
    hull.push_back(s);
    hull.push_back(s1);
    hull.push_front(s1);

    for (ply_vertex* v = s1->getNext(); v != stop && v != nullptr; v = v->getNext()) {
        // Strictly inside the running hull: nothing changes.
        if (isLeft(topPrev(hull), hull.back(), v) && isLeft(hull.front(), botNext(hull), v)) continue;
        updateHullTop(v, hull);
        updateHullBot(v, hull);
        hull.push_back(v);
        hull.push_front(v);
    }
    hull.pop_back();  // the duplicate of the front
    out.insert(out.end(), hull.begin(), hull.end());
}
