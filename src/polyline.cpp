/*
 * Grows an open vertex chain at its tail, computes the vertices' derived data once the links
 * exist, and frees the chain by following those links.
 */
#include "src/polygon.h"

namespace quor2d::detail {

void c_plyline::beginPoly() {
    head = tail = nullptr;
    vertices.clear();
}

ply_vertex* c_plyline::addVertex(double x, double y, bool /*flag*/) {
    ply_vertex* v = new ply_vertex(Point2d(x, y));
    if (tail != nullptr) {
        tail->next = v;
        v->pre = tail;
    } else {
        head = v;
    }
    tail = v;
    // Taken before the push, so vid is the index in vertices: 0 for the first.
    v->vid = (int)vertices.size();
    vertices.push_back(v);
    return v;
}

void c_plyline::endPoly() {
    // Waits for complete links, since a normal belongs to the edge towards the successor.
    for (ply_vertex* v = head; v != nullptr; v = v->next) v->computeExtraInfo();
}

void c_plyline::destroy() {
    ply_vertex* v = head;
    while (v != nullptr) {
        // Saved first, because the delete invalidates v->next.
        ply_vertex* n = v->next;
        delete v;
        v = n;
        if (v == head) break;  // tolerate a chain that was closed by someone
    }
    head = tail = nullptr;
    vertices.clear();
}

}  // namespace quor2d::detail
