// Validity tests for a cut between two boundary vertices.
#pragma once

namespace quor2d::detail {

class ply_vertex;

// False when one end is a feature vertex of a hole and the other end lies on
// the stretch of that hole's ring which its two simplified edges replace.
bool isHoleDiagonalValid(const ply_vertex* a, const ply_vertex* b);

// True when a and b are close along the boundary: the length from a forward
// to the vertex before b is below 2w, or from b forward to the vertex before
// a is below 3w.
bool checkCutSkinny(const ply_vertex* a, const ply_vertex* b, double w);

}  // namespace quor2d::detail
