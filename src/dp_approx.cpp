// Douglas-Peucker reduction of a linked chain of vertices.
#include "src/dp_approx.h"

#include <cmath>
#include <vector>

#include "src/polygon.h"

namespace quor2d::detail {

void dpReduction(ply_vertex* s, ply_vertex* e, double tol, std::list<ply_vertex*>& out) {
    // Explicit stack instead of recursion, so that long chains cannot
    // exhaust the call stack. A task is either a sub-chain (s, e) to reduce
    // or a kept vertex to emit; pushing "right part, vertex, left part"
    // emits the vertices in chain order.
    struct Task {
        ply_vertex* s;
        ply_vertex* e;  // null: emit s
    };
    std::vector<Task> todo;
    todo.push_back({s, e});
    while (!todo.empty()) {
        Task t = todo.back();
        todo.pop_back();
        if (t.e == nullptr) {
            out.push_back(t.s);
            continue;
        }
        ply_vertex* first = t.s->getNext();
        if (first == t.e || first == nullptr) continue;

        const Point2d& a = t.s->getPos();
        const Point2d& b = t.e->getPos();
        double best = -1;
        ply_vertex* far = nullptr;
        // Strictly inside: stops at e, at the chain's end, or after a full
        // turn of a ring when s == e.
        for (ply_vertex* v = first; v != nullptr && v != t.e && v != t.s; v = v->getNext()) {
            double d = mathtool::distToSeg(a, b, v->getPos());
            if (d > best) {
                best = d;
                far = v;
            }
        }
        if (far == nullptr || !(best > tol)) continue;
        todo.push_back({far, t.e});
        todo.push_back({far, nullptr});
        todo.push_back({t.s, far});
    }
}

void dp_approximate(ply_vertex* s, ply_vertex* e, double tol, std::list<ply_vertex*>& out) {
    out.clear();
    dpReduction(s, e, tol, out);
}

}  // namespace quor2d::detail
