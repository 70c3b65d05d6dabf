// Douglas-Peucker reduction of a chain of linked vertices.
#pragma once

#include <list>

namespace quor2d::detail {

class ply_vertex;

// Appends to `out`, in chain order, the kept vertices strictly between s and
// e (following next). A vertex is kept when it is farther than tol from the
// line through the ends of its current sub-chain (strictly greater; the first
// of equally distant vertices wins). s and e are not listed.
void dpReduction(ply_vertex* s, ply_vertex* e, double tol, std::list<ply_vertex*>& out);

// Empties `out`, then dpReduction(s, e, tol, out).
void dp_approximate(ply_vertex* s, ply_vertex* e, double tol, std::list<ply_vertex*>& out);

}  // namespace quor2d::detail
