// Skeleton extractors: turn one skeleton record (a piece and its mouths)
// into the piece's skeleton graph.
//
// ES_PA hangs every mouth on a short chain of vertices along the piece's
// principal axis; ES_Centers joins the mouth centers directly (two mouths)
// or through the piece's centroid. Every edge has weight 1 and is added in
// both directions, once.
#pragma once

#include <string>

#include "mathtool/Point.h"
#include "src/SE2d.h"

namespace quor2d::detail {

typedef mathtool::Point<float, 2> Point2f;

// A principal-axis segment, in single precision.
struct ES_PASegment {
    Point2f start;
    Point2f end;
};

// The principal axis of the polygon's vertices, shortened at both ends by
// the piece's width across the axis (zero length for a piece wider than long).
ES_PASegment ComputePA(c_polygon& polygon);

class ES_PA : public ExtracSkeleton {
public:
    void extract(se_m* record) override;
};

class ES_Centers : public ExtracSkeleton {
public:
    void extract(se_m* record) override;
};

class ES_Factory {
public:
    // "PA" / "Principle Axis" -> ES_PA, "Centers" / "centers" -> ES_Centers
    // (a new object owned by the caller). Any other name ends the program
    // with status 1 after an error line.
    static ExtracSkeleton* create_ES(const std::string& type);
};

}  // namespace quor2d::detail
