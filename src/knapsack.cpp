#include "src/knapsack.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <unordered_map>
#include <utility>

#include "src/assertion.h"
#include "src/polygon.h"
#include "src/run_limit.h"

namespace quor2d::detail {

namespace {

// Two cuts are the same cut when their ends have the same unordered vid pair.
std::pair<unsigned, unsigned> cutKey(const c_diagonal& d) {
    unsigned a = (unsigned)d.getV1()->getVID();
    unsigned b = (unsigned)d.getV2()->getVID();
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

unsigned countDistinctCuts(const std::vector<c_cutset>& sets) {
    std::map<std::pair<unsigned, unsigned>, bool> seen;
    for (const c_cutset& cs : sets)
        for (const c_diagonal& d : cs.m_cuts) seen[cutKey(d)] = true;
    return (unsigned)seen.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// cell

void c_knapsack::cell::addCutset(c_cutset& cs) {
    std::vector<c_cutset> result;
    result.reserve(sets.size() + 1);
    result.push_back(cs);
    for (const c_cutset& x : sets)
        if (!x.conflict(cs)) result.push_back(x);
    sets.swap(result);
}

void c_knapsack::cell::computeScore() {
    score = 0;
    for (const c_cutset& cs : sets) score += cs.getWeight();
}

void c_knapsack::cell::unionCuts(std::vector<c_diagonal>& out) {
    std::map<std::pair<unsigned, unsigned>, c_diagonal> cuts;
    for (const c_cutset& cs : sets)
        for (const c_diagonal& d : cs.m_cuts) cuts.insert(std::make_pair(cutKey(d), d));
    for (const auto& entry : cuts) out.push_back(entry.second);
}

// ---------------------------------------------------------------------------
// knapsack

c_knapsack::c_knapsack(std::vector<c_cutset>& cutsets) : m_cutsets(cutsets), m_rows(0), m_cols(0) {}

void c_knapsack::build() {
    unsigned capacity = 0;
    for (const c_cutset& cs : m_cutsets) capacity += (unsigned)cs.m_cuts.size();
    build(capacity);
}

// Only row 0 is made here; every further row is added when its turn comes,
// since the early stop usually ends the table long before the budget limit.
void c_knapsack::initTable() {
    m_table.clear();
    m_table.push_back(std::vector<packed_cell>(m_cols));
}

void c_knapsack::prepare() {
    const unsigned n = (unsigned)m_cutsets.size();
    m_weights.assign(n, 0);
    m_notchId.assign(n, 0);
    m_cutIds.clear();
    m_notchSets.clear();

    // The notches with their cut sets, sorted by
    // vertex and then by set: the sets of one vertex in ascending order. The
    // numbers given to notches and cuts serve the lookup tables only.
    typedef std::pair<const ply_vertex*, unsigned> vertex_set;
    std::vector<vertex_set> byNotch;
    std::vector<std::pair<std::pair<unsigned, unsigned>, unsigned>> cutKeys;  // (cut, set)
    byNotch.reserve(n);
    for (unsigned k = 0; k < n; ++k) {
        const c_cutset& cs = m_cutsets[k];
        m_weights[k] = cs.getWeight();
        byNotch.push_back(vertex_set(cs.m_notch, k));
        for (const c_diagonal& d : cs.m_cuts) {
            cutKeys.push_back(std::make_pair(cutKey(d), k));
        }
    }
    std::sort(byNotch.begin(), byNotch.end());
    std::sort(cutKeys.begin(), cutKeys.end());

    m_notchCount = 0;
    for (size_t a = 0; a < byNotch.size(); ++a) {
        if (a > 0 && byNotch[a].first != byNotch[a - 1].first) ++m_notchCount;
        m_notchId[byNotch[a].second] = m_notchCount;
    }
    if (n > 0) ++m_notchCount;
    // The sets of every notch: byNotch lists them notch by notch.
    m_notchSets.data.reserve(n);
    m_notchSets.start.reserve(m_notchCount + 1);
    for (size_t a = 0; a < byNotch.size(); ++a) {
        if (a > 0 && byNotch[a].first != byNotch[a - 1].first) m_notchSets.close();
        m_notchSets.data.push_back(byNotch[a].second);
    }
    if (n > 0) m_notchSets.close();

    // (set, cut id), sorted and without repeats: the distinct cuts of every set, ascending.
    std::vector<std::pair<unsigned, unsigned>> setCuts;
    setCuts.reserve(cutKeys.size());
    m_cutCount = 0;
    for (size_t a = 0; a < cutKeys.size(); ++a) {
        if (a > 0 && cutKeys[a].first != cutKeys[a - 1].first) ++m_cutCount;
        setCuts.push_back(std::make_pair(cutKeys[a].second, m_cutCount));
    }
    if (!cutKeys.empty()) ++m_cutCount;
    std::vector<std::pair<std::pair<unsigned, unsigned>, unsigned>>().swap(cutKeys);
    std::sort(setCuts.begin(), setCuts.end());
    setCuts.erase(std::unique(setCuts.begin(), setCuts.end()), setCuts.end());
    m_cutIds.data.reserve(setCuts.size());
    m_cutIds.start.reserve(n + 1);
    for (unsigned k = 0, a = 0; k < n; ++k) {
        for (; a < setCuts.size() && setCuts[a].first == k; ++a) m_cutIds.data.push_back(setCuts[a].second);
        m_cutIds.close();
    }
    std::vector<std::pair<unsigned, unsigned>>().swap(setCuts);

    // Per cut of every set: its far end, and whether the set is one of the
    // far end's own cut sets (what the conflict test asks of a set whose cut
    // reaches another set's notch).
    m_reach.assign(n, reach_info());
    for (unsigned k = 0; k < n; ++k) {
        if (limit != nullptr) limit->check();
        const c_cutset& cs = m_cutsets[k];
        reach_info& info = m_reach[k];
        for (size_t c = 0; c < cs.m_cuts.size() && c < 2; ++c) {
            ply_vertex* far = cs.m_cuts[c].getOther(cs.m_notch);
            info.far[c] = far;
            info.member[c] = cs.isMemberOf(far->getExtra().cutsets);
        }
    }
    // The far ends of the cuts that are notches, by notch id (a set pushed
    // out by set k is either of a notch at a far end of k's cuts or has a cut
    // ending at k's notch).
    m_farNotches.clear();
    m_farNotches.start.reserve(n + 1);
    for (unsigned k = 0; k < n; ++k) {
        const c_cutset& cs = m_cutsets[k];
        for (const c_diagonal& d : cs.m_cuts) {
            const ply_vertex* far = d.getOther(cs.m_notch);
            auto it = std::lower_bound(byNotch.begin(), byNotch.end(), vertex_set(far, 0u));
            if (it != byNotch.end() && it->first == far) m_farNotches.data.push_back(m_notchId[it->second]);
        }
        m_farNotches.close();
    }
    // The notches of the sets with a cut ending at every notch, each once.
    {
        std::vector<std::pair<unsigned, unsigned>> reaching;  // (far notch, notch)
        for (unsigned k = 0; k < n; ++k)
            for (unsigned o : m_farNotches[k]) reaching.push_back(std::make_pair(o, m_notchId[k]));
        std::sort(reaching.begin(), reaching.end());
        reaching.erase(std::unique(reaching.begin(), reaching.end()), reaching.end());
        m_reachingNotches.clear();
        m_reachingNotches.start.reserve(m_notchCount + 1);
        size_t a = 0;
        for (unsigned h = 0; h < m_notchCount; ++h) {
            for (; a < reaching.size() && reaching[a].first == h; ++a)
                m_reachingNotches.data.push_back(reaching[a].second);
            m_reachingNotches.close();
        }
    }
    m_notchSeen.assign(m_notchCount, 0u);
    m_notchSeenStamp = 0;

    // A cell holds at most one set of a notch: set k pushes out at most one
    // set of every notch that conflictNotches gives.
    size_t longest = 0;
    for (unsigned k = 0; k < n; ++k)
        longest = std::max(longest, m_farNotches[k].size() + m_reachingNotches[m_notchId[k]].size());
    m_removed.assign(longest + 1, 0u);
    size_t mostCuts = 0;
    for (unsigned k = 0; k < n; ++k) mostCuts = std::max(mostCuts, m_cutIds[k].size());
    m_removedCutIds.assign((longest + 1) * mostCuts, 0u);
    m_removedCutHolding.assign((longest + 1) * mostCuts, 0u);
    m_removedCount = 0;

    m_conflictMark.assign(n, 0);
    m_conflictStamp = 0;
    for (dense_view& view : m_views) view = dense_view();
    m_lastView = nullptr;
    m_viewUse = 0;
    m_viewStamp = 0;
    m_memos.assign((size_t)n * MEMOS, candidate_memo());
    m_memoNext.assign(n, 0);
    m_prepared = true;
}

inline c_knapsack::candidate_memo& c_knapsack::memoOf(unsigned k, unsigned long contentId, bool& found) {
    candidate_memo* slots = &m_memos[(size_t)k * MEMOS];
    for (unsigned j = 0; j < MEMOS; ++j)
        if (slots[j].contentId == contentId) {
            found = true;
            return slots[j];
        }
    // The caller fills every other field of a slot it did not find.
    found = false;
    unsigned& next = m_memoNext[k];
    candidate_memo& slot = slots[next];
    next = (next + 1) % MEMOS;
    slot.contentId = contentId;
    return slot;
}

inline const c_knapsack::dense_view& c_knapsack::viewOf(const counted_ptr<const cell_content>& content) {
    // Most lookups ask again for the view asked for last.
    dense_view* last = m_lastView;
    if (last != nullptr && last->contentId == content->id) {
        last->lastUse = ++m_viewUse;
        return *last;
    }
    dense_view& view = findView(*content);
    m_lastView = &view;
    return view;
}

c_knapsack::dense_view& c_knapsack::findView(const cell_content& content_) {
    const cell_content* content = &content_;
    const unsigned long id = content->id;
    const unsigned long parentId = content->parentId;
    dense_view* parent = nullptr;
    for (dense_view& view : m_views) {
        if (view.contentId == id) {
            view.lastUse = ++m_viewUse;
            return view;
        }
        if (parentId != 0 && view.contentId == parentId) parent = &view;
    }
    // A parent from the same row is read no more once the row has moved
    // on to this content: its view becomes this one's. Otherwise the view
    // used least recently gives way, but not the parent's.
    const bool inPlace = parent != nullptr && content->parentInRow;
    dense_view* victim = inPlace ? parent : nullptr;
    if (!inPlace)
        for (dense_view& view : m_views)
            if (&view != parent && (victim == nullptr || view.lastUse < victim->lastUse)) victim = &view;
    dense_view& view = *victim;
    view.contentId = id;
    view.lastUse = ++m_viewUse;
    // Enters set x into the view under the view's current stamp.
    auto add = [&](unsigned x) {
        const unsigned stamp = view.stamp;
        view.notchSet[m_notchId[x]] = stamped{stamp, x};
        for (unsigned o : m_farNotches[x]) {
            reach_entry& r = view.reach[o];
            if (r.stamp == stamp) {
                ++r.count;
                r.xorSets ^= x;
            } else {
                r = reach_entry{stamp, 1u, x};
            }
        }
        for (unsigned cut : m_cutIds[x]) {
            stamped& e = view.cutHolders[cut];
            if (e.first == stamp) ++e.second;
            else e = stamped{stamp, 1u};
        }
    };

    // Copying a view costs a few instructions per notch and cut, building
    // it some twenty per set of the content: copy when that is cheaper.
    if (inPlace || (parent != nullptr && (size_t)m_notchCount + m_cutCount <= (size_t)32 * content->size)) {
        if (!inPlace) {
            view.notchSet = parent->notchSet;
            view.cutHolders = parent->cutHolders;
            view.reach = parent->reach;
            view.stamp = parent->stamp;
        }
        const unsigned stamp = view.stamp;
        const unsigned k = content->added;
        // The parent's sets that set k pushed out: its set of k's notch and
        // those of the other conflicting sets it holds.
        auto drop = [&](unsigned x) {
            view.notchSet[m_notchId[x]].first = 0;
            for (unsigned o : m_farNotches[x]) {
                --view.reach[o].count;
                view.reach[o].xorSets ^= x;
            }
            for (unsigned cut : m_cutIds[x]) --view.cutHolders[cut].second;
        };
        const stamped& same = parent->notchSet[m_notchId[k]];
        if (same.first == stamp) drop(same.second);
        forConflictNotches(k, [&](unsigned h) {
            const stamped& e = parent->notchSet[h];
            if (e.first == stamp && otherConflict(e.second, k)) drop(e.second);
        });
        add(k);
        return view;
    }

    if (++m_viewStamp == 0) {
        // The counter wrapped: no entry may keep an old stamp.
        for (dense_view& v : m_views) {
            v.notchSet.assign(m_notchCount, stamped{0u, 0u});
            v.cutHolders.assign(m_cutCount, stamped{0u, 0u});
            v.reach.assign(m_notchCount, reach_entry{0u, 0u, 0u});
            if (&v != &view) v.contentId = 0;
        }
        m_viewStamp = 1;
    }
    if (view.notchSet.size() != m_notchCount || view.cutHolders.size() != m_cutCount) {
        view.notchSet.assign(m_notchCount, stamped{0u, 0u});
        view.cutHolders.assign(m_cutCount, stamped{0u, 0u});
        view.reach.assign(m_notchCount, reach_entry{0u, 0u, 0u});
    }
    view.stamp = m_viewStamp;
    content->forEach(add);
    return view;
}

void c_knapsack::build(unsigned capacity) {
    m_rows = capacity + 1;
    m_cols = (unsigned)m_cutsets.size();
    initTable();
    m_selection = cell();
    if (m_rows < 2 || m_cols == 0) return;
    prepare();

    std::vector<double> lastScore(1, 0.0);
    std::vector<packed_cell> spare;
    for (unsigned i = 1; i < m_rows; ++i) {
        // A new row reuses the storage of the row released last.
        m_table.push_back(std::vector<packed_cell>());
        m_table[i].swap(spare);
        m_table[i].assign(m_cols, packed_cell());
        std::vector<packed_cell>& row = m_table[i];
        for (unsigned p = 0;; ++p) {
            if (limit != nullptr) limit->check();
            bool changed = false;
            for (unsigned k = 0; k < m_cols; ++k) {
                double before = row[k].score;
                updateCell(i, k, p);
                if (row[k].score != before) changed = true;
            }
            if (p >= 2 && !changed) break;
        }
        lastScore.push_back(row[m_cols - 1].score);
        // Rows below i - 2 are read by no later update.
        if (i >= 3) {
            m_table[i - 3].swap(spare);
            spare.clear();
        }
        if (i > 2 && lastScore[i] == lastScore[i - 1] && lastScore[i] == lastScore[i - 2]) {
            m_rows = i + 1;
            break;
        }
    }
}

bool c_knapsack::otherConflict(unsigned a, unsigned b) const {
    // The tests of c_cutset::conflict for sets of two notches, with the
    // membership of each set in its far ends' lists looked up once.
    const c_cutset& A = m_cutsets[a];
    const c_cutset& B = m_cutsets[b];
    const size_t na = A.m_cuts.size();
    const size_t nb = B.m_cuts.size();
    if (na == 2 && nb == 2) return false;
    if (na == 1 && nb == 1 && A.m_cuts.front() == B.m_cuts.front()) return false;
    if (na == 2 && nb == 1 && (B.m_cuts.front() == A.m_cuts.front() || B.m_cuts.front() == A.m_cuts.back()))
        return false;
    if (nb == 2 && na == 1 && (A.m_cuts.front() == B.m_cuts.front() || A.m_cuts.front() == B.m_cuts.back()))
        return false;
    const reach_info& ra = m_reach[a];
    const reach_info& rb = m_reach[b];
    if (nb > 0 && rb.far[0] == A.m_notch && rb.member[0]) return true;
    if (na > 0 && ra.far[0] == B.m_notch && ra.member[0]) return true;
    if (nb == 2) return rb.far[1] == A.m_notch && rb.member[1];
    if (na == 2) return ra.far[1] == B.m_notch && ra.member[1];
    return false;
}

const c_knapsack::dense_view* c_knapsack::removedWith(const packed_cell& from, unsigned k) {
    m_removedCount = 0;
    if (!from.content) return nullptr;
    const dense_view& view = viewOf(from.content);
    const unsigned stamp = view.stamp;
    const stamped* notchSet = view.notchSet.data();
    // The cell's set of the same notch, if any, and the other conflicting
    // sets it holds (at most one per notch, so the buffer sized for set k's
    // conflicts plus one always suffices).
    unsigned* removed = m_removed.data();
    unsigned count = 0;
    {
        const stamped& e = notchSet[m_notchId[k]];
        if (e.first == stamp) removed[count++] = e.second;
    }
    // Walked run by run: the cell's set of the run's notch, if it has one,
    // is pushed out when it is in the run (in the order of the list, as at
    // most one set of a run can be in the cell).
    // The sets that can conflict with set k: those with a cut ending at k's
    // notch and those of the notches at the far ends of k's cuts. When at
    // most one set of the content reaches k's notch, those are a few, known
    // at once, and each is tested; otherwise every notch whose sets may
    // conflict is looked up.
    const reach_entry& r = view.reach[m_notchId[k]];
    const unsigned reaching = r.stamp == stamp ? r.count : 0u;
    const set_lists::range far = m_farNotches[k];
    if (reaching <= 1 && far.size() < 8) {
        unsigned found[9];
        unsigned foundCount = 0;
        const unsigned ownNotch = m_notchId[k];
        auto consider = [&](unsigned y) {
            if (m_notchId[y] == ownNotch) return;  // a cut of k that ends at its own notch
            for (unsigned j = 0; j < foundCount; ++j)
                if (found[j] == y) return;
            if (otherConflict(y, k)) found[foundCount++] = y;
        };
        if (reaching == 1) consider(r.xorSets);
        for (unsigned o : far) {
            const stamped& e = notchSet[o];
            if (e.first == stamp) consider(e.second);
        }
        // At most nine entries, all distinct: an insertion sort (std::sort
        // on this fixed array trips the compiler's bounds warning).
        for (unsigned j = 1; j < foundCount; ++j)
            for (unsigned i = j; i > 0 && found[i] < found[i - 1]; --i) std::swap(found[i], found[i - 1]);
        for (unsigned j = 0; j < foundCount; ++j) removed[count++] = found[j];
        m_removedCount = count;
        return &view;
    }
    forConflictNotches(k, [&](unsigned h) {
        const stamped& e = notchSet[h];
        if (e.first == stamp && otherConflict(e.second, k)) removed[count++] = e.second;
    });
    m_removedCount = count;
    return &view;
}

unsigned c_knapsack::cutsWith(const packed_cell& from, const dense_view* view, unsigned k) {
    const set_lists::range K = m_cutIds[k];
    if (view == nullptr) return (unsigned)K.size();
    const unsigned stamp = view->stamp;
    const stamped* holders = view->cutHolders.data();
    auto holdersOf = [&](unsigned id) {
        const stamped& e = holders[id];
        return e.first == stamp ? e.second : 0u;
    };
    const unsigned* removed = m_removed.data();
    const unsigned count = m_removedCount;

    // A cut is lost when every set of `from` holding it is pushed out and the
    // new set does not bring it again; it is gained when `from` lacks it.
    unsigned cuts = from.cuts;
    auto contains = [](const set_lists::range& list, unsigned id) {
        for (unsigned c : list)
            if (c == id) return true;
        return false;
    };
    if (count == 1) {
        // One set pushed out: its cuts are distinct, each held once by it.
        for (unsigned id : m_cutIds[removed[0]])
            if (holdersOf(id) == 1 && !contains(K, id)) --cuts;
    } else if (count > 1) {
        // Every cut of the pushed-out sets once, with the number of them
        // holding it.
        // (Plain arrays: a pair built on the stack and read back as one
        // word stalls the store forwarding.)
        unsigned* ids = m_removedCutIds.data();
        unsigned* holding = m_removedCutHolding.data();
        unsigned distinct = 0;
        for (unsigned a = 0; a < count; ++a)
            for (unsigned id : m_cutIds[removed[a]]) {
                unsigned j = 0;
                while (j < distinct && ids[j] != id) ++j;
                if (j == distinct) {
                    ids[distinct] = id;
                    holding[distinct] = 1;
                    ++distinct;
                } else {
                    ++holding[j];
                }
            }
        for (unsigned j = 0; j < distinct; ++j)
            if (holdersOf(ids[j]) == holding[j] && !contains(K, ids[j])) --cuts;
    }
    for (unsigned id : K)
        if (holdersOf(id) == 0) ++cuts;
    return cuts;
}

namespace {

// The first entry of [b, e) equal to x, or e.
const unsigned* findIn(const unsigned* b, const unsigned* e, unsigned x) {
    for (; e - b >= 4; b += 4)
        if (b[0] == x || b[1] == x || b[2] == x || b[3] == x) break;
    while (b != e && *b != x) ++b;
    return b;
}

// Adds the weights of the sets [q, end) to sum, one after the other, left to
// right (four to a step of the loop, the additions in the same order).
inline void addWeights(double& sum, const double* weights, const unsigned* q, const unsigned* end) {
    for (; end - q >= 4; q += 4) {
        sum += weights[q[0]];
        sum += weights[q[1]];
        sum += weights[q[2]];
        sum += weights[q[3]];
    }
    for (; q != end; ++q) sum += weights[*q];
}

}  // namespace

double c_knapsack::scoreWith(const packed_cell& from, unsigned k, unsigned lost, unsigned onlyLost,
                             const run_node*& lastLosing) const {
    // Summed in the order of the cell that would result: the new set first,
    // then the kept sets in their order. Once the `lost` pushed-out sets
    // have been passed, every further set is kept.
    double sum = 0;
    sum += m_weights[k];
    lastLosing = nullptr;
    if (!from.content) return sum;
    const double* weights = m_weights.data();
    const unsigned* mark = m_conflictMark.data();
    const unsigned stamp = m_conflictStamp;
    auto sumRun = [&](const unsigned* q, const unsigned* end) { addWeights(sum, weights, q, end); };
    const run_node* n = from.content->head.get();
    if (lost == 1) {
        // One set pushed out, known by its index: the sets before and after
        // it are summed without tests; the nodes after its node are all kept.
        for (; n != nullptr; n = n->next.get()) {
            const unsigned* b = n->sets;
            const unsigned* e = b + n->count;
            const unsigned* q = findIn(b, e, onlyLost);
            if (q == e) {
                sumRun(b, e);
            } else {
                sumRun(b, q);
                sumRun(q + 1, e);
                lastLosing = n;
                return sumTail(n->next.get(), sum);
            }
        }
        return sum;
    }
    const unsigned* p = nullptr;
    const unsigned* e = nullptr;
    // Up to the last pushed-out set: every set's mark is tested.
    for (; lost > 0 && n != nullptr; n = n->next.get()) {
        p = n->sets;
        e = p + n->count;
        for (; p != e; ++p) {
            if (mark[*p] != stamp) {
                sum += weights[*p];
            } else if (--lost == 0) {
                ++p;
                break;
            }
        }
        if (lost == 0) {
            lastLosing = n;
            n = n->next.get();
            break;
        }
    }
    // The rest of that node, then the following nodes: all kept, summed in
    // order (four at a time, the same additions in the same order).
    if (p != e) sumRun(p, e);
    return sumTail(n, sum);
}

double c_knapsack::sumTail(const run_node* n, double sum) const {
    const double* weights = m_weights.data();
    std::vector<std::pair<const run_node*, double>>& walked = m_tailWalk;
    walked.clear();
    for (; n != nullptr; n = n->next.get()) {
        if (n->memoIn == sum) {
            sum = n->memoOut;
            break;
        }
        walked.push_back(std::make_pair(n, sum));
        addWeights(sum, weights, n->sets, n->sets + n->count);
    }
    for (const auto& w : walked) {
        w.first->memoIn = w.second;
        w.first->memoOut = sum;
    }
    return sum;
}

const unsigned c_knapsack::RUN;
const unsigned c_knapsack::SLICE;

c_knapsack::run_node::~run_node() {
    // A long chain would otherwise be released one nested call per node.
    counted_ptr<const run_node> n = std::move(next);
    while (n && n.use_count() == 1) {
        counted_ptr<const run_node> after = std::move(n->next);
        n = std::move(after);
    }
}

c_knapsack::counted_ptr<const c_knapsack::cell_content> c_knapsack::contentWith(const packed_cell& from, unsigned k,
                                                                                unsigned lost, unsigned onlyLost,
                                                                                const run_node* lastLosing,
                                                                                bool fromOwnRow) {
    counted_ptr<cell_content> c = counted_ptr<cell_content>::adopt(new cell_content());
    c->id = ++m_lastContentId;
    c->parentId = from.content ? from.content->id : 0;
    c->added = k;
    c->parentInRow = fromOwnRow;
    const unsigned* mark = m_conflictMark.data();
    const unsigned stamp = m_conflictStamp;

    // The nodes of `from` up to lastLosing, the last one holding a set
    // pushed out by set k, are replaced by new nodes without those sets; the
    // rest is shared. A kept run of SLICE or more sets becomes a node that
    // reads the entries where they are (sharing their block); shorter runs
    // are copied into blocks of their own, so that the chain does not fill
    // up with short nodes.
    std::vector<counted_ptr<run_node>>& built = m_newNodes;
    built.clear();
    run_node* open = nullptr;  // the last new node when it has a block of its own not yet full
    unsigned* out = nullptr;
    unsigned* outEnd = nullptr;
    auto openBlock = [&]() {
        run_block* b = new run_block();
        built.push_back(counted_ptr<run_node>::adopt(new run_node()));
        open = built.back().get();
        open->block = counted_ptr<const run_block>::adopt(b);
        open->sets = b->sets;
        out = b->sets;
        outEnd = out + RUN;
    };
    auto closeOpen = [&]() {
        if (open != nullptr) open->count = (unsigned)(out - open->sets);
        open = nullptr;
    };
    auto copyRun = [&](const unsigned* b, const unsigned* e) {
        while (b != e) {
            if (open == nullptr || out == outEnd) {
                closeOpen();
                openBlock();
            }
            const size_t piece = std::min((size_t)(outEnd - out), (size_t)(e - b));
            out = std::copy(b, b + piece, out);
            b += piece;
        }
    };
    // The sets [b, e) of node n, in order.
    auto keepRun = [&](const run_node* n, const unsigned* b, const unsigned* e) {
        const size_t len = (size_t)(e - b);
        if (len == 0) return;
        if (len < SLICE || (open != nullptr && len <= (size_t)(outEnd - out))) {
            copyRun(b, e);
            return;
        }
        closeOpen();
        built.push_back(counted_ptr<run_node>::adopt(new run_node()));
        run_node* slice = built.back().get();
        slice->block = n->block;
        slice->sets = b;
        slice->count = (unsigned)len;
    };
    openBlock();
    *out++ = k;
    counted_ptr<const run_node> tail = from.content ? from.content->head : nullptr;
    if (lastLosing != nullptr && lost == 1)
        // One set pushed out, known by its index and in lastLosing: the
        // nodes before are kept whole, that node without it.
        for (;;) {
            const run_node* n = tail.get();
            const unsigned* b = n->sets;
            const unsigned* e = b + n->count;
            if (n == lastLosing) {
                const unsigned* q = findIn(b, e, onlyLost);
                keepRun(n, b, q);
                keepRun(n, q == e ? e : q + 1, e);
            } else {
                keepRun(n, b, e);
            }
            tail = n->next;
            if (n == lastLosing) break;
        }
    else if (lastLosing != nullptr)
        for (;;) {
            const run_node* n = tail.get();
            const unsigned* e = n->sets + n->count;
            const unsigned* runStart = n->sets;
            for (const unsigned* p = n->sets; p != e; ++p)
                if (mark[*p] == stamp) {
                    keepRun(n, runStart, p);
                    runStart = p + 1;
                }
            keepRun(n, runStart, e);
            tail = n->next;
            if (n == lastLosing) break;
        }
    // Nodes that fit into the last new block join it.
    if (open != nullptr)
        while (tail && (size_t)(outEnd - out) >= tail->count) {
            out = std::copy(tail->sets, tail->sets + tail->count, out);
            tail = tail->next;
        }
    closeOpen();
    built.back()->next = std::move(tail);
    for (size_t j = built.size() - 1; j > 0; --j) built[j - 1]->next = std::move(built[j]);
    c->head = std::move(built.front());
    c->size = 1 + (from.content ? from.content->size - lost : 0);
    built.clear();
    return c;
}

bool c_knapsack::cell_content::sameSets(const cell_content& other) const {
    if (size != other.size) return false;
    const run_node* a = head.get();
    const run_node* b = other.head.get();
    unsigned ia = 0, ib = 0;
    for (unsigned n = 0; n < size; ++n) {
        while (ia == a->count) {
            a = a->next.get();
            ia = 0;
        }
        while (ib == b->count) {
            b = b->next.get();
            ib = 0;
        }
        if (a == b && ia == ib) return true;  // the same nodes from here on
        if (a->sets[ia++] != b->sets[ib++]) return false;
    }
    return true;
}

void c_knapsack::markConflicts(unsigned k) {
    if (++m_conflictStamp == 0) {
        std::fill(m_conflictMark.begin(), m_conflictMark.end(), 0);
        m_conflictStamp = 1;
    }
    for (unsigned x : m_notchSets[m_notchId[k]]) m_conflictMark[x] = m_conflictStamp;
    forConflictNotches(k, [&](unsigned h) {
        for (unsigned x : m_notchSets[h])
            if (otherConflict(x, k)) m_conflictMark[x] = m_conflictStamp;
    });
}

void c_knapsack::updateCell(unsigned i, unsigned k, unsigned pass) {
    if (!m_prepared) prepare();
    const unsigned s = (unsigned)m_cutsets[k].m_cuts.size();
    std::vector<packed_cell>& row = m_table[i];

    if (k == 0 && pass == 0) {
        if (i >= s) {
            packed_cell& c = row[0];
            c.content = contentWith(packed_cell(), 0, 0, 0, nullptr, false);
            double sum = 0;
            sum += m_weights[0];
            c.score = sum;
            c.cuts = (unsigned)m_cutIds[0].size();
            c.computed = false;
        }
        return;
    }

    const unsigned prev = (k == 0) ? m_cols - 1 : k - 1;
    // The cell without set k. Its values are read before cell (i, k) is
    // written: with a single column it is this very cell.
    const packed_cell& without = row[prev];
    const unsigned long withoutId = without.content ? without.content->id : 0;
    if (row[k].computed && row[k].source == withoutId) return;
    const double withoutScore = without.score;
    const unsigned withoutCuts = without.cuts;

    // The sets that adding set k pushes out of a cell are marked when a
    // candidate that pushes out two or more of them is first walked (summing
    // its score or building its content); a candidate that pushes out one
    // set knows it by index, and one that pushes out none needs nothing.
    bool marked = false;
    auto needMarks = [&]() {
        if (!marked) {
            markConflicts(k);
            marked = true;
        }
    };

    // Candidates: set k added to cell (r, prev) for r = i down to i - s. On
    // equal scores the highest row wins, and a candidate wins over the cell
    // without set k. A fitting candidate whose score cannot reach the cell
    // without set k, nor beat the best so far, is not summed: its score is
    // the source's score minus the pushed-out weights plus the new weight,
    // up to rounding errors that the margin covers generously. A source
    // holding the very same sets as the one just tried gives the same
    // candidate and is skipped as well.
    const unsigned low = (i >= s) ? i - s : 0;
    double bestScore = -FLT_MAX;
    unsigned bestCuts = 0;
    unsigned bestLost = 0;
    unsigned bestOnlyLost = 0;
    const run_node* bestLastLosing = nullptr;
    unsigned bestRow = 0;
    const packed_cell* bestFrom = nullptr;
    const cell_content* lastTried = nullptr;
    bool triedAny = false;
    for (unsigned r = i;; --r) {
        const packed_cell& from = m_table[r][prev];
        if (!triedAny || from.content.get() != lastTried) {
            triedAny = true;
            lastTried = from.content.get();
            // An empty cell is quick to try; any other is looked up first.
            bool known = false;
            candidate_memo* memo = from.content ? &memoOf(k, from.content->id, known) : nullptr;
            size_t removedCount;
            double bound;
            const dense_view* view = nullptr;
            bool viewRead = false;  // view and m_removed hold from's pushed-out sets
            unsigned onlyLost = 0;  // the pushed-out set when there is just one
            if (known && memo->fromCuts == from.cuts) {
                removedCount = memo->removedCount;
                onlyLost = memo->onlyLost;
                bound = memo->bound;
            } else {
                view = removedWith(from, k);
                viewRead = true;
                double removedWeight = 0;
                for (unsigned j = 0; j < m_removedCount; ++j) removedWeight += m_weights[m_removed[j]];
                removedCount = m_removedCount;
                if (removedCount == 1) onlyLost = m_removed[0];
                double terms = (from.content ? (double)from.content->size : 0.0) + (double)removedCount + 4.0;
                double estimate = from.score - removedWeight + m_weights[k];
                double margin = 4.0 * terms * DBL_EPSILON * (from.score + removedWeight + m_weights[k]);
                bound = estimate + margin;
                if (memo != nullptr) {
                    memo->fromCuts = from.cuts;
                    memo->scored = false;
                    memo->cutsKnown = false;
                    memo->bound = bound;
                    memo->removedCount = (unsigned)removedCount;
                    memo->onlyLost = onlyLost;
                }
            }
            // A candidate takes part when it fits the budget; its cuts are
            // counted only when its bound does not rule it out anyway.
            if (!(bound < withoutScore) && !(bound <= bestScore)) {
                unsigned cuts;
                if (memo != nullptr && memo->cutsKnown) {
                    cuts = memo->cuts;
                } else {
                    if (!viewRead) view = removedWith(from, k);
                    cuts = cutsWith(from, view, k);
                    if (memo != nullptr) {
                        memo->cutsKnown = true;
                        memo->cuts = cuts;
                    }
                }
                if (cuts <= i) {
                    double score;
                    const run_node* lastLosing;
                    if (memo != nullptr && memo->scored) {
                        score = memo->score;
                        lastLosing = memo->lastLosing;
                    } else {
                        if (removedCount > 1) needMarks();
                        score = scoreWith(from, k, (unsigned)removedCount, onlyLost, lastLosing);
                        if (memo != nullptr) {
                            memo->scored = true;
                            memo->score = score;
                            memo->lastLosing = lastLosing;
                        }
                    }
                    if (score > bestScore) {
                        bestScore = score;
                        bestCuts = cuts;
                        bestLost = (unsigned)removedCount;
                        bestOnlyLost = onlyLost;
                        bestLastLosing = lastLosing;
                        bestRow = r;
                        bestFrom = &from;
                    }
                }
            }
        }
        if (r == low) break;
    }

    packed_cell& slot = row[k];
    if (bestFrom == nullptr || withoutScore > bestScore) {
        if (slot.content != without.content) slot.content = without.content;
        slot.score = withoutScore;
        slot.cuts = withoutCuts;
    } else {
        if (bestLost > 1) needMarks();
        counted_ptr<const cell_content> content =
            contentWith(*bestFrom, k, bestLost, bestOnlyLost, bestLastLosing, bestRow == i);
        // Keep the old object when nothing changed, so that the cells that
        // read this one see the same input again.
        if (!(slot.content && slot.content->sameSets(*content))) slot.content = std::move(content);
        slot.score = bestScore;
        slot.cuts = bestCuts;
    }
    slot.source = withoutId;
    slot.computed = true;
}

c_knapsack::cell c_knapsack::getCell(unsigned i, unsigned k) const {
    QUOR_ASSERT(isRowKept(i) && k < m_cols, "src/knapsack");
    cell c;
    const packed_cell& pc = m_table[i][k];
    if (pc.content) pc.content->forEach([&](unsigned x) { c.sets.push_back(m_cutsets[x]); });
    c.score = pc.score;
    return c;
}

bool c_knapsack::enoughCapacity(unsigned capacity, const cell& target, c_cutset& cs) {
    cell copy = target;
    copy.addCutset(cs);
    return countDistinctCuts(copy.sets) <= capacity;
}

void c_knapsack::add2Cell(cell& target, c_cutset& cs) {
    target.addCutset(cs);
    target.computeScore();
}

double c_knapsack::getOptimalCuts(std::list<ply_vertex*>& notches, double tau, std::vector<c_diagonal>& out) {
    if (m_table.empty() || m_table.back().empty()) return 0;
    cell T = getCell((unsigned)m_table.size() - 1, m_cols - 1);

    // Of equal sets (same cuts) only the last one stays.
    std::vector<c_cutset> U;
    for (size_t a = 0; a < T.sets.size(); ++a) {
        bool laterEqual = false;
        for (size_t b = a + 1; b < T.sets.size() && !laterEqual; ++b) laterEqual = (T.sets[a] == T.sets[b]);
        if (!laterEqual) U.push_back(T.sets[a]);
    }

    // The vertices each set resolves: its notch, and the far ends it resolves.
    const size_t n = U.size();
    std::vector<std::vector<ply_vertex*>> R(n);
    for (size_t k = 0; k < n; ++k) {
        c_cutset& cs = U[k];
        R[k].push_back(cs.m_notch);
        if (cs.m_resolve_size < 2) continue;
        if (cs.m_type == c_cutset::SINGLE_PM) {
            R[k].push_back(cs.m_cuts.front().getOther(cs.m_notch));
        } else if (cs.m_type == c_cutset::DOUBLE_PM_PM || cs.m_type == c_cutset::DOUBLE_PM_TIP) {
            const bool needPM = (cs.m_type == c_cutset::DOUBLE_PM_TIP);
            const c_diagonal& d1 = cs.m_cuts.front();
            const c_diagonal& d2 = cs.m_cuts.back();
            ply_vertex* o1 = d1.getOther(cs.m_notch);
            ply_vertex* o2 = d2.getOther(cs.m_notch);
            if ((!needPM || o1->getExtra().isPM()) && d1.is_resolving(o1, tau, PI_F)) R[k].push_back(o1);
            if ((!needPM || o2->getExtra().isPM()) && d2.is_resolving(o2, tau, PI_F)) R[k].push_back(o2);
        }
    }

    std::unordered_map<const ply_vertex*, std::vector<size_t>> M;
    for (size_t k = 0; k < n; ++k)
        for (ply_vertex* x : R[k]) M[x].push_back(k);
    auto resolversOf = [&](const ply_vertex* v) -> const std::vector<size_t>* {
        auto it = M.find(v);
        return it == M.end() ? nullptr : &it->second;
    };

    enum { UNDECIDED, CHOSEN, DROPPED };
    std::vector<int> state(n, UNDECIDED);
    auto liveCount = [&](const std::vector<size_t>& E) {
        size_t live = 0;
        for (size_t k : E)
            if (state[k] != DROPPED) ++live;
        return live;
    };
    // A set goes when every vertex it resolves keeps another live resolver.
    auto dropIfRedundant = [&](size_t k) {
        for (ply_vertex* x : R[k])
            if (liveCount(M[x]) < 2) return;
        state[k] = DROPPED;
    };

    for (ply_vertex* v : notches) {
        const std::vector<size_t>* E = resolversOf(v);
        if (E != nullptr && E->size() == 1) state[E->front()] = CHOSEN;
    }

    std::vector<c_cutset> F;
    for (ply_vertex* v : notches) {
        const std::vector<size_t>* E = resolversOf(v);
        if (E == nullptr || E->empty()) {
            const std::vector<c_cutset>& own = v->getExtra().cutsets;
            const c_cutset* best = nullptr;
            double bestWeight = -FLT_MAX;
            for (const c_cutset& cs : own) {
                double w = cs.getWeight();
                if (w > bestWeight) {
                    bestWeight = w;
                    best = &cs;
                }
            }
            if (best != nullptr) F.push_back(*best);
            continue;
        }
        if (E->size() == 1) continue;

        size_t reminaing_cutset_count = liveCount(*E);
        QUOR_ASSERT_LINE(reminaing_cutset_count, "src/knapsack", 292);
        std::vector<size_t> open;
        for (size_t k : *E)
            if (state[k] == UNDECIDED) open.push_back(k);
        if (reminaing_cutset_count <= 1 || open.empty()) continue;

        if (open.size() < reminaing_cutset_count) {
            for (size_t k : open) dropIfRedundant(k);
        } else {
            size_t best = open.front();
            double bestWeight = -FLT_MAX;
            for (size_t k : open) {
                double w = U[k].getWeight();
                if (w > bestWeight) {
                    bestWeight = w;
                    best = k;
                }
            }
            state[best] = CHOSEN;
            for (size_t k : open)
                if (k != best) dropIfRedundant(k);
        }
    }

    m_selection.sets.clear();
    for (size_t k = 0; k < n; ++k)
        if (state[k] == CHOSEN) m_selection.sets.push_back(U[k]);
    m_selection.sets.insert(m_selection.sets.end(), F.begin(), F.end());
    m_selection.score = T.score;
    m_selection.unionCuts(out);
    return T.score;
}

}  // namespace quor2d::detail
