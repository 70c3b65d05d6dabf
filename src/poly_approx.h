// Polyline simplification by the chain method: the polyline is covered by
// straight chains that grow greedily from seed vertices until they meet;
// the meeting vertices are the result. Seeds are added one per pass until
// every chain fits its line within the tolerance.
#pragma once

#include <list>
#include <vector>

#include "mathtool/Point.h"

namespace quor2d::detail {

class c_plyline;
class ply_vertex;

// Entry point used by the analysis. With useDP false (every caller) this is
// approximate(); with useDP true the chain is reduced by Douglas-Peucker
// instead (head, kept interior vertices, tail).
void approximateMedthod(c_plyline& polyline, double tol, std::list<ply_vertex*>& out, bool useDP);

// Fills `out` (its previous content is replaced) with a subset of the
// polyline's vertices, in polyline order, starting with head and ending with
// tail. Always ends: for tol <= 0 or NaN after the first pass that inserts
// no new seed or once the list (which may hold repeated vertices) has more
// than 2n + 4 entries for n vertices; for any tol when passes without a new
// seed repeat a list; for tol > 0 where no later pass can fit, whatever the
// order its chains grow in, or past 2n + 260 entries (see
// approximatePoints).
void approximate(c_plyline& polyline, double tol, std::list<ply_vertex*>& out);

// Working storage of approximatePoints. A caller that simplifies many
// chains (a run does) keeps one and hands it to every call, so that the
// arrays are allocated once and not again for every chain. Nothing in it
// carries over from one call to the next: every call sets up what it reads.
struct c_approx_scratch {
    // One chain of the chain method, on indices into the positions.
    struct chain_rec {
        int pm = 0, left = 0, right = 0;
        int prev = -1, next = -1;  // neighbouring chains; -1 at the ends
        double normal[2] = {0, 0};
    };
    // An entry of the growth heap: a chain with a copy of its error, so that
    // the heap compares without looking the error up.
    struct heap_entry {
        float key;
        int chain;
    };
    std::vector<int> pairFar;  // furthest vertex of every pair of the list
    std::vector<chain_rec> chains;
    std::vector<float> error;  // error of every chain
    std::vector<heap_entry> heap;
    std::vector<int> list;                // the list a pass works on
    std::vector<std::vector<int>> seen;   // lists since the last seed
    std::vector<std::vector<int>> tried;  // lists the loop tried to show it cannot end from

    // Free for a caller's own use around a call (gathering a chain's
    // positions, receiving the kept indices); approximatePoints never
    // touches these two.
    std::vector<Point2d> pts;
    std::vector<int> kept;

    // Gives back the arrays that a long chain made large (more than 65,536
    // entries), so that a run does not keep them through the stages after
    // its simplifications; the smaller ones stay for the next calls.
    void releaseLarge();
};

// approximate() on a polyline given by its positions alone (index 0 is the
// head, the last index the tail): `kept` receives (its previous content is
// replaced) the indices of the vertices approximate() keeps on a polyline
// through these positions, in the same order. Lets a caller simplify a
// chain of vertices that are not linked as one polyline without copying
// them into one.
void approximatePoints(const std::vector<Point2d>& pts, double tol, std::vector<int>& kept);
// The same with the caller's working storage.
void approximatePoints(const std::vector<Point2d>& pts, double tol, std::vector<int>& kept, c_approx_scratch& scratch);

// Rearranges h exactly as std::make_heap(h.begin(), h.end(), before) with
// before(a, b) = key[a] > key[b] (smallest key on top) does, ties and NaN
// keys included, but skips the parents that the standard sift would leave
// in place; cheap when h is nearly a heap already with few equal keys.
void remakeMinHeap(std::vector<int>& h, const std::vector<float>& key);
// Rearranges h exactly as std::pop_heap(h.begin(), h.end(), before) with the
// same order does: the top entry goes to the back, the rest is a heap again.
void popMinHeap(std::vector<int>& h, const std::vector<float>& key);

}  // namespace quor2d::detail
