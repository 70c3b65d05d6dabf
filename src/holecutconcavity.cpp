#include "src/holecutconcavity.h"

#include <cmath>
#include <utility>

namespace {

// Positions are stored negated so that they never equal a (positive) marker.
void setRingPosition(ply_vertex* v, int k) { v->getExtra().flag = -k; }

// Numbers the chain from `from` along next: from gets 1. With `to` null the
// whole ring is numbered; otherwise the walk ends with `to`.
void numberChain(ply_vertex* from, ply_vertex* to) {
    int k = 1;
    ply_vertex* v = from;
    while (true) {
        setRingPosition(v, k++);
        if (v == to) break;
        v = v->next;
        if (v == nullptr || v == from) break;
    }
}

}  // namespace

int holeRingPosition(const ply_vertex* v) {
    int f = v->getExtra().flag;
    return f < 0 ? -f : 0;
}

HoleDiagonal::~HoleDiagonal() {
    for (HoleDiagonal* c : children) delete c;
}

void HoleDiagonal::clear() {
    end1 = nullptr;
    end2 = nullptr;
    parent = nullptr;
    concavity = 0;
    for (HoleDiagonal* c : children)
        if (c != nullptr) c->clear();
}

void splitCutsToTwo(ply_vertex* a, ply_vertex* b, const std::vector<c_diagonal>& cuts,
                    std::vector<c_diagonal>& inside, std::vector<c_diagonal>& outside) {
    int limit = holeRingPosition(b);
    for (const c_diagonal& d : cuts) {
        if ((d.getV1() == a && d.getV2() == b) || (d.getV1() == b && d.getV2() == a)) continue;
        if (holeRingPosition(d.getV1()) <= limit && holeRingPosition(d.getV2()) <= limit)
            inside.push_back(d);
        else
            outside.push_back(d);
    }
}

void insertToRootTree(HoleDiagonal* parent, HoleDiagonal* node) {
    int a = holeRingPosition(node->end1);
    int b = holeRingPosition(node->end2);
    bool moved = false;

    auto dropMoved = [parent]() {
        std::vector<HoleDiagonal*> kept;
        for (HoleDiagonal* c : parent->children)
            if (c->parent == parent) kept.push_back(c);
        parent->children.swap(kept);
    };

    // Walk a copy of the child list: children moved below the node stay in
    // the parent's list until the walk is over.
    const std::vector<HoleDiagonal*> kids = parent->children;
    for (HoleDiagonal* child : kids) {
        int d = holeRingPosition(child->end1);
        int e = holeRingPosition(child->end2);
        if (a >= e || b < d) continue;  // disjoint (touching at one end counts as disjoint)
        if (d <= a && b <= e) {         // the node lies within the child
            insertToRootTree(child, node);
            if (moved) dropMoved();
            return;
        }
        if (a <= d && e <= b) {         // the child lies within the node
            insertToRootTree(node, child);
            moved = true;
        }
    }
    if (moved) dropMoved();
    node->parent = parent;
    parent->children.push_back(node);
}

void buildHoleDiagonalHierarchy(HoleDiagonal* root, const std::vector<c_diagonal>& cuts) {
    numberChain(root->end1, root->end2);
    for (const c_diagonal& d : cuts) {
        ply_vertex* u = d.getV1();
        ply_vertex* w = d.getV2();
        if (!(holeRingPosition(u) < holeRingPosition(w))) std::swap(u, w);
        if (u == root->end1 && w == root->end2) continue;
        insertToRootTree(root, new HoleDiagonal(u, w));
    }
}

int computeHierarchyDepth(HoleDiagonal* node) {
    int depth = 0;
    for (HoleDiagonal* c : node->children) {
        if (c == nullptr) continue;
        int k = computeHierarchyDepth(c) + 1;
        if (k > depth) depth = k;
    }
    return depth;
}

HoleDiagonal* getCutDiagRoot(const std::vector<c_diagonal>& cuts) {
    if (cuts.empty()) return nullptr;
    if (cuts.size() == 1) return new HoleDiagonal(cuts[0].getV1(), cuts[0].getV2());

    HoleDiagonal* best = nullptr;
    int bestDepth = 9999;
    for (const c_diagonal& D : cuts) {
        ply_vertex* first = D.getV1();
        ply_vertex* second = D.getV2();
        numberChain(first, nullptr);
        std::vector<c_diagonal> inside, outside;
        splitCutsToTwo(first, second, cuts, inside, outside);

        HoleDiagonal* A = new HoleDiagonal(first, second);
        buildHoleDiagonalHierarchy(A, inside);
        HoleDiagonal* B = new HoleDiagonal(second, first);
        buildHoleDiagonalHierarchy(B, outside);
        // B's children move to A; they name A as parent at once so that no
        // link is left pointing at B once it is freed.
        for (HoleDiagonal* c : B->children) {
            c->parent = A;
            A->children.push_back(c);
        }
        B->children.clear();
        delete B;

        int depth = computeHierarchyDepth(A);
        if (depth < bestDepth) {
            delete best;
            best = A;
            bestDepth = depth;
        } else {
            delete A;
        }
    }
    return best;
}

void updateChildParentRelation(HoleDiagonal* node) {
    const Point2d& p1 = node->end1->getPos();
    const Point2d& p2 = node->end2->getPos();
    double mx = (p1[0] + p2[0]) * 0.5;
    double my = (p1[1] + p2[1]) * 0.5;
    for (HoleDiagonal* child : node->children) {
        child->parent = node;
        const Point2d& c1 = child->end1->getPos();
        const Point2d& c2 = child->end2->getPos();
        double cx = (c1[0] + c2[0]) * 0.5;
        double cy = (c1[1] + c2[1]) * 0.5;
        double dx = cx - mx;
        double dy = cy - my;
        float d2 = (float)(dx * dx + dy * dy);
        float dist = std::sqrt(d2);
        child->concavity = (float)((double)dist + (double)node->concavity);
        child->end1->getExtra().cut_concavity = child->concavity;
        child->end2->getExtra().cut_concavity = child->concavity;
        if (!child->children.empty()) updateChildParentRelation(child);
    }
}

void constructHierarchyConcavity(HoleDiagonal* root) {
    root->concavity = 0;
    root->end1->getExtra().cut_concavity = 0;
    root->end2->getExtra().cut_concavity = 0;
    if (!root->children.empty()) updateChildParentRelation(root);
}

void hierarchyToList(HoleDiagonal* node, std::vector<HoleDiagonal*>& list) {
    list.push_back(node);
    for (HoleDiagonal* c : node->children) hierarchyToList(c, list);
}

void collectCutPoints(const std::vector<c_diagonal>& cuts, std::vector<ply_vertex*>& points) {
    points.clear();
    for (const c_diagonal& d : cuts) {
        points.push_back(d.getV1());
        points.push_back(d.getV2());
    }
}
