// The chain method on linked vertices, one chain object per straight piece.
// The library runs the method on indices (poly_approx.h); the tests keep
// this form as the reference that the index version is compared with.
#pragma once

namespace quor2d::detail {
class ply_vertex;
}  // namespace quor2d::detail
using quor2d::detail::ply_vertex;

// One straight piece of the chain method.
class c_chain {
public:
    ply_vertex* pm = nullptr;     // anchor: the chain's line passes through it
    ply_vertex* left = nullptr;   // first vertex covered
    ply_vertex* right = nullptr;  // last vertex covered
    float error = 0;              // growth key
    c_chain* prev_chain = nullptr;
    c_chain* next_chain = nullptr;
    double normal[2] = {0, 0};  // unit normal of the chain's line

    // |(p - pos(pm)) . normal| in double, rounded to float.
    float distance(const ply_vertex* v) const;
    // Larger of distance(a) and distance(b).
    float estimate_dist(const ply_vertex* a, const ply_vertex* b) const;
};

// First vertex from s to e (inclusive) farthest from the line s-e (line
// distance rounded to float, strictly greater wins); e when none lies off it.
ply_vertex* furthest(ply_vertex* s, ply_vertex* e);

// Heap order: true when a's error is greater than b's, so the chain with the
// smallest error is on top of a std heap.
bool chain_comp(const c_chain* a, const c_chain* b);

// One growth step of a chain; false when it cannot grow.
bool expand(c_chain* chain);
