#include "src/holecutconcavity.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quor2d::detail {

namespace {

// Starting value of the depth search: a later cut must give a smaller depth
// to replace the one kept. The first cut is always kept, so that a hole with
// more than about 20,000 nested cuts (every depth at least this value) still
// gets a root.
const int kNoDepth = 9999;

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

// The tree walks below use explicit stacks: nested cuts make trees as deep
// as there are cuts, too deep for the call stack.

HoleDiagonal::~HoleDiagonal() {
    // Frees the subtree node by node: every node's children are taken over
    // before it is deleted, so each destructor call sees no children.
    std::vector<HoleDiagonal*> pending;
    pending.swap(children);
    while (!pending.empty()) {
        HoleDiagonal* c = pending.back();
        pending.pop_back();
        if (c == nullptr) continue;
        pending.insert(pending.end(), c->children.begin(), c->children.end());
        c->children.clear();
        delete c;
    }
}

void HoleDiagonal::clear() {
    std::vector<HoleDiagonal*> pending(1, this);
    while (!pending.empty()) {
        HoleDiagonal* d = pending.back();
        pending.pop_back();
        d->end1 = nullptr;
        d->end2 = nullptr;
        d->parent = nullptr;
        d->concavity = 0;
        for (HoleDiagonal* c : d->children)
            if (c != nullptr) pending.push_back(c);
    }
}

void splitCutsToTwo(ply_vertex* a, ply_vertex* b, const std::vector<c_diagonal>& cuts, std::vector<c_diagonal>& inside,
                    std::vector<c_diagonal>& outside) {
    int limit = holeRingPosition(b);
    for (const c_diagonal& d : cuts) {
        if ((d.getV1() == a && d.getV2() == b) || (d.getV1() == b && d.getV2() == a)) continue;
        if (holeRingPosition(d.getV1()) <= limit && holeRingPosition(d.getV2()) <= limit) inside.push_back(d);
        else outside.push_back(d);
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
        if (a <= d && e <= b) {  // the child lies within the node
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
    // The height is the largest level of a node below (null children and
    // what hangs below them are not counted).
    int depth = 0;
    std::vector<std::pair<HoleDiagonal*, int>> pending(1, std::make_pair(node, 0));
    while (!pending.empty()) {
        HoleDiagonal* d = pending.back().first;
        int level = pending.back().second;
        pending.pop_back();
        if (level > depth) depth = level;
        for (HoleDiagonal* c : d->children)
            if (c != nullptr) pending.push_back(std::make_pair(c, level + 1));
    }
    return depth;
}

namespace {

// Tries every cut as the root: builds its whole tree and keeps the first
// shallowest one. Used for cut lists whose cuts cross, repeat or leave the
// ring, where the nesting need not be a tree of intervals.
HoleDiagonal* chooseRootByTrials(const std::vector<c_diagonal>& cuts) {
    HoleDiagonal* best = nullptr;
    int bestDepth = kNoDepth;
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
        if (best == nullptr || depth < bestDepth) {
            delete best;
            best = A;
            bestDepth = depth;
        } else {
            delete A;
        }
    }
    return best;
}

// An interval of ring positions [a, b] (a < b) of the cut with index `cut`.
struct CutSpan {
    int a, b, cut;
};

// Containment forest of intervals that do not cross (touching at one end
// counts as disjoint): the index of every interval's smallest enclosing
// interval, or -1. False when two intervals cross or repeat.
bool nestingParents(const std::vector<CutSpan>& spans, std::vector<int>& parent) {
    std::vector<int> order(spans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
    std::sort(order.begin(), order.end(), [&spans](int x, int y) {
        if (spans[x].a != spans[y].a) return spans[x].a < spans[y].a;
        return spans[x].b > spans[y].b;
    });
    parent.assign(spans.size(), -1);
    std::vector<int> open;  // chain of enclosing intervals
    for (int k : order) {
        while (!open.empty() && spans[open.back()].b <= spans[k].a) open.pop_back();
        if (!open.empty()) {
            const CutSpan& top = spans[open.back()];
            if (spans[k].b > top.b) return false;                          // crossing
            if (spans[k].a == top.a && spans[k].b == top.b) return false;  // repeated
            parent[k] = open.back();
        }
        open.push_back(k);
    }
    return true;
}

// Node of the tree of one side of the root: ends ordered by ring position.
HoleDiagonal* sideNode(const c_diagonal& d) {
    ply_vertex* u = d.getV1();
    ply_vertex* w = d.getV2();
    if (!(holeRingPosition(u) < holeRingPosition(w))) std::swap(u, w);
    return new HoleDiagonal(u, w);
}

// The tree of the cuts of one side, numbered as they are now: every node
// under its smallest enclosing node, children in cut order (the order in
// which inserting the cuts one by one leaves them). Top-level nodes are
// appended to `root`'s children.
void buildSideTree(HoleDiagonal* root, const std::vector<c_diagonal>& cuts) {
    std::vector<CutSpan> spans;
    std::vector<HoleDiagonal*> nodes;
    for (size_t i = 0; i < cuts.size(); ++i) {
        HoleDiagonal* n = sideNode(cuts[i]);
        nodes.push_back(n);
        spans.push_back(CutSpan{holeRingPosition(n->end1), holeRingPosition(n->end2), (int)i});
    }
    std::vector<int> parent;
    nestingParents(spans, parent);  // the cuts were checked for crossings already
    for (size_t i = 0; i < nodes.size(); ++i) {
        HoleDiagonal* p = parent[i] < 0 ? root : nodes[parent[i]];
        nodes[i]->parent = p;
        p->children.push_back(nodes[i]);
    }
}

}  // namespace

HoleDiagonal* getCutDiagRootByTrials(const std::vector<c_diagonal>& cuts) {
    if (cuts.empty()) return nullptr;
    if (cuts.size() == 1) return new HoleDiagonal(cuts[0].getV1(), cuts[0].getV2());
    return chooseRootByTrials(cuts);
}

HoleDiagonal* getCutDiagRoot(const std::vector<c_diagonal>& cuts) {
    if (cuts.empty()) return nullptr;
    if (cuts.size() == 1) return new HoleDiagonal(cuts[0].getV1(), cuts[0].getV2());

    // The depth of the tree built on a root cut depends only on how the cuts
    // nest, not on the order of insertion. Cuts that neither cross nor repeat
    // divide the hole's inside into regions; regions and cuts form a tree (a
    // cut joins the two regions it separates), and the depth of the tree on
    // root D is the largest number of cuts met on the way from D to another
    // cut, D excluded: half the distance between the two cut nodes. The
    // largest such distance from every cut follows from one pass down and
    // one pass up that tree; only the chosen root's tree is built.
    const int C = (int)cuts.size();
    ply_vertex* start = cuts[0].getV1();
    numberChain(start, nullptr);
    std::vector<ply_vertex*> ring;
    for (ply_vertex* v = start;;) {
        ring.push_back(v);
        v = v->next;
        if (v == nullptr || v == start) break;
    }
    auto onRing = [&ring](const ply_vertex* v) {
        int k = holeRingPosition(v);
        return k >= 1 && k <= (int)ring.size() && ring[k - 1] == v;
    };
    std::vector<CutSpan> spans;
    bool nested = true;
    for (int i = 0; i < C && nested; ++i) {
        ply_vertex* u = cuts[i].getV1();
        ply_vertex* w = cuts[i].getV2();
        if (u == w || !onRing(u) || !onRing(w)) nested = false;
        int a = holeRingPosition(u), b = holeRingPosition(w);
        spans.push_back(CutSpan{std::min(a, b), std::max(a, b), i});
    }
    std::vector<int> parent;
    if (!nested || !nestingParents(spans, parent)) return chooseRootByTrials(cuts);

    // The tree of regions and cuts: cut i is node i, the region just inside
    // cut i is node C + i, the region outside every cut is node 2C.
    const int N = 2 * C + 1;
    std::vector<int> up(N, -1);
    for (int i = 0; i < C; ++i) {
        up[i] = parent[i] < 0 ? 2 * C : C + parent[i];
        up[C + i] = i;
    }
    // Children lists and an order with every parent before its children.
    std::vector<int> firstKid(N + 1, 0), kids(N - 1);
    for (int v = 0; v < N; ++v)
        if (up[v] >= 0) ++firstKid[up[v] + 1];
    for (int v = 0; v < N; ++v) firstKid[v + 1] += firstKid[v];
    {
        std::vector<int> fill(firstKid.begin(), firstKid.end() - 1);
        for (int v = 0; v < N; ++v)
            if (up[v] >= 0) kids[fill[up[v]]++] = v;
    }
    std::vector<int> order;
    order.reserve(N);
    order.push_back(2 * C);
    for (size_t k = 0; k < order.size(); ++k)
        for (int j = firstKid[order[k]]; j < firstKid[order[k] + 1]; ++j) order.push_back(kids[j]);

    // Largest distance to a cut node below (down) and elsewhere (away).
    const int none = -1000000000;
    std::vector<int> down(N, none), away(N, none);
    for (int k = N - 1; k >= 0; --k) {
        int v = order[k];
        int d = v < C ? 0 : none;
        for (int j = firstKid[v]; j < firstKid[v + 1]; ++j)
            if (down[kids[j]] != none) d = std::max(d, down[kids[j]] + 1);
        down[v] = d;
    }
    for (int v : order) {
        // The two largest of the children's down + 1, for the siblings' view.
        int best1 = none, best2 = none, bestKid = -1;
        for (int j = firstKid[v]; j < firstKid[v + 1]; ++j) {
            int c = kids[j];
            if (down[c] == none) continue;
            int d = down[c] + 1;
            if (d > best1) {
                best2 = best1;
                best1 = d;
                bestKid = c;
            } else if (d > best2) {
                best2 = d;
            }
        }
        int here = away[v];
        if (v < C) here = std::max(here, 0);
        for (int j = firstKid[v]; j < firstKid[v + 1]; ++j) {
            int c = kids[j];
            int d = std::max(here, c == bestKid ? best2 : best1);
            away[c] = d == none ? none : d + 1;
        }
    }
    int bestCut = -1, bestDepth = kNoDepth;
    for (int i = 0; i < C; ++i) {
        int depth = std::max(down[i], away[i]) / 2;
        if (bestCut < 0 || depth < bestDepth) {
            bestDepth = depth;
            bestCut = i;
        }
    }

    HoleDiagonal* best = nullptr;
    if (bestCut >= 0) {
        // The chosen root's tree: inside cuts numbered from its first end,
        // then outside cuts numbered from its second end.
        ply_vertex* first = cuts[bestCut].getV1();
        ply_vertex* second = cuts[bestCut].getV2();
        numberChain(first, nullptr);
        std::vector<c_diagonal> inside, outside;
        splitCutsToTwo(first, second, cuts, inside, outside);
        best = new HoleDiagonal(first, second);
        buildSideTree(best, inside);
        numberChain(second, first);
        buildSideTree(best, outside);
    }
    // Leave the ring numbered as trying every cut in turn would: from the
    // last cut's first end, then its chain from the second end renumbered.
    ply_vertex* lastFirst = cuts[C - 1].getV1();
    ply_vertex* lastSecond = cuts[C - 1].getV2();
    numberChain(lastFirst, nullptr);
    numberChain(lastSecond, lastFirst);
    return best;
}

void updateChildParentRelation(HoleDiagonal* node) {
    // Depth first, in child order, as a recursion into every child right
    // after its values are set would go: an end shared by several cuts keeps
    // the value written last.
    struct Frame {
        HoleDiagonal* node;
        double mx, my;  // the node's midpoint
        size_t next;    // next child to visit
    };
    std::vector<Frame> stack;
    auto open = [&stack](HoleDiagonal* n) {
        const Point2d& p1 = n->end1->getPos();
        const Point2d& p2 = n->end2->getPos();
        stack.push_back(Frame{n, (p1[0] + p2[0]) * 0.5, (p1[1] + p2[1]) * 0.5, 0});
    };
    open(node);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.node->children.size()) {
            stack.pop_back();
            continue;
        }
        HoleDiagonal* parent = f.node;
        const double mx = f.mx, my = f.my;
        HoleDiagonal* child = parent->children[f.next++];
        child->parent = parent;
        const Point2d& c1 = child->end1->getPos();
        const Point2d& c2 = child->end2->getPos();
        double cx = (c1[0] + c2[0]) * 0.5;
        double cy = (c1[1] + c2[1]) * 0.5;
        double dx = cx - mx;
        double dy = cy - my;
        float d2 = (float)(dx * dx + dy * dy);
        float dist = std::sqrt(d2);
        child->concavity = (float)((double)dist + (double)parent->concavity);
        child->end1->getExtra().cut_concavity = child->concavity;
        child->end2->getExtra().cut_concavity = child->concavity;
        if (!child->children.empty()) open(child);  // f is not used after this
    }
}

void constructHierarchyConcavity(HoleDiagonal* root) {
    root->concavity = 0;
    root->end1->getExtra().cut_concavity = 0;
    root->end2->getExtra().cut_concavity = 0;
    if (!root->children.empty()) updateChildParentRelation(root);
}

void hierarchyToList(HoleDiagonal* node, std::vector<HoleDiagonal*>& list) {
    // Pre-order: children are stacked last first so that the first comes out
    // first.
    std::vector<HoleDiagonal*> pending(1, node);
    while (!pending.empty()) {
        HoleDiagonal* d = pending.back();
        pending.pop_back();
        list.push_back(d);
        for (size_t k = d->children.size(); k-- > 0;) pending.push_back(d->children[k]);
    }
}

void collectCutPoints(const std::vector<c_diagonal>& cuts, std::vector<ply_vertex*>& points) {
    points.clear();
    for (const c_diagonal& d : cuts) {
        points.push_back(d.getV1());
        points.push_back(d.getV2());
    }
}

}  // namespace quor2d::detail
