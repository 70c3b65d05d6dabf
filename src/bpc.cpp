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

namespace quor2d::detail {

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
    : bridge_start(nullptr), bridge_end(nullptr), chain_size(0), parent(nullptr), tau(0), serial(g_bpc_serial++) {}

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

bool c_BPC::build(ply_vertex* u, ply_vertex* w) { return buildWith(u, w, nullptr, 0, 0); }

bool c_BPC::build(ply_vertex* u, ply_vertex* w, ring_sides& sides, int pu, int pw) {
    return buildWith(u, w, &sides, pu, pw);
}

bool c_BPC::buildWith(ply_vertex* u, ply_vertex* w, ring_sides* sides, int pu, int pw) {
    if (u == nullptr || w == nullptr || u == w) return false;
    if (u->getNext() == w || w->getNext() == u) return false;  // neighbours span no pocket

    // The area's walk counts the chain it covers; the chosen side's count
    // is the chain size. A side the prefix sums decide is the side the
    // walk's value would give.
    if (sides != nullptr && !(sides->holds(pu, u) && sides->holds(pw, w))) sides = nullptr;
    int count1 = -1, count2 = -1;
    const int s1 = sides != nullptr ? sides->side(pu, pw, count1) : 0;
    bool within1, negative1;
    if (s1 != 0) {
        within1 = false;
        negative1 = s1 < 0;
    } else {
        double a1 = bridgeArea(u, w, count1);
        within1 = a1 >= -1e-10 && a1 <= 1e-10;
        negative1 = a1 < 0;
    }
    if (within1) return false;
    int count = -1;
    if (negative1) {
        bridge_start = u;
        bridge_end = w;
        count = count1;
    } else {
        const int s2 = sides != nullptr ? sides->side(pw, pu, count2) : 0;
        bool fails;
        if (s2 != 0) {
            fails = s2 > 0;
        } else {
            double a2 = bridgeArea(w, u, count2);
            fails = (a2 >= -1e-10 && a2 <= 1e-10) || a2 > 0;
        }
        if (fails) return false;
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

namespace {

// Shoelace term of the edge p->q about o.
double termAbout(const Point2d& p, const Point2d& q, const Point2d& o) {
    return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
}

}  // namespace

c_BPC::ring_sides::ring_sides(const std::vector<ply_vertex*>& chain) {
    if (chain.empty()) return;
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (chain[i]->getNext() != chain[i + 1]) return;
    o_ = chain.front()->getPos();
    at_.reserve(chain.size());
    G_.reserve(chain.size() + 1);
    H_.reserve(chain.size() + 1);
    for (ply_vertex* v : chain) add(v);
    chain_ = (int)chain.size();
    usable_ = true;
}

void c_BPC::ring_sides::add(ply_vertex* v) {
    const Point2d& p = v->getPos();
    if (at_.empty()) {
        lo_[0] = hi_[0] = p[0];
        lo_[1] = hi_[1] = p[1];
        G_.push_back(0);
        H_.push_back(0);
    } else {
        G_.push_back(G_.back() + termAbout(at_.back()->getPos(), p, o_));
        for (int c = 0; c < 2; ++c) {
            lo_[c] = std::min(lo_[c], p[c]);
            hi_[c] = std::max(hi_[c], p[c]);
        }
    }
    H_.push_back(H_.back() + std::fabs(G_.back()));
    at_.push_back(v);
}

bool c_BPC::ring_sides::close() {
    if (closed_ != 0) return closed_ > 0;
    closed_ = -1;
    ply_vertex* first = at_.front();
    for (ply_vertex* v = at_.back()->getNext(); v != first; v = v->getNext()) {
        if (v == nullptr) return false;
        add(v);
    }
    // The edge back to the first vertex: G_ gets one entry more than at_.
    G_.push_back(G_.back() + termAbout(at_.back()->getPos(), first->getPos(), o_));
    closed_ = 1;
    return true;
}

int c_BPC::ring_sides::side(int a, int b, int& count) {
    if (!usable_ || a == b || a < 0 || b < 0) return 0;
    const int held = (int)at_.size();
    long n = 0;  // vertices of the walk a, ..., b
    if (a < b) {
        if (b >= held) return 0;
        n = (long)b - a + 1;
        if (n <= 64) return 0;  // short: the walk itself is as cheap
    } else {
        if (!close() || a >= (int)at_.size()) return 0;
        n = (long)(int)at_.size() - a + b + 1;
    }
    // The walk's accumulation error is bounded below for up to 2^20
    // additions only.
    if (n >= (1L << 20)) return 0;
    const int N = (int)at_.size();
    const bool wraps = a > b;

    // Every position the walk visits lies in the box of the held vertices;
    // so does the walk's mean (up to a rounding far below the margins).
    const double D2 = (hi_[0] - lo_[0]) * (hi_[0] - lo_[0]) + (hi_[1] - lo_[1]) * (hi_[1] - lo_[1]);
    // Bound on the rounding of the prefix sums G_ themselves.
    const double delta = 1e-15 * (8.0 * (double)N * D2 + H_.back());

    const Point2d& pa = at_[(size_t)a]->getPos();
    const Point2d& pb = at_[(size_t)b]->getPos();
    const double Ga = G_[(size_t)a], Gb = G_[(size_t)b];
    const double GN = wraps ? G_[(size_t)N] : 0;
    // The exact doubled area of the ring a, ..., b closed by b->a is the sum
    // of the terms about o_ of its edges.
    const double est = (wraps ? GN - Ga + Gb : Gb - Ga) + termAbout(pb, pa, o_);
    const double estErr = 3 * delta + 1e-15 * (std::fabs(GN) + std::fabs(Ga) + std::fabs(Gb) + 2 * D2);

    // The walk adds, edge by edge, the terms about its mean m; after k edges
    // the exact partial sum is the sum of the terms about o_ of those edges
    // plus cross(p_k - p_a, m - o_), which is at most 1.05^2 D2 in size. The
    // sums about o_ over the walk's positions are bounded with H_.
    double sumG;
    if (!wraps) sumG = (H_[(size_t)b + 1] - H_[(size_t)a + 1]) + (double)(n - 1) * std::fabs(Ga);
    else
        sumG = (H_[(size_t)N] - H_[(size_t)a + 1]) + (double)(N - 1 - a) * std::fabs(Ga) +
               (double)(b + 1) * (std::fabs(GN) + std::fabs(Ga)) + H_[(size_t)b + 1];
    const double partials = sumG + (double)n * (1.1025 * D2 + 3 * delta) + std::fabs(est) + estErr;
    // Each step rounds the running sum (double, then float): at most 2^-23
    // of its size and a little more; for n < 2^20 the errors carried along
    // stay below an eighth of it, and 2^-22 covers both with room to spare.
    const double bound = 0x1p-22 * 1.02 * partials + (double)n * 1e-14 * D2 + estErr;
    if (!std::isfinite(est) || !std::isfinite(bound)) return 0;
    int s = 0;
    if (est - bound > 1e-10) s = 1;
    else if (est + bound < -1e-10) s = -1;
    if (s != 0) count = (int)n;
    return s;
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
    std::sort(sorted.begin(), sorted.end(), [](const std::pair<int, c_BPC*>& a, const std::pair<int, c_BPC*>& b) {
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

void c_BPC::determineConcavity_real(float t, bool /*flag: no effect*/, c_flag_source& flags, c_approx_scratch& scratch,
                                    const chain_index* index) {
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
        QUOR_ASSERT_TEXT(i != features.begin(), "i!=features.begin()", "src/bpc");
        auto next = std::next(i);
        QUOR_ASSERT_TEXT(next != features.end(), "next!=features.end()", "src/bpc");
        ply_vertex* P = *std::prev(i);
        ply_vertex* N = *next;
        float d = clampedDist(q->getPos(), N->getPos(), P->getPos());
        if (d > significance) concavities.push_back(q);
    }
}

}  // namespace quor2d::detail
