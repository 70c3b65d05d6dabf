// Test helpers for whole decompositions: a seeded generator of valid
// polygons with holes, a validity test for polygons with holes, an exact
// tiling check of a decomposition's pieces against its input, and an
// in-process decomposition of .poly text. CGAL stays inside the .cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor2d::detail {
class c_polygon;
}  // namespace quor2d::detail

namespace rpoly {

using quor2d::detail::c_polygon;

struct Pt {
    double x = 0, y = 0;
};

// One ring: an outer boundary (counter-clockwise) or a hole (clockwise).
struct Ring {
    bool outer = true;
    std::vector<Pt> pts;
};

// A polygon with holes as plain rings: the outer boundary first, then holes.
struct Shape {
    std::vector<Ring> rings;
    int vertexCount() const;
};

// What the generator may produce.
struct GenParams {
    int minOuter = 6;  // vertices of the outer ring before modifiers
    int maxOuter = 40;
    int maxHoles = 4;           // holes are 0..maxHoles, as many as fit
    bool thinParts = true;      // thin spikes and thin slits on the outer ring
    bool nearCollinear = true;  // runs of nearly collinear vertices
};

// A valid polygon with holes (isValidShape holds); the same seed always gives
// the same shape. The outer ring is star-shaped or follows a random walk; the
// holes are triangles, rotated rectangles, regular polygons, stars, thin
// slivers and small holes, placed where they fit.
Shape randomShape(uint64_t seed, const GenParams& params = GenParams());

// A valid polygon whose rings may touch (isValidShapeWithTouches holds): a
// star-shaped ring or a strip with up to eight small holes of a few kinds,
// each placed free, with a vertex on a vertex or an edge of the outer ring,
// or on a vertex or an edge of an earlier hole. Their doubled areas lie
// around 0.01 R^2, some are thinner than usual values of tau. touches, when
// given, is set to 1 when some rings really touch.
Shape randomTouchingShape(uint64_t seed, int* touches = nullptr);

// Short description of what a seed produced ("walk 23v, 2 holes, spike").
std::string describe(const Shape& s);

// The .poly text of a shape ("out" for outer rings, "in" for holes); 17
// significant digits, so that reading it back gives the same doubles.
std::string toPolyText(const Shape& s);

// The rings of a polygon in list order, each from its head along next; a
// ring of type POUT is outer.
Shape fromPolygon(const c_polygon& P);

// Reads .poly text (as written by the program's piece files) into a shape.
bool parsePolyText(const std::string& text, Shape& out, std::string* why = nullptr);

// A polygon with holes in the strict sense, with exact predicates: exactly
// one outer ring and it comes first; every ring has at least 3 vertices, is
// simple and correctly oriented (outer counter-clockwise, holes clockwise);
// every hole lies strictly inside the outer ring, and no two holes touch or
// nest. On failure why says what is wrong.
bool isValidShape(const Shape& s, std::string* why = nullptr);

// The same, except that rings may touch at single points (a hole touching
// the outer ring or another hole), as long as no two rings share part of an
// edge, every hole lies within the outer ring, no two holes overlap, and the
// region stays in one piece. Decided with exact Boolean operations.
bool isValidShapeWithTouches(const Shape& s, std::string* why = nullptr);

struct TilingResult {
    bool ok = false;
    std::string problem;  // first problem found, empty when ok
    int pieces = 0;
    int filledHoles = 0;  // input holes that the pieces cover (allowed: small ones)
};

// Checks that pieces tile input: every piece is a valid polygon with holes
// (isValidShape) of positive area, no two pieces overlap, and their union is
// the input, except that input holes the decomposition may drop may be
// covered: a hole that shares no vertex position with another ring and is
// narrower than tau (min(2 x width, diameter) < tau, the width measured from
// its diameter line).
// tolerance: 0 for exact equality of areas (pieces made in-process share the
// input's coordinates); otherwise the area mismatch allowed, relative to the
// input area (pieces read back from text files are rounded).
TilingResult checkTiling(const Shape& input, const std::vector<Shape>& pieces, double tau, double tolerance = 0);

// The outcome of an in-process decomposition of .poly text.
struct Decomposition {
    bool read = false;          // the text was read and prepared
    std::string error;          // why not
    Shape input;                // the prepared (normalized) input polygon
    std::vector<Shape> pieces;  // the final pieces
    bool decomposed = false;    // the run driver's decompose succeeded
    std::string check;          // why the run's own final check refused the pieces; empty when it passed
};

// Reads text like the program does (reader, then input preparation), then
// runs the whole decomposition (the run driver's decompose) at tau, iterating
// or not, and releases what the run allocated. Uses and resets the program's
// global state; writes "eid.txt" into the current directory.
Decomposition decomposeText(const std::string& text, double tau, bool iterate = true);

}  // namespace rpoly
