/*
 * Grows straight pieces along linked vertices, moving one end of a chain outward by one vertex per
 * expand call. The distance of the vertex just taken in becomes the chain's error, the key that
 * chain_comp orders by. pm and normal must be set beforehand, because distances are measured from
 * that fixed line and growth leaves it unchanged. When two chains share a boundary vertex, growing
 * one shrinks the other and rewrites its error too, so a heap of chains loses its order for both.
 */
#include "tests/pointer_chain.h"

#include <cfloat>
#include <cmath>

#include "src/assertion.h"
#include "src/polygon.h"

using namespace quor2d::detail;

namespace {

// Line distance of p from the line through a and b, rounded to float.
inline float lineDist(const ply_vertex* a, const ply_vertex* b, const ply_vertex* p) {
    return (float)mathtool::distToSeg(a->getPos(), b->getPos(), p->getPos());
}

}  // namespace

float c_chain::distance(const ply_vertex* v) const {
    QUOR_ASSERT(pm != nullptr, "src/poly_approx");
    QUOR_ASSERT(v != nullptr, "src/poly_approx");
    Vector2d d = v->getPos() - pm->getPos();
    return (float)std::fabs(d[0] * normal[0] + d[1] * normal[1]);
}

float c_chain::estimate_dist(const ply_vertex* a, const ply_vertex* b) const {
    float da = distance(a);
    float db = distance(b);
    return da > db ? da : db;
}

bool chain_comp(const c_chain* a, const c_chain* b) { return a->error > b->error; }

ply_vertex* furthest(ply_vertex* s, ply_vertex* e) {
    ply_vertex* result = e;
    float best = 0;
    // s must come before e along getNext. The walk measures e before stopping, and also ends at a
    // null link in an open list.
    for (ply_vertex* v = s; v != nullptr; v = v->getNext()) {
        float d = lineDist(s, e, v);
        if (d > best) {
            best = d;
            result = v;
        }
        if (v == e) break;
    }
    return result;
}

bool expand(c_chain* K) {
    QUOR_ASSERT(K != nullptr, "src/poly_approx");
    QUOR_ASSERT(K->left != nullptr && K->right != nullptr, "src/poly_approx");
    QUOR_ASSERT(K->pm != nullptr, "src/poly_approx");

    ply_vertex* Y = K->left->getPre();
    ply_vertex* Z = K->right->getNext();
    c_chain* P = K->prev_chain;
    c_chain* N = K->next_chain;
    if (Y == nullptr && Z == nullptr) return false;

    // Left side: a shared boundary vertex moves only when that lowers the
    // sum of its distances from the two lines; a chain never gives up its pm.
    bool leftOK = false;
    // The starting values of dY and dZ never decide a choice: they are compared only when both
    // sides are OK, which needs both Y and Z.
    float dY = FLT_MAX;
    bool sharedLeft = P != nullptr && P->right == K->left;
    if (Y != nullptr) {
        dY = K->distance(Y);
        if (sharedLeft) {
            ply_vertex* B = K->left;
            float sumB = K->distance(B) + P->distance(B);
            float sumY = dY + P->distance(Y);
            // With sumB = 0.1 + 0.4 and sumY = 0.2 + 0.1, the boundary moves, as 0.5 > 0.3.
            leftOK = sumB > sumY && P->right != P->pm;
        } else {
            leftOK = true;
        }
    }

    bool rightOK = false;
    float dZ = 0;
    bool sharedRight = N != nullptr && N->left == K->right;
    if (Z != nullptr) {
        dZ = K->distance(Z);
        if (sharedRight) {
            ply_vertex* B = K->right;
            float sumB = K->distance(B) + N->distance(B);
            float sumZ = dZ + N->distance(Z);
            rightOK = sumB > sumZ && N->left != N->pm;
        } else {
            rightOK = true;
        }
    }

    bool growLeft;
    // The nearer vertex wins: dY = 0.1 and dZ = 0.3 grow left.
    if (leftOK && rightOK) growLeft = dZ > dY;  // ties grow right
    else if (leftOK) growLeft = true;
    else if (rightOK) growLeft = false;
    else return false;

    if (growLeft) {
        if (sharedLeft) {
            // P->right is K->left here, so its predecessor is Y and both chains still share a
            // boundary once K->left moves.
            P->right = P->right->getPre();
            P->error = P->estimate_dist(P->left, P->right);
        }
        K->left = Y;
        // The old error is replaced, not maximised, so it can also fall.
        K->error = dY;
    } else {
        if (sharedRight) {
            N->left = N->left->getNext();
            N->error = N->estimate_dist(N->left, N->right);
        }
        K->right = Z;
        K->error = dZ;
    }
    return true;
}
