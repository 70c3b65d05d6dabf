// Convex hulls: of a chain of consecutive ring vertices (Melkman's on-line
// hull of a simple polyline), linear in the chain length; and of any set of
// points (Andrew's monotone chain), O(n log n).
#pragma once

#include <cstddef>
#include <vector>

#include "mathtool/Point.h"

namespace quor2d::detail {

class ply_vertex;

// The hull list type: the ring's own vertices (no copies), in hull order
// from the bottom end (front) to the top end (back).
typedef std::vector<ply_vertex*> hull_list;

// Appends the convex hull of the chain s, s->next, ..., e (both included;
// when e == s the chain is the whole ring followed by s once more) to `hull`;
// entries already in `hull` are kept (callers normally pass an empty list).
// Read from front to back the result runs counter-clockwise; every three consecutive entries make a strict left turn,
// so collinear and coincident points are never kept between two hull
// vertices. The first entry is the last vertex that was not strictly inside
// the hull of its predecessors (usually e; for a whole ring s itself, which
// is then kept even when it lies on a hull edge). The chain must be simple.
void hull2d(ply_vertex* s, ply_vertex* e, hull_list& hull);

// hull2d of an open chain given by its positions alone (index 0 first):
// `hull` receives (its previous content is replaced) the indices of the
// entries hull2d lists for an open polyline through these positions, in the
// same order.
void hull2dPoints(const std::vector<Point2d>& pts, std::vector<int>& hull);

// The convex hull of a set of points: `hull` receives (its previous content
// is replaced) the indices of its corners, counter-clockwise from the least
// point in (x, y) order. Points on a hull edge between two corners, and
// repeated points, are left out; a set without area gives at most two
// entries.
void hullOfPoints(const std::vector<Point2d>& pts, std::vector<size_t>& hull);

}  // namespace quor2d::detail
