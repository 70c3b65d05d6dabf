// Polygons whose rings touch each other at single points (a hole touching
// the outer boundary or another hole, as the input check accepts them).
//
// The decomposer needs rings that are simple and pairwise disjoint. Such an
// input is first split into parts that have them: for every point where
// rings touch, one chord (an edge of a constrained triangulation of the
// region, from a vertex of the boundary on one side of the point to a vertex
// on the other side) cuts the region there, so that each part meets the
// point once. Every part is then decomposed on its own; together the parts
// tile the input exactly.
#pragma once

#include <utility>
#include <string>
#include <vector>

#include "src/diagonal2.h"
#include "src/polygon.h"

namespace quor2d::detail {

// Whether two rings of the polygon share a vertex position.
bool hasTouchingRings(const c_polygon& P);

// The result of splitAtTouches. Parts and their vertices are the caller's.
struct c_touch_split {
    std::vector<c_polygon*> parts;   // outer ring first, counter-clockwise; holes clockwise
    std::vector<c_diagonal> chords;  // the chords cut, between vertices of the parts
    // (part vertex, its vertex id in the input) for every part vertex,
    // sorted by the vertex's address for lookup (see findInputId).
    std::vector<std::pair<const ply_vertex*, int>> input_id;
};

// The entry of split.input_id for v, or null.
const std::pair<const ply_vertex*, int>* findInputId(const std::vector<std::pair<const ply_vertex*, int>>& ids,
                                                     const ply_vertex* v);

// Splits P (rings touching at points allowed, otherwise valid) into parts
// whose rings are simple and pairwise disjoint. No hole of a part carries an
// is_tiny mark (as in a deep copy); a hole made of touching rings is marked
// never_tiny. Returns false, with a one-line problem naming the
// point, when no chord separates the rings touching somewhere; out is then
// empty.
bool splitAtTouches(const c_polygon& P, c_touch_split& out, std::string& problem);

// Frees the parts of a split that nothing took over.
void releaseTouchSplit(c_touch_split& split);

}  // namespace quor2d::detail
