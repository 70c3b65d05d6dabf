#include "src/diagonal2.h"

#include <cmath>

#include "src/assertion.h"
#include "src/polygon.h"

namespace quor2d::detail {

void c_diagonal::setEndPoints(ply_vertex* a, ply_vertex* b) {
    v1 = a;
    v2 = b;
    if (a == nullptr || b == nullptr) {
        length = 0;
        return;
    }
    const Point2d& p = a->getPos();
    const Point2d& q = b->getPos();
    double dx = p[0] - q[0];
    double dy = p[1] - q[1];
    length = std::sqrt(dx * dx + dy * dy);
}

ply_vertex* c_diagonal::getOther(ply_vertex* v) const {
    if (v == v1) return v2;
    if (v == v2) return v1;
    QUOR_ASSERT_LINE(false, "src/diagonal2", 28);
}

// Angle at o swept counter-clockwise from the ray o->b to the ray o->a.
double c_diagonal::angleAt(const Point2d& a, const Point2d& o, const Point2d& b) const {
    Vector2d u = (a - o).normalize();
    Vector2d w = b - o;
    double x = 0 + u[0] * w[0] + u[1] * w[1];
    // The radicand is |w|^2 sin^2; rounding can push it just below zero when w
    // runs along u, which must give 0 rather than NaN.
    double r = (w[0] * w[0] + w[1] * w[1]) - x * x;
    double y = std::sqrt(r > 0 ? r : 0.0);
    double theta = std::atan2(y, x);
    double s = (o[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (o[1] - a[1]);
    if (s > 0) return theta;
    if (s < 0) return PI2_F - theta;
    return PI_F;
}

int c_diagonal::compareAngle(const Point2d& a, const Point2d& o, const Point2d& b, double limit) const {
    if (limit != PI_F) {
        const double angle = angleAt(a, o, b);
        return angle < limit ? -1 : angle >= limit ? 1 : 0;
    }
    // angleAt's arc tangent lies in [0, pi], and pi < PI_F < 2 PI_F - pi: a
    // left turn (s > 0) gives an angle below PI_F, a right turn one above it,
    // and neither gives PI_F itself. The arc tangent is not a number exactly
    // when x is not (its y never is). The same expressions as there, with
    // the same side effect of normalize on a zero vector.
    Vector2d u = (a - o).normalize();
    Vector2d w = b - o;
    double x = 0 + u[0] * w[0] + u[1] * w[1];
    double s = (o[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (o[1] - a[1]);
    if (s > 0) return std::isnan(x) ? 0 : -1;
    if (s < 0) return std::isnan(x) ? 0 : 1;
    return 1;
}

namespace {

// Distance of p from the segment s-e, rounded to single precision at the
// points where the sector thresholds were tuned.
double sectorDist(const Point2d& p, const Point2d& s, const Point2d& e) {
    Vector2d ps = p - s;
    Vector2d es = e - s;
    float g = (float)std::sqrt(es[0] * es[0] + es[1] * es[1]);
    double d;
    if (g == 0) {
        d = std::sqrt(ps[0] * ps[0] + ps[1] * ps[1]);
    } else {
        float t = (float)((ps[0] * es[0] + ps[1] * es[1]) / (double)g);
        if (t < 0) {
            d = std::sqrt(ps[0] * ps[0] + ps[1] * ps[1]);
        } else if (t > g) {
            Vector2d pe = p - e;
            d = std::sqrt(pe[0] * pe[0] + pe[1] * pe[1]);
        } else {
            d = std::fabs(ps[0] * es[1] - ps[1] * es[0]) / (double)g;
        }
    }
    return (double)(float)d;
}

}  // namespace

bool c_diagonal::is_resolving(ply_vertex* v, double tau, double maxAngle) const {
    if (!v->getExtra().isPM()) return true;
    const Point2d& o = getOther(v)->getPos();
    const Point2d& q = v->getPos();
    const Point2d& p = v->getExtra().getDihedralPre()->getPos();
    const Point2d& n = v->getExtra().getDihedralNext()->getPos();

    const int a1 = compareAngle(p, q, o, maxAngle);
    const int a2 = compareAngle(o, q, n, maxAngle);
    if (a1 < 0 && a2 < 0) return true;
    if (a1 > 0 && sectorDist(q, o, p) > tau) return false;
    if (a2 > 0) return sectorDist(q, o, n) <= tau;
    return true;
}

bool c_diagonal::is_resolving(const c_diagonal& other, ply_vertex* v, double tau, double maxAngle) const {
    if (!v->getExtra().isPM()) return true;
    const Point2d& o1 = getOther(v)->getPos();
    const Point2d& o2 = other.getOther(v)->getPos();
    const Point2d& q = v->getPos();
    const Point2d& p = v->getExtra().getDihedralPre()->getPos();
    const Point2d& n = v->getExtra().getDihedralNext()->getPos();

    const int a1 = compareAngle(p, q, o1, maxAngle);
    const int a2 = compareAngle(o1, q, o2, maxAngle);
    const int a3 = compareAngle(o2, q, n, maxAngle);
    if (a1 < 0 && a2 < 0 && a3 < 0) return true;
    if (a1 > 0 && sectorDist(q, o1, p) > tau) return false;
    if (a2 > 0 && sectorDist(q, o2, o1) > tau) return false;
    if (a3 > 0) return sectorDist(q, n, o2) <= tau;
    return true;
}

// The two-cut test above returns false at its first sector check whenever
// the first cut's sector fails, and false at its last check whenever the
// second cut's sector fails (no earlier check returns true in that case):
// the same expressions, without the partner cut.
bool c_diagonal::fails_every_pair_as_first(ply_vertex* v, double tau, double maxAngle) const {
    if (!v->getExtra().isPM()) return false;
    const Point2d& o1 = getOther(v)->getPos();
    const Point2d& q = v->getPos();
    const Point2d& p = v->getExtra().getDihedralPre()->getPos();
    return compareAngle(p, q, o1, maxAngle) > 0 && sectorDist(q, o1, p) > tau;
}

bool c_diagonal::fails_every_pair_as_second(ply_vertex* v, double tau, double maxAngle) const {
    if (!v->getExtra().isPM()) return false;
    const Point2d& o2 = getOther(v)->getPos();
    const Point2d& q = v->getPos();
    const Point2d& n = v->getExtra().getDihedralNext()->getPos();
    return compareAngle(o2, q, n, maxAngle) > 0 && !(sectorDist(q, n, o2) <= tau);
}

bool c_diagonal::is_angle_resolving(ply_vertex* v, double maxAngle) const {
    if (!v->getExtra().isPM()) return true;
    const Point2d& o = getOther(v)->getPos();
    const Point2d& q = v->getPos();
    const Point2d& p = v->getExtra().getDihedralPre()->getPos();
    const Point2d& n = v->getExtra().getDihedralNext()->getPos();
    if (angleAt(p, q, o) > maxAngle) return false;
    return angleAt(o, q, n) <= maxAngle;
}

}  // namespace quor2d::detail
