// Closed segment-segment intersection test used by the concavity and hole code.
#pragma once

#include "mathtool/Point.h"

namespace quor2d::detail {

// True when the closed segments ab and uw share at least one point (touching
// end points and collinear overlaps included). Points are arrays of two doubles.
bool SegSegInt(const double* a, const double* b, const double* u, const double* w);

inline bool SegSegInt(const Point2d& a, const Point2d& b, const Point2d& u, const Point2d& w) {
    return SegSegInt(a.get(), b.get(), u.get(), w.get());
}

}  // namespace quor2d::detail
