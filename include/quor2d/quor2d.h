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
// files or to the standard streams. A call can be limited in time or stopped
// from another thread (Options::time_budget, Options::cancel), and a broken
// internal invariant fails the call with InternalError: the process and
// later calls go on as before.
//
// This header uses only the standard library.
#pragma once

// The library's version; the build, the Python module (quor2d.__version__)
// and the JavaScript package take theirs from here.
#define QUOR2D_VERSION_MAJOR 1
#define QUOR2D_VERSION_MINOR 0
#define QUOR2D_VERSION_PATCH 0
#define QUOR2D_VERSION "1.0.0"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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
    // Build the skeleton of every piece (Piece::skeleton). Off by default,
    // as in the Python module and the JavaScript package: most callers want
    // the pieces alone, and the skeleton never changes them.
    bool skeleton = false;
    // false: holes too small for tau are filled, as on the command line (the
    // pieces cover them; Result::filled_holes names them). true: they are
    // cut out of the pieces again, so that the pieces tile the input with
    // all of its holes: a hole inside a piece becomes a hole of it, a piece a
    // hole crosses loses the part inside it (and may fall into several
    // pieces, which share its skeleton; their new vertices are where the
    // hole's edges cross the piece's, the only vertices that are not input
    // vertices). Concavities are measured on the pieces as returned.
    bool keep_holes = false;

    // Limits of the call; when one is reached the call throws Cancelled
    // soon after (the work checks them at short intervals: within a few
    // milliseconds on most shapes) and releases everything it holds.
    //
    // Wall-clock seconds the call may take, counted on a monotonic clock
    // from its start; 0 or infinity: no limit. Not NaN, not negative.
    double time_budget = 0;
    // A flag the caller may set from any thread to stop the call; null:
    // none. Only read.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread about every interrupt_interval seconds
    // while the call works; returning true stops the call with Cancelled
    // (the Python module checks for Ctrl-C here). An exception it throws
    // leaves the call the same way: everything released, then passed on.
    std::function<bool()> interrupt;
    double interrupt_interval = 0.05;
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
    Skeleton skeleton;  // empty unless Options::skeleton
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
// range); what() is the command line's error text without "! Error: ", for
// example
// invalid polygon (input): ring 2 crosses ring 1 near (10, 4)
// code() tells the kind of problem, rings() the rings it names and where()
// the point it names, so that a caller need not read the text.
class InvalidInput : public std::invalid_argument {
public:
    // One code per kind of message. K and J stand for ring numbers as the
    // text gives them, counted from 1 (ring 1 is the outer ring, ring k + 1
    // is holes[k - 1]), I for a vertex number, P for a point, "..." for the
    // prefix "invalid polygon (input): ".
    enum class Code {
        // The rings as given ("bad polygon (input): ring K: ...").
        EmptyRing,       // "vertex count 0 is not positive"
        NotFinite,       // "x of vertex I is not finite" (or y)
        TooFewVertices,  // "fewer than 3 distinct vertices" (the outer ring)
        // The size of the outer ring, which fixes the unit scale.
        NoExtent,         // "first ring has no extent (input)"
        ScaleOutOfRange,  // "first ring cannot be scaled to unit size: its radius R is
                          // out of the range of single precision (input)"
        // Rings that form no polygon with holes ("...").
        NoArea,              // "ring K has no area (its vertices lie on one line)", "ring K has no area"
        RepeatedPoint,       // "ring K passes the point P twice"
        SelfCrossing,        // "ring K crosses itself near P"
        SelfTouch,           // "ring K touches itself at P"
        NearSelfTouch,       // "ring K nearly touches itself near P"
        RingsCross,          // "ring K crosses ring J near P" (or "at P"), "the rings cross at P"
        RingsOverlap,        // "ring K touches ring J at P" (edges along each other),
                             // "ring K touches ring J along an edge at P"
        TouchLoop,           // "ring K touches ring J at P, closing a loop of touching rings
                             // that cuts the polygon apart"
        HoleOutside,         // "ring K (a hole) lies outside the outer ring (ring J)"
        HoleInHole,          // "ring K (a hole) lies inside ring J, another hole"
        TooManyEdgeTouches,  // "more than N vertices lie on edges of other rings"
        TouchNotSeparable,   // "no cut separates the rings touching at P"
        // Only from polygon files (the command line): no ring, no outer
        // ring, a second outer ring.
        NoRing,           // "no ring in polygon (NAME)"
        NoOuterRing,      // "no outer boundary in polygon (NAME)"
        SecondOuterRing,  // "ring K is a second outer ring (ring J is the first); ..."
        // Options out of range.
        BadTau,    // "-tau must be a finite number >= 0 (got "V")"
        BadLimit,  // "time_budget must be a number >= 0 (got "V")" (or interrupt_interval)
    };

    InvalidInput(const std::string& what, Code code, std::vector<int> rings = {},
                 std::optional<Point> where = std::nullopt)
        : std::invalid_argument(what), m_code(code), m_rings(std::move(rings)), m_where(where) {}

    Code code() const noexcept { return m_code; }
    // The rings the text names, as numbered in the call (0 the outer ring,
    // k holes[k - 1]), ascending; empty for a problem of the options or one
    // that names no ring.
    const std::vector<int>& rings() const noexcept { return m_rings; }
    // The point the text names, in the caller's coordinates (at full
    // precision: the text rounds it to 6 digits); for a hole outside the
    // outer ring or inside another hole, a point of that hole (where it
    // touches the other ring, else its leftmost vertex). Empty when there is
    // none (the problems of a ring as given, of the scale, of the options,
    // "has no area", "more than N vertices ...") and for the rare refusals of
    // the split at touching rings, whose text gives the point at unit scale.
    const std::optional<Point>& where() const noexcept { return m_where; }

private:
    Code m_code;
    std::vector<int> m_rings;
    std::optional<Point> m_where;
};

// The name of a code, as written in the enum ("RingsCross"); the Python
// module's InvalidInput.code and the JavaScript package's
// InvalidInputError.code are these names.
const char* codeName(InvalidInput::Code code);

// How far `piece` is from convex, as Piece::concavity measures it: the
// largest distance of a vertex of its outer ring from the boundary of the
// ring's convex hull; a hole counts at least the mean side of its bounding
// box. For a piece changed after the decomposition (a filled hole cut out).
double concavity(const Polygon& piece);

// Thrown when a limit of Options is reached: the time budget ran out, the
// cancel flag was set or the interrupt callback returned true (what() says
// which).
class Cancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when an internal invariant of the decomposition breaks (a fault of
// quor2d, not of the input); what() is the message the command line stops
// with, without its leading "! ": for example
// Assertion failed: "other_v" in src/polygon, line 57
// The process and later calls are not affected; the memory of the failed
// call may stay allocated when the fault struck while polygons were being
// cut apart (they are not in a state to be released safely).
class InternalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Decomposes `polygon`. Throws InvalidInput for bad input (or options out of
// range), Cancelled when a limit of the options is reached, InternalError
// when an internal invariant breaks, std::bad_alloc when memory runs out,
// std::runtime_error when the pieces fail the final check (which the
// command line reports with exit status 1).
Result decompose(const Polygon& polygon, const Options& options = Options());

}  // namespace quor2d
