// Candidate cuts from a constrained Delaunay triangulation of a polygon.
#pragma once

namespace quor2d::detail {

class c_quor;
class c_polygon;

class c_cdt {
public:
    // Triangulates `polygon` with every ring edge and every cut already in
    // quor.all_diagonals as a constraint, then offers every unconstrained
    // finite edge, in the triangulation's edge order, to quor.isDiagonal and
    // stores the accepted ones with quor.addDiagonal. Returns false (after a
    // warning line, with no candidates) when the triangulation is not valid.
    // `input` is the decomposer's input polygon; it is not consulted.
    bool build(c_quor& quor, c_polygon& polygon, c_polygon& input);
};

}  // namespace quor2d::detail
