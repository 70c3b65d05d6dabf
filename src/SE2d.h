// Skeleton builder: one record per current polygon of a decomposition and,
// for every cut, a mouth (the cut segment through which two pieces touch).
// Cuts that merge a hole into a boundary become one-sided mouths (hole
// branches). At the end an extractor turns every record into a small graph.
//
// Ownership:
// - A record (se_m) must be a heap object. The builder's todolist owns the
//   records on it: begin() and the builder's destructor delete them. A
//   record taken off the todolist belongs to whoever took it off, who may
//   delete it at once (plain delete) or keep it; the builder never touches it
//   again. sem_map does not own its values.
// - Mouths (se_mouth) are owned jointly by the records that list them: each
//   list entry holds one reference, and the mouth is deleted when the last
//   record listing it is deleted. Never delete a mouth directly, and add
//   mouths to a record only through se_m::addMouth. A record being deleted
//   also clears the mouth sides that still point at it.
// - The extractor is not owned unless extractor_owned is set.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "graph/SkeletonGraph.h"
#include "mathtool/Point.h"
#include "src/diagonal2.h"
#include "src/polygon.h"

namespace quor2d::detail {

class se_m;
class QualityMeasure;  // never defined: quality is always null

// One mouth or hole branch.
class se_mouth {
public:
    se_m* side1 = nullptr;      // record on the first side
    se_m* side2 = nullptr;      // record on the second side; null for a hole branch
    std::list<Point2d> points;  // the two end positions, first end first
    Point2d center;             // midpoint of the two ends
    Vector2d normal;            // unit direction first -> second end turned by +90 deg; (0,0) for a zero-length segment
    int refs = 0;               // number of record list entries naming this mouth
};

// The skeleton record of one polygon.
class se_m {
public:
    explicit se_m(c_polygon* p = nullptr) : polygon(p) {}
    ~se_m();
    se_m(const se_m&) = delete;
    se_m& operator=(const se_m&) = delete;

    // Appends a mouth and takes a reference on it.
    void addMouth(se_mouth* m);

    c_polygon* polygon;           // the piece described; not owned
    std::list<se_mouth*> mouths;  // mouths and hole branches in attachment order
    SkeletonGraph skeleton;       // empty until an extractor fills it
    bool settled = false;         // its polygon no longer changes and the graph is final
};

// Turns a record into its skeleton graph.
class ExtracSkeleton {
public:
    virtual ~ExtracSkeleton() {}
    virtual void extract(se_m* record) = 0;
};

class SE2d {
public:
    SE2d() {}
    SE2d(ExtracSkeleton* e, QualityMeasure* q) : extractor(e), quality(q) {}
    ~SE2d();
    SE2d(const SE2d&) = delete;
    SE2d& operator=(const SE2d&) = delete;

    // Deletes every record on todolist (with the mouths no other record
    // lists), empties it and drops the sem_map entries that named them.
    void begin();

    // Attaches a hole branch from a to a's successor (the duplicate of b
    // left by a hole merge) to record. b is not otherwise used.
    void addHoleDiagBranch(ply_vertex* a, ply_vertex* b, se_m* record);

    // Runs the extractor on every record of todolist, in order, except the
    // settled ones (extracting those again would give the same graph).
    void UpdateSkeleton();

    // Runs the extractor once more on every unsettled record of todolist and
    // marks it settled. For when the polygons of these records are final:
    // several decompositions share the builder (the parts of a polygon split
    // at touch points), and each part's records are extracted at its own end
    // instead of again at the end of every later part.
    void settle();

private:
    std::list<se_m*>::iterator firstUnsettled();

public:
    std::list<se_m*> todolist;             // records of the current polygons; owns them; settled ones first
    std::vector<c_polygon*> polygons;      // start polygons of decompositions
    c_polygon* initial_polygon = nullptr;  // the last start polygon
    ExtracSkeleton* extractor = nullptr;   // may be null
    QualityMeasure* quality = nullptr;     // always null
    std::map<c_polygon*, se_m*> sem_map;   // record of each polygon; not owning
    bool extractor_owned = false;          // delete extractor with the builder
};

// Distributes the mouths of parent (whose polygon was just split by cut into
// the polygons of first and second) and adds the mouth of the cut itself.
// Null records are tolerated: a null parent has no mouths to hand on.
// Its diagnostic line goes to log (to the standard output without one).
void updateMouth(se_m* first, se_m* second, se_m* parent, const c_diagonal& cut, c_run_log* log = nullptr);

}  // namespace quor2d::detail
