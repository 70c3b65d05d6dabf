#include "src/holediag.h"

#include <cmath>

#include "src/polygon.h"

namespace quor2d::detail {

namespace {

bool isHoleFeature(const ply_vertex* v) {
    return v->getExtra().linked_ply != nullptr && v->getExtra().other_v != nullptr;
}

// Boundary walk from `from` towards `to` that stops once the walked length
// reaches `limit`; the edge into `to` is not counted. One lap at most.
bool reachesWithin(const ply_vertex* from, const ply_vertex* to, double limit) {
    double sum = 0;
    const ply_vertex* cur = from;
    while (sum < limit) {
        const ply_vertex* nx = cur->getNext();
        if (nx == nullptr) return false;
        if (nx == to) return true;
        if (nx == from) return false;  // a full lap: `to` is not on this ring
        const Point2d& p = cur->getPos();
        const Point2d& q = nx->getPos();
        double dx = q[0] - p[0];
        double dy = q[1] - p[1];
        sum += std::sqrt((float)(dx * dx + dy * dy));
        cur = nx;
    }
    return false;
}

}  // namespace

bool isHoleDiagonalValid(const ply_vertex* a, const ply_vertex* b) {
    const ply_vertex* h;
    const ply_vertex* x;
    if (isHoleFeature(a)) {
        h = a;
        x = b;
    } else if (isHoleFeature(b)) {
        h = b;
        x = a;
    } else {
        return true;
    }

    // The feature neighbours of h on its input ring, found through h's copy
    // in the simplified ring.
    const ply_vertex* k = h->getExtra().other_v;
    const ply_vertex* kp = k->getPre();
    const ply_vertex* kn = k->getNext();
    const ply_vertex* P = kp ? kp->getExtra().other_v : nullptr;
    const ply_vertex* N = kn ? kn->getExtra().other_v : nullptr;

    for (const ply_vertex* cur = h->getPre(); cur != nullptr; cur = cur->getPre()) {
        if (cur == x) return false;
        if (cur == P || cur == h) break;
    }
    for (const ply_vertex* cur = h->getNext(); cur != nullptr; cur = cur->getNext()) {
        if (cur == x) return false;
        if (cur == N || cur == h) break;
    }
    return true;
}

bool checkCutSkinny(const ply_vertex* a, const ply_vertex* b, double w) {
    if (a == b) return true;
    if (reachesWithin(a, b, 2 * w)) return true;
    if (reachesWithin(b, a, 3 * w)) return true;
    return false;
}

}  // namespace quor2d::detail
