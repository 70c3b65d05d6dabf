// The nesting tree of the cuts that run between vertices of one hole ring.
// Each cut, together with the hole chain between its ends, encloses the chains
// of the cuts inside it. The root is the cut that gives the shallowest tree;
// every cut end then gets, as cut_concavity, the distance of its cut from the
// root cut accumulated from cut midpoint to cut midpoint down the tree.
//
// Ring positions. While a tree is built, the position of a vertex along the
// numbered chain (1, 2, ...) is kept in the vertex's `flag` field, stored
// NEGATED (position k is stored as -k). Markers handed out by
// ply_vertex_extra::getFlagID() and TMPFLAG are always positive, so a position
// left over in `flag` can never be mistaken for a marker. Read positions with
// holeRingPosition().
//
// Ownership: a node owns its children; deleting a node deletes its subtree.
// getCutDiagRoot returns a tree owned by the caller (delete the root when
// done). Vertices are never owned.
#pragma once

#include <vector>

#include "src/diagonal2.h"
#include "src/polygon.h"

namespace quor2d::detail {

class HoleDiagonal {
public:
    HoleDiagonal(ply_vertex* a, ply_vertex* b) : end1(a), end2(b) {}
    ~HoleDiagonal();
    HoleDiagonal(const HoleDiagonal&) = delete;
    HoleDiagonal& operator=(const HoleDiagonal&) = delete;

    // Sets end1, end2 and parent to null and concavity to 0 in this node and
    // every descendant; frees nothing.
    void clear();

    ply_vertex* end1;     // end with the smaller ring position
    ply_vertex* end2;     // the other end
    float concavity = 0;  // accumulated midpoint distance from the root
    HoleDiagonal* parent = nullptr;
    std::vector<HoleDiagonal*> children;  // owned, in insertion order
};

// Position (1-based) of a vertex along the chain numbered last, or 0 if the
// vertex carries no position.
int holeRingPosition(const ply_vertex* v);

// Builds the tree whose root gives the smallest depth (ties: earlier cut).
// Null only for an empty list, however deep every tree is. The caller owns
// the result.
HoleDiagonal* getCutDiagRoot(const std::vector<c_diagonal>& cuts);

// The same tree found by building the whole tree on every cut in turn (what
// getCutDiagRoot falls back to for crossing or repeated cuts); the reference
// that getCutDiagRoot's one-pass choice is tested and timed against.
HoleDiagonal* getCutDiagRootByTrials(const std::vector<c_diagonal>& cuts);

// With the ring numbered from a: cuts other than a-b whose two ends both lie on
// the chain from a to b go to `inside`, the others to `outside` (appends).
void splitCutsToTwo(ply_vertex* a, ply_vertex* b, const std::vector<c_diagonal>& cuts, std::vector<c_diagonal>& inside,
                    std::vector<c_diagonal>& outside);

// Numbers the chain from root->end1 to root->end2 and inserts one node per cut.
void buildHoleDiagonalHierarchy(HoleDiagonal* root, const std::vector<c_diagonal>& cuts);

// Inserts `node` into the subtree of `parent` by interval containment.
void insertToRootTree(HoleDiagonal* parent, HoleDiagonal* node);

// Height of the subtree: 0 for a leaf.
int computeHierarchyDepth(HoleDiagonal* node);

// Fills concavity and parent of every node and cut_concavity of every cut end.
void constructHierarchyConcavity(HoleDiagonal* root);
void updateChildParentRelation(HoleDiagonal* node);

// Appends the subtree in pre-order.
void hierarchyToList(HoleDiagonal* node, std::vector<HoleDiagonal*>& list);

// Empties `points`, then appends both ends of every cut in cut order.
void collectCutPoints(const std::vector<c_diagonal>& cuts, std::vector<ply_vertex*>& points);

}  // namespace quor2d::detail
