// Bridge decomposition: the region of a pocket (between its boundary chain
// and its bridge) is decomposed by a child decomposer, and every cut the
// child chooses becomes the bridge of a kid pocket.
#include <cmath>
#include <map>

#include "src/bpc.h"
#include "src/quor.h"

void c_quor::decompose_bridge(c_BPC* node) {
    ply_vertex* start = node->bridge_start;
    ply_vertex* end = node->bridge_end;

    // A pocket region smaller than tau across holds no vertex at tau or more
    // from any bridge of its own (every such distance is at most the
    // diagonal of its bounding box), so its decomposition finds no notch and
    // no cut: the node gets no kids, and the region need not be built. The
    // margin keeps the distances' rounding to float on the safe side.
    {
        const Point2d& p0 = end->getPos();
        double lo[2] = {p0[0], p0[1]}, hi[2] = {p0[0], p0[1]};
        for (ply_vertex* v = end; v != start;) {
            v = v->getPre();
            const Point2d& p = v->getPos();
            for (int c = 0; c < 2; ++c) {
                if (p[c] < lo[c]) lo[c] = p[c];
                if (p[c] > hi[c]) hi[c] = p[c];
            }
        }
        if (std::hypot(hi[0] - lo[0], hi[1] - lo[1]) < 0.99 * tau) return;
    }

    // The pocket chain in reverse order: counter-clockwise once closed.
    c_ply ring(c_ply::POUT);
    ring.beginPoly();
    for (ply_vertex* v = end;; v = v->getPre()) {
        ring.addVertex(v->getPos()[0], v->getPos()[1], false);
        if (v == start) break;
    }
    ring.endPoly(false);

    const Point2d& first = ring.getHead()->getPos();
    const Point2d& e = end->getPos();
    if (!(std::fabs(first[0] - e[0]) <= 1e-10 && std::fabs(first[1] - e[1]) <= 1e-10))
        QUOR_ASSERT(false, "src/quor");

    std::map<const ply_vertex*, ply_vertex*> copyOf;
    {
        ply_vertex* c = ring.getHead();
        ply_vertex* v = end;
        do {
            copyOf[c] = v;
            c = c->getNext();
            v = v->getPre();
        } while (c != ring.getHead());
    }

    {
        c_polygon region;
        region.push_back(ring);
        region.build_all();

        c_quor child;
        child.cuts_only = true;
        child.build(region, tau, false);

        for (const c_diagonal& cut : child.cuts) {
            ply_vertex* t1 = copyOf[cut.getV1()];
            ply_vertex* t2 = copyOf[cut.getV2()];
            c_BPC* kid = new c_BPC();
            if (t1 != nullptr && t2 != nullptr && kid->build(t2, t1) &&
                kid->bridge_start->getNext() != kid->bridge_end) {
                node->kids.push_back(kid);
                kid->parent = node;
            } else {
                delete kid;
            }
        }
        // The child and the region go out of scope here; the kids refer to
        // boundary vertices only.
    }
    ring.destroy();
}
