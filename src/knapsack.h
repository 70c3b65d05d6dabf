// Knapsack-style selection of compatible cut sets: the budget is the number of
// distinct cuts, the value the sum of the cut sets' weights.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "src/cutset.h"
#include "src/diagonal2.h"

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

    // Table entry as stored: the cell's sets as indices into m_cutsets, held
    // in an immutable vector that equal cells share, and the cell's score.
    // Every update reads the same values a table of copied cells would hold.
    struct packed_cell {
        std::shared_ptr<const std::vector<unsigned>> sets;  // null: no set
        double score = 0;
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

    // Number of rows actually filled (the last one is the answer row).
    unsigned getRowCount() const { return (unsigned)m_table.size(); }
    // True while row i is still held; only the three newest rows are kept,
    // older rows are no longer read by any update and are released.
    bool isRowKept(unsigned i) const { return i < m_table.size() && m_table[i].size() == m_cols; }
    // Cell (i, k) as a list of cut-set copies; row i must be kept.
    cell getCell(unsigned i, unsigned k) const;

    std::vector<c_cutset> m_cutsets;
    std::vector<std::vector<packed_cell>> m_table;
    unsigned m_rows;
    unsigned m_cols;

private:
    // Derived data of the cut sets, set up once per build.
    void prepare();
    // Score and fit of "cell + cut set k": false when it exceeds maxCuts.
    bool evaluate(const packed_cell& from, unsigned k, unsigned maxCuts, double& score);
    std::shared_ptr<const std::vector<unsigned>> withSet(const packed_cell& from, unsigned k);

    std::vector<double> m_weights;                  // weight of every cut set
    std::vector<std::vector<unsigned>> m_cutIds;    // distinct-cut ids of every cut set
    std::vector<std::vector<unsigned>> m_conflicts; // sets X with X.conflict(set k)
    std::vector<unsigned> m_conflictMark;           // stamp per set: conflicts with the set being added
    unsigned m_conflictStamp = 0;
    std::vector<unsigned> m_cutSeen;                // stamp per cut id while counting
    unsigned m_cutStamp = 0;
    bool m_prepared = false;
};
