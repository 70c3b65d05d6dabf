// A cut between two polygon vertices and the sector tests that decide
// whether one or two cuts resolve a notch.
#pragma once

#include "mathtool/Point.h"

namespace quor2d::detail {

class ply_vertex;

class c_diagonal {
public:
    c_diagonal() : v1(nullptr), v2(nullptr), length(0) {}
    c_diagonal(ply_vertex* a, ply_vertex* b) { setEndPoints(a, b); }

    ply_vertex* getV1() const { return v1; }
    ply_vertex* getV2() const { return v2; }
    void setEndPoints(ply_vertex* a, ply_vertex* b);
    ply_vertex* getOther(ply_vertex* v) const;

    double angleAt(const Point2d& a, const Point2d& o, const Point2d& b) const;
    // How angleAt(a, o, b) compares with `limit`: -1 below it, 1 at or above
    // it, 0 for an angle that is not a number (neither holds). At the limit
    // pi (PI_F) the turn's sign decides, without the arc tangent.
    int compareAngle(const Point2d& a, const Point2d& o, const Point2d& b, double limit) const;
    bool is_resolving(ply_vertex* v, double tau, double maxAngle) const;
    bool is_resolving(const c_diagonal& other, ply_vertex* v, double tau, double maxAngle) const;
    // True when the two-cut test at v fails for this cut as the first cut
    // whatever the second one is (the sector from v's dihedral predecessor
    // to this cut is too wide and too deep), or as the second cut whatever
    // the first one is (the sector from this cut to v's dihedral successor).
    bool fails_every_pair_as_first(ply_vertex* v, double tau, double maxAngle) const;
    bool fails_every_pair_as_second(ply_vertex* v, double tau, double maxAngle) const;
    bool is_angle_resolving(ply_vertex* v, double maxAngle) const;

    bool operator==(const c_diagonal& d) const { return (v1 == d.v1 && v2 == d.v2) || (v1 == d.v2 && v2 == d.v1); }

private:
    ply_vertex* v1;
    ply_vertex* v2;

public:
    double length;
};

// pi and 2 pi as single-precision values widened to double.
const double PI_F = (double)3.14159265358979323846f;
const double PI2_F = (double)6.28318530717958647692f;

}  // namespace quor2d::detail
