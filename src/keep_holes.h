// Holes cut out of finished pieces: the decomposition fills holes too small
// for its tolerance, and a caller that needs pieces tiling the input with all
// of its holes gets them back this way.
#pragma once

#include <cstddef>
#include <vector>

#include "quor2d/quor2d.h"

namespace quor2d::detail {

// Cuts every hole (a ring of the input, either orientation) out of the
// pieces whose interior it meets: a hole inside a piece becomes a hole of
// it, a piece a hole crosses loses the part inside the hole and may fall
// into several pieces. The computation is exact; vertices of the pieces and
// holes are kept bit for bit, and only points where a hole's edge crosses a
// piece's edge are new (rounded to the nearest double). origin receives, for
// every resulting piece, the index of the piece it comes from; changed
// whether it differs from that piece.
void cutOutHoles(std::vector<Polygon>& pieces, const std::vector<const Ring*>& holes, std::vector<std::size_t>& origin,
                 std::vector<char>& changed);

}  // namespace quor2d::detail
