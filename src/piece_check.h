// The piece check: whether a set of pieces tiles the polygon they were cut
// from. The library runs it as the postcondition of every decomposition, the
// command line before it writes its files, and the tests on their own
// tilings.
#pragma once

#include <string>
#include <vector>

#include "src/polygon.h"

namespace quor2d::detail {

// Twice the signed area of a ring, and its length, in one walk. rounding,
// when given, gets a bound on the rounding error of the sum: each term (a
// cross product of differences from the first vertex) is off by a few units
// in the last place of its products, and adding n terms by at most n such
// units of their magnitudes. For a ring whose area is small next to its
// coordinates (a frame a hair wide) that error is large next to the area.
double ringArea2(const c_ply& ring, double* length, double* rounding = nullptr);

// A cheap check of a decomposition of `input`: every piece has an outer
// boundary of positive signed area first and holes of negative signed area,
// and the piece areas sum to the input's area within 1e-9 of it, plus at most
// the area of the input's holes that the decomposition may drop at tau (a
// hole that touches no other ring and lies in a strip narrower than tau).
// Then, at one point inside every ring of the input and of the pieces: every
// piece winds 0 or 1 times about it (no hole inside another hole of its
// piece or outside its outer ring), and the pieces cover it as often as the
// input does (no overlap, no gap, no piece covering a hole of the input that
// may not be dropped). Last, the piece areas sum to the input's area plus
// exactly the areas of the holes found covered. Costs O(n log n) for n
// vertices, plus one step per edge crossing the horizontal ray of a sample
// point. On failure `problem` says what is wrong.
bool checkPieces(const c_polygon& input, const std::vector<c_polygon*>& pieces, double tau, std::string& problem);

}  // namespace quor2d::detail
