// Input validation and clean-up: run on a polygon as read, before anything
// else works on it.
//
// Harmless degeneracies are repaired in place, since real data has them and
// the region stays the same: consecutive repeated or near-repeated vertices
// (a last vertex equal to the first included) and zero-width spikes (a vertex
// whose two edges go back on each other). A hole that these repairs leave
// with fewer than 3 vertices (all its vertices at one point or on one line:
// it has no area) is dropped. Rings may touch each other at
// single points (a hole touching the boundary or another hole), as long as
// the region stays connected; a vertex of one ring lying on another ring's
// edge becomes a vertex of that edge too. Everything that is no polygon with
// holes is refused with a one-line description: rings that cross, overlap or
// touch themselves (or come closer to themselves than the tolerance at which
// other rings are joined), touches that close a loop of rings (cutting the region
// apart), rings without area, more than one outer ring, a hole outside the
// outer ring or inside another hole.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/polygon.h"

namespace quor2d::detail {

class c_run_limit;

// Tolerances, relative to the extent E of the input (the larger side of the
// bounding box of the outer ring, which holds every vertex of a valid
// polygon; of all vertices when there is no outer ring):
// - two consecutive vertices are one vertex under the reader's rule
//   (samePositionTolerance: 1e-10, scaled down for a first ring smaller
//   than 1);
// - a vertex whose edges go back on each other with an angle whose sine is
//   below INPUT_SPIKE_SIN is the tip of a zero-width spike;
// - a vertex closer than INPUT_DUP_TOL * E to another ring touches it: it
//   moves onto that ring's vertex when one is that close on both axes, or
//   else that ring's edge gets a vertex at its position.
// - a vertex closer than INPUT_DUP_TOL * E to a part of its own ring that
//   lies more than INPUT_SELF_PATH times that distance away along the ring
//   nearly touches its own ring: refused like a ring touching itself (a
//   hole flat at that distance is not: it is filled as too small).
// These are far below what the 7-decimal piece files can show at unit size,
// so removing such vertices changes no written coordinate of a valid shape.
const double INPUT_DUP_TOL = 1e-9;
const double INPUT_SPIKE_SIN = 1e-10;
const double INPUT_SELF_PATH = 4;

// What checkInput did to a polygon it accepted.
struct c_input_repair {
    int duplicates = 0;     // repeated vertices removed
    int spikes = 0;         // spike tips removed
    int near_contacts = 0;  // vertices closer than the tolerance to another ring, joined to it
    int edge_splits = 0;    // vertices added where a ring touches another's edge
    int touch_points = 0;   // points where rings touch
    int dropped_holes = 0;  // holes without area removed
    // Given by the caller: where the orientation warnings of rings the
    // repairs rebuild go (the standard error stream when null).
    c_run_log* log = nullptr;
};

// Vertices lying on edges of other rings are all added in one pass, however
// many. Only a vertex that the pass leaves (its own ring runs along the edge
// there, which is refused) restarts the check, one at a time; beyond this
// many restarts the input is refused rather than checked again and again.
const int INPUT_MAX_EDGE_SPLITS = 1000;

// Removes repeated vertices and zero-width spikes from one ring (tol is the
// absolute same-position tolerance). Returns false when the ring keeps
// fewer than 3 vertices (it has no area); the ring is then left unchanged.
// Removed vertices are freed; the ring's vertex vector, cached values and
// vertex normals are refreshed when something was removed.
bool repairRing(c_ply& ring, double tol, c_input_repair& done);

// Whether repairRing would leave the ring fewer than 3 vertices (the ring is
// not changed).
bool ringCollapsesUnderRepair(const c_ply& ring, double tol);

// Why the input was refused: the kind of problem, its one-line text, the
// rings the text names (positions among the rings as read, from 0,
// ascending) and the point it names (in input coordinates), when it names
// one.
struct c_input_problem {
    quor2d::InvalidInput::Code code = quor2d::InvalidInput::Code::NoArea;
    std::string text;
    std::vector<int> rings;
    bool has_point = false;
    Point2d point;
};

// Repairs what can be repaired (see above) and checks that the rings form
// one polygon with holes; holes without area are dropped first (never the
// first ring: it fixes the unit scale). Returns true when they do; otherwise
// problem holds a one-line description naming the rings (numbered from 1 in
// file order, dropped holes counted)
// and a position in input coordinates, e.g. "ring 2 crosses ring 1 near
// (8, 4)". Costs O(n log n) for n vertices (plus the candidate pairs of
// two box intersections, vertices near edges' bounding boxes). Vertex ids are renumbered polygon-wide when a vertex was
// removed or added; a polygon that needs no repair is left untouched.
// limit, when given, is checked every INPUT_CHECK_STEPS steps of the long
// loops (vertices repaired, pairs of the box intersections, events of the
// sweeps, touch points): a reached limit throws quor2d::Cancelled out of
// the check, with every ring of P whole (some perhaps already repaired).
// The check points change no result.
bool checkInput(c_polygon& P, c_input_problem& problem, c_input_repair* done = nullptr, c_run_limit* limit = nullptr);
// The same, with the refusal's text alone.
bool checkInput(c_polygon& P, std::string& problem, c_input_repair* done = nullptr, c_run_limit* limit = nullptr);

// Steps of the input check between two check points of a caller's limit (a
// step is a vertex, a pair of boxes, an event of a sweep: 4096 take well
// under a millisecond, a check point a few nanoseconds).
const unsigned INPUT_CHECK_STEPS = 4096;

// Test access to the search for edges that meet, as checkInput runs it on
// the repaired rings. Edges are given by their ends (x0, y0, x1, y1) and have
// positive length. With quick, the cheap exhaustive no-contact test runs first
// and *quickCleared (when given) tells whether it alone found that no edges
// meet; without quick, only the full sweep runs. Returns whether two edges
// meet other than at a shared end; a and b then name the pair found.
bool findEdgeContactForTest(const std::vector<std::array<double, 4>>& edges, bool quick, int& a, int& b,
                            bool* quickCleared = nullptr);

// Test access to the search for a ring that nearly touches itself (closer
// than tol to an edge of its own that lies far along the ring), as
// checkInput runs it on large inputs, on the rings it has checked: simple
// rings that meet at most at touch points. Returns whether one does; ring
// and where then give the ring and the vertex reported. With allPairs, every
// vertex-edge pair of every ring is tried instead of the search (the
// reference); with boxes, the pairs of every ring come from a box
// intersection (as checkInput finds them on rings with short edges).
bool findNearSelfContactForTest(const std::vector<std::vector<Point2d>>& rings, int outer, double tol, bool allPairs,
                                int& ring, Point2d& where, bool boxes = false);

}  // namespace quor2d::detail
