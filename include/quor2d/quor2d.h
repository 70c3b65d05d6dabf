// quor2d as a library: cut a planar polygon with holes into nearly convex
// pieces.
//
//     quor2d::Polygon shape;
//     shape.outer = {{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}};
//     quor2d::Result r = quor2d::decompose(shape);   // tau 0.05, iterated
//     for (const quor2d::Piece& p : r.pieces) use(p.polygon.outer);
//
// Every call owns all of its state: calls from several threads at once give
// exactly the results they give one after the other. Nothing is written to
// files or to the standard streams.
//
// This header uses only the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor2d {

// A point (x, y).
using Point = std::array<double, 2>;

// A closed ring: the last vertex connects to the first (do not repeat the
// first vertex at the end; a repeat is removed with a warning).
using Ring = std::vector<Point>;

// A polygon with holes. The rings may be given in either orientation;
// pieces come back with a counter-clockwise outer ring and clockwise holes.
struct Polygon {
    Ring outer;
    std::vector<Ring> holes;
};

struct Options {
    // Tolerable concavity, relative to the radius of the outer ring (as the
    // command line's "-tau"; used in single precision like it). Finite and
    // >= 0.
    double tau = 0.05;
    // true: cut the pieces again until every piece is within tau (the
    // command line's default); false: cut once (the command line's "-ite").
    bool iterate = true;
    // Build the skeleton of every piece (Piece::skeleton).
    bool skeleton = true;
    // false: holes too small for tau are filled, as on the command line (the
    // pieces cover them; Result::filled_holes names them). true: they are
    // cut out of the pieces again, so that the pieces tile the input with
    // all of its holes: a hole inside a piece becomes a hole of it, a piece a
    // hole crosses loses the part inside it (and may fall into several
    // pieces, which share its skeleton; their new vertices are where the
    // hole's edges cross the piece's, the only vertices that are not input
    // vertices). Concavities are measured on the pieces as returned.
    bool keep_holes = false;
};

// A vertex of the input: ring 0 is the outer ring, ring k (k >= 1) is
// holes[k - 1]; index is the vertex's position in that ring as given. A
// vertex the decomposition added (where rings touch) has ring == -1 and
// index == -1.
struct VertexRef {
    int ring = -1;
    long index = -1;
};

// One cut: a segment between two vertices, in the caller's coordinates.
struct Cut {
    VertexRef a, b;
    Point from{}, to{};
};

// A small graph that follows the middle of a piece: nodes in the caller's
// coordinates, edges as pairs of node indices.
struct Skeleton {
    std::vector<Point> nodes;
    std::vector<std::array<std::size_t, 2>> edges;
};

struct Piece {
    // Every vertex is a vertex of the input, in the caller's own
    // coordinates, bit for bit.
    Polygon polygon;
    // How far the piece is from convex, in the caller's units: the largest
    // distance of a vertex of its outer ring from the boundary of the ring's
    // convex hull (0 for a convex piece); a hole the piece keeps counts at
    // least the mean side of its bounding box.
    double concavity = 0;
    Skeleton skeleton;      // empty unless Options::skeleton
};

struct Result {
    std::vector<Piece> pieces;
    // Every cut applied, in the order it was made (as the command line's
    // "-os" cut list).
    std::vector<Cut> cuts;
    // The warnings the command line prints for this input, one line each,
    // without the "! Warning: " prefix (or the "! Error: " prefix of a
    // message that did not end the run): every message of the call.
    std::vector<std::string> warnings;
    // The holes the decomposition filled (holes too small for the
    // tolerance), as input ring numbers (k for holes[k - 1]), ascending; the
    // pieces cover them unless Options::keep_holes.
    std::vector<int> filled_holes;
};

// Thrown for input that forms no polygon with holes (or options out of
// range); what() is the command line's error text without "! Error: ".
class InvalidInput : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// How far `piece` is from convex, as Piece::concavity measures it: the
// largest distance of a vertex of its outer ring from the boundary of the
// ring's convex hull; a hole counts at least the mean side of its bounding
// box. For a piece changed after the decomposition (a filled hole cut out).
double concavity(const Polygon& piece);

// Decomposes `polygon`. Throws InvalidInput for bad input, std::bad_alloc
// when memory runs out, std::runtime_error when the pieces fail the final
// check (which the command line reports with exit status 1).
Result decompose(const Polygon& polygon, const Options& options = Options());

}  // namespace quor2d
