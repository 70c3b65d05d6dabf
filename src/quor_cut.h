// Cutting polygons along cuts between their vertices: splitting a polygon
// along a boundary-to-boundary cut, merging a hole into the boundary (or two
// holes into one) through a zero-width bridge, and cutting a piece off a hole.
//
// All operations work in place on the shared vertex objects. Only the two end
// vertices of a cut are duplicated (by addDiagnal); every other vertex keeps
// its identity and moves to the ring that now links it.
//
// Ownership:
// - Vertices belong to the ring that links them and are freed only by that
//   ring's destroy(). The duplicates made by addDiagnal are heap vertices
//   linked into the new rings and are owned like every other vertex.
// - cutPolys_new fills two polygons the caller created; the old polygon is left
//   stale: its ring objects still point at vertices that now belong to the new
//   polygons. The caller must call dropRingsKeepVertices() on it (never
//   destroy()) and may then delete it if it allocated it.
// - merge2Holes leaves the absorbed ring object in the polygon's ring list; the
//   caller removes it with removeRing() (which does not touch vertices).
// - cutHole returns a heap polygon owned by the caller.
//
// Cuts whose two ends lie in two different polygons (which happens only when
// the cut list holds crossing cuts) are never applied: every operation leaves
// the polygons as they are, writes one warning line and reports the skip (see
// each function). The same holds for degenerate cuts (both ends at one
// position, or a cut lying on an existing edge).
#pragma once

#include <utility>
#include <vector>

#include "src/diagonal2.h"
#include "src/polygon.h"

namespace quor2d::detail {

// Splices the ring(s) of a and b along the segment a-b. Two new vertices are
// made: a' at a's position and b' at b's position. Afterwards a->next is b'
// and b->next is a'. If a and b were on one ring, the result is two rings
// (a, b', bn, ..., a) and (b, a', an, ..., b); if they were on two rings, the
// result is one ring joining both through a zero-width bridge.
void addDiagnal(ply_vertex* a, ply_vertex* b);

// Splits the polygon holding `cut` (both ends on its outer boundary) into
// polygons.first (ring from the cut's first end) and polygons.second (ring
// from its second end); both must be empty on entry. Holes go to the piece
// that encloses them. `at` points at `cut` inside `cuts`; the cuts after it are
// rewired to the duplicated end vertices where their far end moved to the
// other piece. Returns true.
// A cut that cannot be applied (ends in two polygons, or degenerate) is
// skipped with a warning: all rings of the old polygon are moved unchanged to
// polygons.first, polygons.second stays empty, and the function still returns
// true, so that the caller's replace-old-by-new bookkeeping stays correct.
// The warnings of this function and of the two below go to log (to the
// standard error stream without one).
bool cutPolys_new(std::pair<c_polygon*, c_polygon*>& polygons, c_diagonal& cut, std::vector<c_diagonal>& cuts,
                  std::vector<c_diagonal>::iterator at, c_run_log* log = nullptr);

// Points every vertex of every ring of the polygon at that ring (parentPly)
// and at the polygon (parentPolygon).
void markParentPly(c_polygon* polygon);

// Joins the two rings of the cut's ends (outer boundary and hole, or two holes
// of one polygon) into the ring object `survivor`, which must be one of them.
// The cuts after `at` that leave a merged end into the corner now held by the
// end's duplicate are moved to the duplicate. The caller removes the other
// ring object from the polygon (removeRing). Returns true when merged; returns
// false, with a warning and without changing anything, when the two ends lie
// in different polygons.
bool merge2Holes(c_diagonal& cut, std::vector<c_diagonal>& cuts, std::vector<c_diagonal>::iterator at, c_ply* survivor,
                 c_run_log* log = nullptr);

// Cuts off a hole the region enclosed by the cut and one chain of the hole.
// Returns a new heap polygon (owned by the caller) holding that region: its
// counter-clockwise ring first, then the old polygon's other holes that lie
// in the region (their ring objects move over, in their order); the hole ring
// object stays in the old polygon and now describes the enlarged hole. The cuts after `at` that end at the
// cut's ends take the instance on the new piece when their midpoint lies in
// it, the instance on the enlarged hole otherwise. Parent links of both
// polygons are refreshed. A degenerate cut (on an edge of the hole, or of zero
// length) is skipped with a warning and an empty polygon is returned.
c_polygon* cutHole(c_diagonal& cut, std::vector<c_diagonal>& cuts, std::vector<c_diagonal>::iterator at,
                   c_run_log* log = nullptr);

// Empties a polygon that a split left stale: drops its ring objects and its
// caches without freeing any vertex (they belong to the new pieces).
void dropRingsKeepVertices(c_polygon& polygon);

// Removes the ring object `ring` (compared by address) from the polygon's ring
// list without freeing its vertices, and rebuilds the polygon's vertex table.
// Returns false if the ring is not in the polygon.
bool removeRing(c_polygon& polygon, c_ply* ring);

// Hole merges whose bridge no later cut used leave a ring that runs along a
// zero-width bridge to a hole and back. Splits every such ring of a final
// piece into the outer boundary (or hole) and the restored hole, dropping the
// two retracing vertex instances into `dropped` (the caller releases them).
// The caller re-initializes the polygon afterwards. Returns the number of
// holes restored.
int splitBridges(c_polygon& polygon, std::vector<ply_vertex*>& dropped);

}  // namespace quor2d::detail
