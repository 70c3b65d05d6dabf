// Point location in a triangle list: whether a point lies in (or on the
// boundary of) one of the triangles, by the same floating-point test for
// every triangle as a plain scan, but testing only the triangles that can
// pass it.
#pragma once

#include <cstddef>
#include <vector>

#include "mathtool/Point.h"

namespace quor2d::detail {

class ply_vertex;
struct triangle;

// The sign test of one triangle: q lies in the closed triangle (or on the
// line of a flat one) as the three edge cross products, rounded to double,
// tell. Triangles with an index outside the table never pass.
bool triangleTestPasses(const triangle& t, const std::vector<ply_vertex*>& table, const Point2d& q);

// True when some triangle of `tris` passes triangleTestPasses for q; the
// answer is exactly that of testing them all in turn.
//
// A triangle list that is asked about several points gets an index (kept
// for a few lists, recognised by the list's address, storage, sizes and a
// few sampled entries and positions). First one box per triangle, sorted
// into strips across the list's region: a point is tested against the
// triangles of its strip whose box holds it, in list order. A list whose
// box scans have cost about as much as a grid gets a grid instead (the
// strips of long triangles are long): each cell lists the triangles whose
// test can pass at a point of the cell. A triangle's test can pass only near
// the triangle: every rounded cross product is within 8u|edge|E of its exact
// value (u the unit roundoff, E the extent of the region queried), so a
// point passing lies within that distance of every edge line's inner side,
// which is the triangle grown about its incenter by E*|edge|max*perimeter /
// (twice its area) times 8u; its box is that of the triangle grown by this
// distance. Triangles too flat for that bound are tested for every point,
// and points outside the indexed region by a full scan.
// A cell with a long list that is asked about repeatedly gets a finer grid
// of its own, filled from its list the same way (down to a few levels), so
// long thin triangles that share the coarse cells are told apart where the
// points fall.
bool locateInTriangles(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q);

// Drops the index kept for the list at `tris`, if any: called whenever the
// list is refilled.
void forgetTriangleList(const std::vector<triangle>* tris);

// Drops every kept index: a finished run calls it (releaseThreadCaches), so
// no index outlives the run whose triangles it was made of.
void clearTriangleLocatorCache();
// The number of lists the calling thread keeps an index for (for tests).
size_t triangleLocatorCacheEntries();

}  // namespace quor2d::detail
