// Bridge-pocket tree: node construction, nesting of kid pockets, concavity
// measurement of a pocket chain and selection of pocket minima.
#include "src/bpc.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/assertion.h"
#include "src/chull.h"
#include "src/poly_approx.h"
#include "src/polygon.h"

namespace {

// Creation serial of the pocket-tree nodes (c_BPC::serial), per thread as
// the vertex serials are (see ply_vertex_next_serial): only the order of one
// run's nodes is used. A number only: it keeps nothing of a run alive.
thread_local unsigned long g_bpc_serial = 0;

// Clamped distance from p to the segment from e (the "end") to s (the
// "start"), in double with the segment length and the projection rounded to
// float; the result is rounded to float.
float clampedDist(const Point2d& p, const Point2d& e, const Point2d& s) {
    Vector2d se = s - e;
    float L = (float)se.norm();
    Vector2d pe = p - e;
    if (L == 0) return (float)pe.norm();
    float t = (float)((pe * se) / (double)L);
    if (t < 0) return (float)pe.norm();
    if (t > L) return (float)(p - s).norm();
    return (float)(std::fabs(pe % se) / (double)L);
}

}  // namespace

c_BPC::c_BPC()
    : bridge_start(nullptr), bridge_end(nullptr), chain_size(0), parent(nullptr), tau(0),
      serial(g_bpc_serial++) {}

void c_BPC::destroyTree(c_BPC* node) {
    if (node == nullptr) return;
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<c_BPC*> todo(1, node);
    while (!todo.empty()) {
        c_BPC* n = todo.back();
        todo.pop_back();
        for (c_BPC* k : n->kids) todo.push_back(k);
        delete n;
    }
}

float c_BPC::bridgeArea(ply_vertex* u, ply_vertex* w) {
    int count = 0;
    return bridgeArea(u, w, count);
}

float c_BPC::bridgeArea(ply_vertex* u, ply_vertex* w, int& count) {
    // The value a ring of copies of u, ..., w (closed by w->u) gives with
    // getArea(): its center (the mean offset from u), then the signed area
    // about the center accumulated in float, edge by edge from u, the same
    // operations in the same order. Taken on the chain in place, so that no
    // pocket, however long, is copied to learn its side.
    const Point2d& p0 = u->getPos();
    double sx = 0, sy = 0;
    int n = 0;
    ply_vertex* last = u;  // the chain's last vertex: w, or where the chain ends without it
    for (ply_vertex* v = u;;) {
        sx += v->getPos()[0] - p0[0];
        sy += v->getPos()[1] - p0[1];
        ++n;
        last = v;
        if (v == w) break;
        v = v->getNext();
        if (v == nullptr || v == u) break;  // w not on the chain: stop at its end
    }
    count = (last == w) ? n : -1;
    const Point2d m = p0 + Vector2d(sx, sy) / (double)n;

    float area = 0;
    for (ply_vertex* v = u;; v = v->getNext()) {
        const ply_vertex* next = (v == last) ? u : v->getNext();
        const Point2d& p = v->getPos();
        const Point2d& q = next->getPos();
        area = (float)((double)area + (q[0] - p[0]) * (m[1] - p[1]) - (m[0] - p[0]) * (q[1] - p[1]));
        if (v == last) break;
    }
    return area;
}

bool c_BPC::build(ply_vertex* u, ply_vertex* w) {
    if (u == nullptr || w == nullptr || u == w) return false;
    if (u->getNext() == w || w->getNext() == u) return false;  // neighbours span no pocket

    // The area's walk counts the chain it covers; the chosen side's count
    // is the chain size.
    int count1 = -1, count2 = -1;
    double a1 = bridgeArea(u, w, count1);
    if (a1 >= -1e-10 && a1 <= 1e-10) return false;
    int count = -1;
    if (a1 < 0) {
        bridge_start = u;
        bridge_end = w;
        count = count1;
    } else {
        double a2 = bridgeArea(w, u, count2);
        if ((a2 >= -1e-10 && a2 <= 1e-10) || a2 > 0) return false;
        bridge_start = w;
        bridge_end = u;
        count = count2;
    }

    if (count > 0) {
        chain_size = count;
        return true;
    }
    chain_size = 1;
    for (ply_vertex* v = bridge_start; v != bridge_end; v = v->getNext()) {
        QUOR_ASSERT(v->getNext() != nullptr, "src/bpc");
        ++chain_size;
    }
    return true;
}

float c_BPC::dist2Bridge(const Point2d& p) const {
    return clampedDist(p, bridge_end->getPos(), bridge_start->getPos());
}

void c_BPC::insert2tree(c_BPC* n) {
    unsigned i1 = (unsigned)n->bridge_start->getExtra().flag;
    unsigned i2 = (unsigned)n->bridge_end->getExtra().flag;
    bool moved = false;
    bool below = false;

    for (c_BPC* k : kids) {
        unsigned j1 = (unsigned)k->bridge_start->getExtra().flag;
        unsigned j2 = (unsigned)k->bridge_end->getExtra().flag;
        if (i1 >= j2 || i2 <= j1) continue;  // disjoint, or touching at one vertex
        if (j1 <= i1 && i2 <= j2) {          // n inside k (also for equal intervals)
            k->insert2tree(n);
            if (!moved) return;
            below = true;  // prune the kids that moved below n first
            break;
        }
        if (i1 <= j1 && j2 <= i2) {  // k inside n
            n->insert2tree(k);
            moved = true;
        }
        // otherwise the intervals cross: they stay siblings
    }

    if (moved) {
        std::list<c_BPC*> keep;
        for (c_BPC* k : kids)
            if (k->parent == this) keep.push_back(k);
        kids.swap(keep);
        if (below) return;
    }
    n->parent = this;
    kids.push_back(n);
}

void c_BPC::reorganize_kids_f() {
    // Number the pocket chain 1..chain_size in the vertices' flag field.
    int idx = 1;
    for (ply_vertex* v = bridge_start;; v = v->getNext()) {
        v->getExtra().flag = idx++;
        if (v == bridge_end || v->getNext() == nullptr) break;
    }

    std::vector<std::pair<int, c_BPC*>> sorted;
    for (c_BPC* k : kids) {
        kid_endpoints.push_back(k->bridge_start);
        kid_endpoints.push_back(k->bridge_end);
        sorted.push_back(std::make_pair(k->chain_size, k));
    }
    // Smallest pocket first; equal sizes by creation order.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::pair<int, c_BPC*>& a, const std::pair<int, c_BPC*>& b) {
                  if (a.first != b.first) return a.first < b.first;
                  return a.second->serial < b.second->serial;
              });

    kids.clear();
    for (auto& p : sorted) insert2tree(p.second);

    for (ply_vertex* v = bridge_start;; v = v->getNext()) {
        v->getExtra().flag = 0;
        if (v == bridge_end || v->getNext() == nullptr) break;
    }
}

void c_BPC::determine_PM(float t) {
    std::list<ply_vertex*> old;
    old.swap(concavities);
    for (ply_vertex* v : old) {
        float d = dist2Bridge(v->getPos());
        if (d < t) continue;
        v->getExtra().concavity = d;
        concavities.push_back(v);
    }
}

void c_BPC::getVerticesExcludingKidPockets_f(std::list<ply_vertex*>& out, c_flag_source& flags) {
    out.clear();
    int m = flags.getFlagID();

    // Mark the interiors of the kid pockets that have concavities.
    for (c_BPC* k : kids) {
        if (k->concavities.empty()) continue;
        for (ply_vertex* v = k->bridge_start->getNext(); v != nullptr && v != k->bridge_end; v = v->getNext())
            v->getExtra().flag = m;
    }
    bridge_start->getExtra().flag = 0;
    bridge_end->getExtra().flag = 0;

    for (ply_vertex* v = bridge_start; v != nullptr && v != bridge_end; v = v->getNext())
        if (v->getExtra().flag != m) out.push_back(v);
    out.push_back(bridge_end);
}

void c_BPC::getSortedFeatures_f(const std::list<ply_vertex*>& features, std::list<ply_vertex*>& out,
                                c_flag_source& flags) {
    int m = flags.getFlagID();
    for (c_BPC* k : kids) {
        k->bridge_start->getExtra().flag = m;
        k->bridge_end->getExtra().flag = m;
    }
    for (ply_vertex* v : features) v->getExtra().flag = m;
    bridge_start->getExtra().flag = m;
    bridge_end->getExtra().flag = m;

    for (ply_vertex* v = bridge_start; v != nullptr && v != bridge_end; v = v->getNext())
        if (v->getExtra().flag == m) out.push_back(v);
    out.push_back(bridge_end);
}

void c_BPC::getVerticesExcludingKidPockets_f(std::list<ply_vertex*>& out, c_flag_source& flags,
                                             const chain_index* index) {
    if (index == nullptr) return getVerticesExcludingKidPockets_f(out, flags);
    const int ps = index->find(bridge_start), pe = index->find(bridge_end);
    if (ps < 0 || pe <= ps) return getVerticesExcludingKidPockets_f(out, flags);
    // The interiors that would be marked, as position ranges [lo, hi]: a
    // kid's walk from its start's successor up to its end stays on the
    // indexed chain when its end comes after its start there.
    std::vector<std::pair<int, int>> cut;
    for (c_BPC* k : kids) {
        if (k->concavities.empty()) continue;
        const int ks = index->find(k->bridge_start), ke = index->find(k->bridge_end);
        if (ks < 0 || ke <= ks) return getVerticesExcludingKidPockets_f(out, flags);
        if (ke - ks >= 2) cut.push_back(std::make_pair(ks + 1, ke - 1));
    }
    out.clear();
    flags.getFlagID();  // the marker the walk takes, so that later markers stay the same
    bridge_start->getExtra().flag = 0;
    bridge_end->getExtra().flag = 0;
    std::sort(cut.begin(), cut.end());
    // The chain from bridge_start up to (without) bridge_end minus the
    // marked ranges; the bridge ends are never left out.
    size_t c = 0;
    int p = ps;
    while (p < pe) {
        while (c < cut.size() && cut[c].second < p) ++c;
        if (p != ps && c < cut.size() && cut[c].first <= p) {
            int hi = cut[c].second;
            while (c + 1 < cut.size() && cut[c + 1].first <= hi + 1) hi = std::max(hi, cut[++c].second);
            p = hi + 1;
            continue;
        }
        out.push_back(index->at[(size_t)p]);
        ++p;
    }
    out.push_back(bridge_end);
}

void c_BPC::getSortedFeatures_f(const std::list<ply_vertex*>& features, std::list<ply_vertex*>& out,
                                c_flag_source& flags, const chain_index* index) {
    if (index == nullptr) return getSortedFeatures_f(features, out, flags);
    const int ps = index->find(bridge_start), pe = index->find(bridge_end);
    if (ps < 0 || pe <= ps) return getSortedFeatures_f(features, out, flags);
    int m = flags.getFlagID();
    std::vector<int> at;
    auto mark = [&](ply_vertex* v) {
        v->getExtra().flag = m;
        const int p = index->find(v);
        if (p >= ps && p < pe) at.push_back(p);
    };
    for (c_BPC* k : kids) {
        mark(k->bridge_start);
        mark(k->bridge_end);
    }
    for (ply_vertex* v : features) mark(v);
    mark(bridge_start);
    mark(bridge_end);
    // The marked vertices of the chain from bridge_start up to (without)
    // bridge_end, each once, in chain order; a vertex off the indexed chain
    // is not on this one either.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (int p : at) out.push_back(index->at[(size_t)p]);
    out.push_back(bridge_end);
}

void c_BPC::determineConcavity(float t, bool flag, c_flag_source& flags) {
    c_approx_scratch scratch;
    determineConcavity(t, flag, flags, scratch);
}

void c_BPC::determineConcavity(float t, bool flag, c_flag_source& flags, c_approx_scratch& scratch) {
    // Kids are measured before their parent, each subtree in kid order (a
    // post-order walk); the walk keeps its own stack, since pockets can nest
    // as deep as the boundary is long.
    // Every node of the subtree lies on this node's chain: index it once.
    chain_index index;
    bool indexed = true;
    for (ply_vertex* v = bridge_start;; v = v->getNext()) {
        if (v == nullptr || !index.pos.emplace(v, (int)index.at.size()).second) {
            indexed = false;
            break;
        }
        index.at.push_back(v);
        if (v == bridge_end) break;
    }
    const chain_index* ip = indexed ? &index : nullptr;

    std::vector<std::pair<c_BPC*, std::list<c_BPC*>::iterator>> todo;
    todo.push_back(std::make_pair(this, kids.begin()));
    while (!todo.empty()) {
        c_BPC* n = todo.back().first;
        std::list<c_BPC*>::iterator& k = todo.back().second;
        if (k == n->kids.begin()) n->tau = t;
        if (k != n->kids.end()) {
            c_BPC* kid = *k++;
            todo.push_back(std::make_pair(kid, kid->kids.begin()));
            continue;
        }
        todo.pop_back();
        n->determineConcavity_real(t, flag, flags, scratch, ip);
    }
}

void c_BPC::determineConcavity_real(float t, bool /*flag: no effect*/, c_flag_source& flags,
                                    c_approx_scratch& scratch, const chain_index* index) {
    this->tau = t;  // the member: read as tau below

    // Features of the kids come first; the kids are measured already.
    std::list<ply_vertex*> F;
    for (c_BPC* k : kids) F.insert(F.end(), k->concavities.begin(), k->concavities.end());

    // The chain with the kid pockets that have concavities cut out.
    std::list<ply_vertex*> L1;
    getVerticesExcludingKidPockets_f(L1, flags, index);

    // Convex envelope of that chain, seen from inside the pocket, worked out
    // on the chain's positions: hull and simplification return indices, so
    // each kept corner maps back to its vertex without copying the chain.
    std::vector<ply_vertex*> chain(L1.begin(), L1.end());
    std::vector<Point2d> P1;
    P1.reserve(chain.size());
    for (ply_vertex* v : chain) P1.push_back(v->getPos());

    std::vector<int> H;  // hull entries, as indices into the chain
    hull2dPoints(P1, H);

    std::vector<Point2d>& P2 = scratch.pts;
    P2.clear();
    for (int h : H) P2.push_back(P1[(size_t)h]);

    // Corners of the simplified envelope.
    float simplifyTol = tau - 0.25f * tau;
    std::vector<int>& L2 = scratch.kept;  // kept entries, as indices into the hull
    approximatePoints(P2, (double)simplifyTol, L2, scratch);

    for (int w : L2) {
        ply_vertex* v = chain[(size_t)H[(size_t)w]];
        if (v == bridge_start || v == bridge_end) continue;
        bool kidEnd = false;
        for (c_BPC* k : kids) {
            if (!k->concavities.empty() && (v == k->bridge_start || v == k->bridge_end)) {
                kidEnd = true;
                break;
            }
        }
        if (kidEnd) continue;

        float d = dist2Bridge(v->getPos());
        if (d < tau) continue;
        v->getExtra().bpc = this;
        F.push_back(v);
    }

    // Thin the own features by their significance between neighbouring features.
    std::list<ply_vertex*> features;
    getSortedFeatures_f(F, features, flags, index);

    float significance = 0.5f * tau;
    for (auto i = features.begin(); i != features.end(); ++i) {
        ply_vertex* q = *i;
        c_BPC* owner = q->getExtra().bpc;
        if (owner == nullptr) continue;
        if (owner != this) {  // a feature of a descendant
            concavities.push_back(q);
            continue;
        }
        QUOR_ASSERT_TEXT(i!=features.begin(), "i!=features.begin()", "src/bpc");
        auto next = std::next(i);
        QUOR_ASSERT_TEXT(next!=features.end(), "next!=features.end()", "src/bpc");
        ply_vertex* P = *std::prev(i);
        ply_vertex* N = *next;
        float d = clampedDist(q->getPos(), N->getPos(), P->getPos());
        if (d > significance) concavities.push_back(q);
    }
}
