// Knapsack-style selection of compatible cut sets: the budget is the number of
// distinct cuts, the value the sum of the cut sets' weights.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <vector>

#include "src/cutset.h"
#include "src/diagonal2.h"

namespace quor2d::detail {

class c_run_limit;
class ply_vertex;

class c_knapsack {
public:
    // One selection: mutually compatible cut sets and the sum of their weights.
    struct cell {
        std::vector<c_cutset> sets;
        double score = 0;

        // cs first, then every set of the cell that does not conflict with cs.
        void addCutset(c_cutset& cs);
        // score = sum of the sets' weights, in list order.
        void computeScore();
        // Appends the distinct cuts (by the unordered vid pair of their ends,
        // first occurrence kept) in ascending (smaller vid, larger vid) order.
        void unionCuts(std::vector<c_diagonal>& out);
    };

    // Shared ownership of a node or content by a plain reference count in
    // the object (`refs`): the knapsack runs on one thread, so the count
    // needs no atomic operations.
    template <class T>
    class counted_ptr {
    public:
        counted_ptr() = default;
        counted_ptr(std::nullptr_t) {}
        // Takes a newly made object (count 0).
        static counted_ptr adopt(T* object) {
            counted_ptr r;
            r.p_ = object;
            ++object->refs;
            return r;
        }
        counted_ptr(const counted_ptr& o) : p_(o.p_) {
            if (p_ != nullptr) ++p_->refs;
        }
        counted_ptr(counted_ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
        template <class U>
        counted_ptr(counted_ptr<U>&& o) noexcept : p_(o.p_) {
            o.p_ = nullptr;
        }
        ~counted_ptr() { reset(); }
        // Both assignments take the new object before the old one is
        // released: `o` may live inside the old object (n = n->next).
        counted_ptr& operator=(const counted_ptr& o) {
            T* q = o.p_;
            if (q != nullptr) ++q->refs;
            reset();
            p_ = q;
            return *this;
        }
        counted_ptr& operator=(counted_ptr&& o) noexcept {
            if (this != &o) {
                T* q = o.p_;
                o.p_ = nullptr;
                reset();
                p_ = q;
            }
            return *this;
        }
        void reset() {
            T* p = p_;
            p_ = nullptr;
            if (p != nullptr && --p->refs == 0) delete p;
        }
        T* get() const { return p_; }
        T* operator->() const { return p_; }
        T& operator*() const { return *p_; }
        explicit operator bool() const { return p_ != nullptr; }
        bool operator==(const counted_ptr& o) const { return p_ == o.p_; }
        bool operator!=(const counted_ptr& o) const { return p_ != o.p_; }
        unsigned use_count() const { return p_ != nullptr ? p_->refs : 0u; }

    private:
        template <class U>
        friend class counted_ptr;
        T* p_ = nullptr;
    };

    // Storage of up to RUN consecutive set indices, shared by every node
    // that reads entries of it; written once, before any node reads it.
    static const unsigned RUN = 64;
    struct run_block {
        mutable unsigned refs = 0;  // owners (counted_ptr)
        unsigned sets[RUN];         // the entries written are set; the rest is left uninitialised
        run_block() {}
    };
    // A kept run shorter than SLICE is copied into a new block instead of
    // being read where it is.
    static const unsigned SLICE = 64;
    // `count` consecutive sets of a cell, read from a block, linked to the
    // node of the sets that follow. A node is immutable once linked and
    // shared by every cell content whose sets end with the same nodes; a
    // new content that loses a set deep in the chain makes new nodes for
    // the part before it, but these read the same blocks.
    struct run_node {
        mutable counted_ptr<const run_node> next;  // mutable: released without recursion
        mutable unsigned refs = 0;                 // owners (counted_ptr)
        unsigned count = 0;
        // Cache of the sum through this node and the nodes after it: the
        // left-to-right sum that starts from memoIn before this node's first
        // set ends at memoOut (none while memoIn is not a number, which no
        // sum of weights is). The sets of a linked node and of the nodes
        // after it never change, so the same start always gives the same end.
        mutable double memoIn = std::numeric_limits<double>::quiet_NaN();
        mutable double memoOut = 0;
        const unsigned* sets = nullptr;      // the node's entries, inside block
        counted_ptr<const run_block> block;  // keeps the entries alive
        run_node() {}
        run_node(const run_node&) = delete;
        run_node& operator=(const run_node&) = delete;
        ~run_node();
    };

    // The sets of a stored cell, immutable and shared by every cell that
    // holds the same sets: indices into m_cutsets in cell order, as a chain
    // of nodes. A content made by adding a set to another builds new nodes
    // only up to the last node that loses a set (usually the first ones:
    // the sets a new set pushes out were mostly added shortly before) and
    // shares the rest; the new nodes before that one read the blocks of the
    // old ones, so a row's contents take about a block each, whatever
    // their number of sets. `id` is a number of its own per content of one
    // knapsack (never reused), by which caches recognise a content without
    // keeping it alive.
    struct cell_content {
        counted_ptr<const run_node> head;
        mutable unsigned refs = 0;  // owners (counted_ptr)
        unsigned size = 0;          // number of sets
        unsigned long id = 0;
        // The content this one was made from by adding set `added` (0: made
        // from an empty cell), so that its lookup view can be derived from
        // that content's view.
        unsigned long parentId = 0;
        unsigned added = 0;
        // The parent is a cell of the same row: the row's next cell reads
        // this content instead of it, so its view may become this one's.
        bool parentInRow = false;

        // f(set) for every set, in cell order.
        template <class F>
        void forEach(F f) const {
            for (const run_node* n = head.get(); n != nullptr; n = n->next.get())
                for (unsigned j = 0; j < n->count; ++j) f(n->sets[j]);
        }
        // Same sets in the same order.
        bool sameSets(const cell_content& other) const;
    };

    // Table entry as stored. Every update reads the same sets and scores a
    // table of copied cells would hold; only the storage is shared.
    struct packed_cell {
        counted_ptr<const cell_content> content;  // null: no set
        double score = 0;
        unsigned cuts = 0;  // number of distinct cuts
        // The id of the content of the previous column (same row) this cell
        // was last computed from (0: an empty cell): while that input stays
        // the same content, so does the result, and a later pass need not
        // recompute it.
        unsigned long source = 0;
        bool computed = false;
    };

    explicit c_knapsack(std::vector<c_cutset>& cutsets);

    // build(capacity) with capacity = the total number of cuts of all cut sets.
    void build();
    // Fills the table row by row until the best total stops improving.
    void build(unsigned capacity);
    // Sets up the table for m_rows rows and m_cols columns (row 0 empty).
    void initTable();
    // Recomputes cell (i, k) in pass `pass` from the previous column.
    void updateCell(unsigned i, unsigned k, unsigned pass);
    // Picks the final selection from the last cell, removes redundant sets,
    // adds a fallback set for every notch left unresolved and appends the
    // distinct cuts to out. Returns the last cell's score (0 for no table).
    double getOptimalCuts(std::list<ply_vertex*>& notches, double tau, std::vector<c_diagonal>& out);
    // True when adding cs to a copy of target leaves at most capacity distinct cuts.
    bool enoughCapacity(unsigned capacity, const cell& target, c_cutset& cs);
    // target.addCutset(cs), then target.computeScore().
    void add2Cell(cell& target, c_cutset& cs);

    // The run's check points, tested once per pass over a row and once per
    // cut set while the conflicts are found (null: none).
    c_run_limit* limit = nullptr;

    // Number of rows actually filled (the last one is the answer row).
    unsigned getRowCount() const { return (unsigned)m_table.size(); }
    // True while row i is still held; only the three newest rows are kept,
    // older rows are no longer read by any update and are released.
    bool isRowKept(unsigned i) const { return i < m_table.size() && m_table[i].size() == m_cols; }
    // Cell (i, k) as a list of cut-set copies; row i must be kept.
    cell getCell(unsigned i, unsigned k) const;

    std::vector<c_cutset> m_cutsets;
    // Row i: cut budget i; column k: cut sets 0..k considered.
    std::vector<std::vector<packed_cell>> m_table;
    unsigned m_rows;
    unsigned m_cols;
    // The last cell's sets after getOptimalCuts cleaned them up.
    cell m_selection;

private:
    // Derived data of the cut sets, set up once per build.
    void prepare();
    // Lists in m_removed (m_removedCount of them) the sets of `from` that
    // cut set k pushes out; returns the view of from's content (null for an
    // empty cell).
    struct dense_view;
    const dense_view* removedWith(const packed_cell& from, unsigned k);
    // Number of distinct cuts of "from + cut set k", given the view that
    // removedWith returned and its m_removed.
    unsigned cutsWith(const packed_cell& from, const dense_view* view, unsigned k);
    // Exact score of "from + cut set k", summed in the order of that cell.
    // `lost` is the number of sets of `from` that set k pushes out: when it
    // is 1, onlyLost is that set and no mark is read; otherwise they are
    // marked in m_conflictMark, and the sets after the last of them are
    // summed without testing marks. The node of `from` holding the last
    // pushed-out set goes to lastLosing (null when none is pushed out).
    double scoreWith(const packed_cell& from, unsigned k, unsigned lost, unsigned onlyLost,
                     const run_node*& lastLosing) const;
    // The content of "from + cut set k", with `lost`, `onlyLost` and
    // `lastLosing` as for scoreWith; fromOwnRow: `from` is a cell of the row
    // being filled.
    counted_ptr<const cell_content> contentWith(const packed_cell& from, unsigned k, unsigned lost, unsigned onlyLost,
                                                const run_node* lastLosing, bool fromOwnRow);
    // The left-to-right sum that starts from `sum` and adds the weights of
    // every set of n and of the nodes after it. A node whose cache holds the
    // same start gives the end at once; every node walked keeps its start
    // and the end in its cache.
    double sumTail(const run_node* n, double sum) const;
    mutable std::vector<std::pair<const run_node*, double>> m_tailWalk;  // scratch of sumTail
    // Marks the sets that cut set k pushes out of a cell in m_conflictMark.
    void markConflicts(unsigned k);
    unsigned long m_lastContentId = 0;              // ids of the contents made so far
    std::vector<counted_ptr<run_node>> m_newNodes;  // scratch of contentWith

    std::vector<double> m_weights;  // weight of every cut set
    // A list of numbers per cut set, all in one array: the list of set k
    // is data[start[k]] .. data[start[k + 1]] (one block for all sets
    // instead of one per set).
    struct set_lists {
        std::vector<unsigned> start = std::vector<unsigned>(1, 0u);
        std::vector<unsigned> data;
        struct range {
            const unsigned* b;
            const unsigned* e;
            const unsigned* begin() const { return b; }
            const unsigned* end() const { return e; }
            size_t size() const { return (size_t)(e - b); }
        };
        range operator[](unsigned k) const { return range{data.data() + start[k], data.data() + start[k + 1]}; }
        // Ends the list of the next set: it holds what was appended since.
        void close() { start.push_back((unsigned)data.size()); }
        void clear() {
            start.assign(1, 0u);
            data.clear();
        }
    };
    set_lists m_cutIds;     // distinct cut ids of every cut set, ascending
    set_lists m_notchSets;  // the sets of every notch id (all conflict with each other)
    // Every cut of a set: its far end, and whether the set is in the far
    // end's own list of cut sets (first and last cut).
    struct reach_info {
        const ply_vertex* far[2] = {nullptr, nullptr};
        bool member[2] = {false, false};
    };
    std::vector<reach_info> m_reach;
    // X.conflict(set b) for a set X = a of another notch than b's.
    bool otherConflict(unsigned a, unsigned b) const;
    set_lists m_reachingNotches;  // per notch id: the notches of the sets with a cut ending there
    // f(notch id) once for every notch other than set k's whose sets may
    // conflict with set k: the far ends of k's cuts and the notches of the
    // sets that reach k's notch.
    template <class F>
    void forConflictNotches(unsigned k, F f) {
        if (++m_notchSeenStamp == 0) {
            std::fill(m_notchSeen.begin(), m_notchSeen.end(), 0u);
            m_notchSeenStamp = 1;
        }
        // k's own notch is left out, even where a cut of k ends there.
        m_notchSeen[m_notchId[k]] = m_notchSeenStamp;
        auto once = [&](unsigned h) {
            if (m_notchSeen[h] == m_notchSeenStamp) return;
            m_notchSeen[h] = m_notchSeenStamp;
            f(h);
        };
        for (unsigned h : m_farNotches[k]) once(h);
        for (unsigned h : m_reachingNotches[m_notchId[k]]) once(h);
    }
    std::vector<unsigned> m_notchSeen;  // stamps of forConflictNotches
    unsigned m_notchSeenStamp = 0;
    std::vector<unsigned> m_notchId;       // notch of every cut set, numbered
    set_lists m_farNotches;                // notch ids of the far ends of every set's cuts that are notches
    std::vector<unsigned> m_conflictMark;  // stamp per set: conflicts with the set being added
    unsigned m_conflictStamp = 0;
    std::vector<unsigned> m_removed;  // scratch of removedWith: the first m_removedCount entries
    unsigned m_removedCount = 0;
    // Scratch of cutsWith: the distinct cuts of the pushed-out sets and how
    // many of those sets hold each.
    std::vector<unsigned> m_removedCutIds;
    std::vector<unsigned> m_removedCutHolding;
    bool m_prepared = false;

    // A cell's content spread out for direct lookups: the set of every
    // notch and the number of sets holding every cut, valid where the
    // entry's stamp is the view's. The few contents read most recently keep a
    // view (an update reads the same two or three contents for many columns
    // in a row), recognised by the content's id. A content's view is either
    // built from its sets or, when the view of the content it was made from
    // is at hand, copied from that view and changed by the sets pushed out
    // and the set added. Stamps come from one counter for all views, so a
    // copied view keeps its source's stamp and every later stamp is new to it.
    // A value and the stamp of the view it belongs to (a plain record, so
    // that a table of them is copied as one block).
    struct stamped {
        unsigned first;   // stamp
        unsigned second;  // value
    };
    // The sets of a content with a cut to a notch: how many, and their
    // indices combined by exclusive or (so that a single one is known).
    struct reach_entry {
        unsigned stamp;
        unsigned count;
        unsigned xorSets;
    };
    struct dense_view {
        unsigned long contentId = 0;
        std::vector<stamped> notchSet;    // (stamp, set) per notch id
        std::vector<stamped> cutHolders;  // (stamp, holders) per cut id
        std::vector<reach_entry> reach;   // per notch id
        unsigned stamp = 0;
        unsigned long lastUse = 0;
    };
    static const unsigned VIEWS = 4;
    dense_view m_views[VIEWS];
    unsigned long m_viewUse = 0;
    unsigned m_viewStamp = 0;  // the stamp given to the view built last
    unsigned m_notchCount = 0;
    unsigned m_cutCount = 0;
    const dense_view& viewOf(const counted_ptr<const cell_content>& content);
    dense_view& findView(const cell_content& content);  // viewOf past its quick test
    dense_view* m_lastView = nullptr;                   // the view viewOf returned last

    // What adding cut set k to a cell's content gives, kept per column for
    // the few contents read most recently (recognised by their ids): an
    // update reads the same cells of the finished rows again in every pass
    // of its row and in the next rows.
    struct candidate_memo {
        unsigned long contentId = 0;
        // Upper bound of the candidate's score: the cell's score minus the
        // weights of the sets pushed out (summed in order) plus the new
        // weight, with a margin for rounding. The cell's score is that of
        // its content, so the bound is the same for every cell holding it.
        double bound = 0;
        double score = 0;
        unsigned fromCuts = 0;  // the cell's own number of cuts, which cutsWith starts from
        unsigned cuts = 0;      // cutsWith, when cutsKnown
        bool cutsKnown = false;
        unsigned removedCount = 0;             // number of the sets pushed out
        unsigned onlyLost = 0;                 // the set pushed out, when removedCount is 1
        bool scored = false;                   // score holds scoreWith
        const run_node* lastLosing = nullptr;  // as given by scoreWith, when scored
    };
    static const unsigned MEMOS = 4;
    std::vector<candidate_memo> m_memos;  // MEMOS entries per column
    std::vector<unsigned> m_memoNext;     // slot replaced next, per column
    // The entry of (content, k): found, or a slot taken for it (its content
    // id set, every other field left for the caller to fill).
    candidate_memo& memoOf(unsigned k, unsigned long contentId, bool& found);
};

}  // namespace quor2d::detail
