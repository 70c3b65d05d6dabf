#include "src/intersection.h"

#include "src/assertion.h"

namespace quor2d::detail {

namespace {

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Whether c lies between a and b: compares x, or y when the segment ab is vertical.
bool between(const double* a, const double* b, const double* c) {
    int k = (a[0] != b[0]) ? 0 : 1;
    return (a[k] <= c[k] && c[k] <= b[k]) || (a[k] >= c[k] && c[k] >= b[k]);
}

}  // namespace

bool SegSegInt(const double* a, const double* b, const double* u, const double* w) {
    // bounding boxes must overlap (touching counts)
    for (int k = 0; k < 2; ++k) {
        double abMin = a[k] < b[k] ? a[k] : b[k], abMax = a[k] < b[k] ? b[k] : a[k];
        double uwMin = u[k] < w[k] ? u[k] : w[k], uwMax = u[k] < w[k] ? w[k] : u[k];
        if (abMax < uwMin || uwMax < abMin) return false;
    }

    // sides of u and w relative to ab
    int su = sign((u[1] - a[1]) * (b[0] - a[0]) - (u[0] - a[0]) * (b[1] - a[1]));
    int sw = sign((w[1] - a[1]) * (b[0] - a[0]) - (b[1] - a[1]) * (w[0] - a[0]));

    if (su == sw && su != 0) return false;

    if (su == 0 && sw == 0) {  // collinear
        return between(a, b, u) || between(a, b, w) || between(u, w, a) || between(u, w, b);
    }
    if (su == 0) return between(a, b, u);
    if (sw == 0) return between(a, b, w);

    // u and w lie on opposite sides of ab: sides of a and b relative to uw
    int cda = sign((a[1] - u[1]) * (w[0] - u[0]) - (a[0] - u[0]) * (w[1] - u[1]));
    int cdb = sign((b[1] - u[1]) * (w[0] - u[0]) - (w[1] - u[1]) * (b[0] - u[0]));

    if (cda == cdb && cda != 0) return false;
    QUOR_ASSERT_TEXT_LINE(cda != 0 || cdb != 0, "cda!=0 || cdb!=0", "src/intersection", 218);
    if (cda == 0) return between(u, w, a);
    if (cdb == 0) return between(u, w, b);
    return true;
}

}  // namespace quor2d::detail
