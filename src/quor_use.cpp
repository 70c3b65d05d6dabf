// Decomposition driver: applies cut lists to polygons and re-decomposes the
// pieces until none yields a cut, feeding the drawing decoration and the
// skeleton builder on the way.
#include "src/quor_use.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <iterator>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <utility>

#include "src/run_log.h"
#include "src/quor.h"
#include "src/quor_cut.h"
#include "src/touch_split.h"

namespace quor2d::detail {

extern const float TauRatio = 0.9f;
extern const float MinRatio = 1.0f;

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;

// A record leaves the builder: deleting it drops its references on its
// mouths (a mouth lives while some record lists it).
void releaseRecord(se_m* rec) { delete rec; }

int orient(const Point2d& a, const Point2d& b, const Point2d& c) {
    return (int)CGAL::orientation(Kernel::Point_2(a[0], a[1]), Kernel::Point_2(b[0], b[1]),
                                  Kernel::Point_2(c[0], c[1]));
}

// p lies strictly between a and b; the three points are known to be collinear.
bool strictlyBetween(const Point2d& a, const Point2d& b, const Point2d& p) {
    if (p == a || p == b) return false;
    return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
           p[1] <= std::max(a[1], b[1]);
}

// The segment from v to x leaves v into the polygon's interior, which lies to
// the left of every ring edge (outer boundaries run counter-clockwise, holes
// clockwise).
bool leavesInto(const ply_vertex* v, const Point2d& x) {
    const Point2d& p = v->getPre()->getPos();
    const Point2d& o = v->getPos();
    const Point2d& n = v->getNext()->getPos();
    int turn = orient(p, o, n);
    int leftOfNext = orient(o, n, x);  // > 0: x is left of the ray o->n
    int leftOfPre = orient(o, p, x);   // < 0: x is right of the ray o->p
    if (turn > 0) return leftOfNext > 0 && leftOfPre < 0;
    return leftOfNext > 0 || leftOfPre < 0;
}

// Collinear edge s-e overlaps the open segment a-b in more than a point.
bool collinearOverlap(const Point2d& a, const Point2d& b, const Point2d& s, const Point2d& e) {
    int axis = std::fabs(b[0] - a[0]) >= std::fabs(b[1] - a[1]) ? 0 : 1;
    double lo = std::min(a[axis], b[axis]), hi = std::max(a[axis], b[axis]);
    double elo = std::min(s[axis], e[axis]), ehi = std::max(s[axis], e[axis]);
    return std::max(lo, elo) < std::min(hi, ehi);
}

void removeFirst(std::vector<c_polygon*>& v, c_polygon* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

// A record is on the list once at most, and the records taken off are
// usually recent ones: the search runs from the end.
void removeFirst(std::list<se_m*>& l, se_m* r) {
    auto it = std::find(l.rbegin(), l.rend(), r);
    if (it != l.rend()) l.erase(std::next(it).base());
}

// The record of polygon g; a polygon without one gets an empty record so that
// its mouths can be handed on (it is entered in the map, not in the todolist).
se_m* recordOf(SE2d& se, c_polygon* g) {
    se_m*& rec = se.sem_map[g];
    if (rec == nullptr) rec = new se_m(g);
    return rec;
}

// A record that no longer describes a current polygon: it leaves the todolist
// and the map and is released. Its mouths have been handed on to the records
// of the new polygons.
void retireRecord(SE2d& se, c_polygon* g, se_m* rec) {
    removeFirst(se.todolist, rec);
    auto it = se.sem_map.find(g);
    if (it != se.sem_map.end() && it->second == rec) se.sem_map.erase(it);
    releaseRecord(rec);
}

// A polygon that lost all its rings and that nothing refers to any more.
void releaseEmptyPolygon(DriverState& run, c_polygon* g) {
    SE2d& se = run.skeleton;
    auto it = se.sem_map.find(g);
    if (it != se.sem_map.end()) {
        se_m* rec = it->second;
        se.sem_map.erase(it);
        if (rec != nullptr) {
            removeFirst(se.todolist, rec);
            releaseRecord(rec);
        }
    }
    delete g;
}

void resetAnnotation(ply_vertex* v) {
    ply_vertex_extra& x = v->getExtra();
    x.bpc = nullptr;
    x.concavity = 0;
    x.flag = 0;
    x.other_v = nullptr;
    x.parentPly = nullptr;
    x.parentPolygon = nullptr;
    x.cut_concavity = 0;
    x.linked_ply = nullptr;
}

void appendFeatures(c_quor& q, DriverState& run) {
    for (ply_vertex* v : q.pms) run.drawing.feature_points.push_back(v);
    for (ply_vertex* v : q.inner_pms) run.drawing.feature_points.push_back(v);
}

}  // namespace

// A cut from a hole of one polygon to the outer boundary of another, which
// an earlier cut of the same list split off.
static bool holeToOtherPolygon(const c_diagonal& cut) {
    const ply_vertex* P = cut.getV1();
    const ply_vertex* Q = cut.getV2();
    if (P == nullptr || Q == nullptr) return false;
    const c_ply* RP = P->getExtra().parentPly;
    const c_ply* RQ = Q->getExtra().parentPly;
    if (RP == nullptr || RQ == nullptr) return false;
    return RP->getType() != c_ply::POUT && RQ->getType() == c_ply::POUT &&
           P->getExtra().parentPolygon != Q->getExtra().parentPolygon;
}

bool isCutInsidePolygon(const c_diagonal& cut) {
    ply_vertex* P = cut.getV1();
    ply_vertex* Q = cut.getV2();
    if (P == nullptr || Q == nullptr || P == Q) return false;
    c_polygon* G = P->getExtra().parentPolygon;
    if (G == nullptr || Q->getExtra().parentPolygon != G) return false;
    if (P->getExtra().parentPly == nullptr || Q->getExtra().parentPly == nullptr) return false;
    if (P->getNext() == nullptr || P->getPre() == nullptr || Q->getNext() == nullptr || Q->getPre() == nullptr)
        return false;
    if (P->getNext() == Q || Q->getNext() == P) return false;  // a ring edge
    const Point2d& a = P->getPos();
    const Point2d& b = Q->getPos();
    if (a == b) return false;
    if (!leavesInto(P, b) || !leavesInto(Q, a)) return false;

    double minx = std::min(a[0], b[0]), maxx = std::max(a[0], b[0]);
    double miny = std::min(a[1], b[1]), maxy = std::max(a[1], b[1]);
    for (c_ply& ring : *G) {
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;
        ply_vertex* v = head;
        do {
            ply_vertex* w = v->getNext();
            if (w == nullptr) break;
            const Point2d& s = v->getPos();
            const Point2d& e = w->getPos();
            if (std::max(s[0], e[0]) >= minx && std::min(s[0], e[0]) <= maxx && std::max(s[1], e[1]) >= miny &&
                std::min(s[1], e[1]) <= maxy) {
                if ((s == a && e == b) || (s == b && e == a)) return false;
                int o1 = orient(a, b, s), o2 = orient(a, b, e);
                if (o1 == 0 && strictlyBetween(a, b, s)) return false;
                if (o2 == 0 && strictlyBetween(a, b, e)) return false;
                if (o1 == 0 && o2 == 0) {
                    if (collinearOverlap(a, b, s, e)) return false;
                } else if (o1 * o2 < 0) {
                    int o3 = orient(s, e, a), o4 = orient(s, e, b);
                    if (o3 * o4 < 0) return false;
                }
            }
            v = w;
        } while (v != head);
    }
    return true;
}

void c_quor_use::decomposePolygonUsingCuts(c_polygon& polygon, std::vector<c_diagonal>& cuts, DriverState& run,
                                           bool skeleton) {
    SE2d& se = run.skeleton;
    c_run_log* log = &run.log;
    m_pieces.clear();
    m_applied_cuts.clear();
    markParentPly(&polygon);
    m_pieces.push_back(&polygon);
    if (cuts.empty()) {
        run.log.warning("Warning: ", "no cut for this iteration.");
        return;
    }

    std::vector<c_polygon*> emptied;  // polygons a split left without rings
    // Stopped at the check point before a cut, while the polygons are whole
    // (see c_relinking): the polygons emptied so far are released, the
    // pieces so far stay in m_pieces for the caller to release.
    auto stopped = [&]() {
        if (!run.whole()) return;
        std::sort(emptied.begin(), emptied.end());
        emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
        for (c_polygon* g : emptied) releaseEmptyPolygon(run, g);
    };
    c_on_unwind<decltype(stopped)> guard(stopped);
    for (auto it = cuts.begin(); it != cuts.end(); ++it) {
        run.limit.check();
        c_relinking relinking(run);
        c_diagonal& cut = *it;
        if (holeToOtherPolygon(cut)) {
            // Merging the hole into the other polygon's boundary would join
            // the two pieces across the cut that separated them, and the
            // merged ring would overlap the piece that holds the hole.
            run.log.warning("warning! ", "the cut's two end points belong two different polygons");
            continue;
        }
        if (!isCutInsidePolygon(cut)) {
            run.log.warning("! Warning: ", "skipped a cut that does not run inside its polygon");
            continue;
        }
        // The cut as it stands when applied; recorded once it took effect.
        const c_diagonal applied = cut;
        ply_vertex* P = cut.getV1();
        ply_vertex* Q = cut.getV2();
        c_ply* RP = P->getExtra().parentPly;
        c_ply* RQ = Q->getExtra().parentPly;
        c_polygon* G = P->getExtra().parentPolygon;
        bool outP = RP->getType() == c_ply::POUT;
        bool outQ = RQ->getType() == c_ply::POUT;

        if (outP && outQ) {
            // Split along a boundary-to-boundary cut.
            c_polygon* N1 = new c_polygon();
            c_polygon* N2 = new c_polygon();
            std::pair<c_polygon*, c_polygon*> halves(N1, N2);
            bool go_on = cutPolys_new(halves, cut, cuts, it, log);
            if (N2->empty()) {
                // Not applied: the old polygon's rings were handed to N1 unchanged.
                if (G->empty()) G->splice(G->end(), *N1);
                G->all_vertices.clear();
                G->build_all();
                markParentPly(G);
                delete N1;
                delete N2;
                if (!go_on) break;
                continue;
            }
            // The halves and G share vertices until G drops its rings: a
            // stop here leaves them to the run's heap (see c_run_heap).
            run.limit.check();
            m_applied_cuts.push_back(applied);
            if (skeleton) {
                se_m* old = recordOf(se, G);
                se_m* r1 = new se_m(N1);
                se_m* r2 = new se_m(N2);
                updateMouth(r1, r2, old, cut, log);
                se.sem_map[N1] = r1;
                se.sem_map[N2] = r2;
                se.todolist.push_back(r1);
                se.todolist.push_back(r2);
                retireRecord(se, G, old);
            } else {
                auto found = se.sem_map.find(G);
                if (found != se.sem_map.end()) removeFirst(se.todolist, found->second);
            }
            removeFirst(m_pieces, G);
            m_pieces.push_back(N1);
            m_pieces.push_back(N2);
            dropRingsKeepVertices(*G);
            if (G != &polygon) emptied.push_back(G);
            if (!go_on) break;
        } else if (outP && !outQ) {
            // Boundary to hole: the hole joins the boundary.
            c_polygon* parentPlygon1 = P->getExtra().parentPolygon;
            c_polygon* parentPlygon2 = Q->getExtra().parentPolygon;
            QUOR_ASSERT(parentPlygon1 == parentPlygon2, "src/quor_use");
            se_m* rec = skeleton ? recordOf(se, G) : nullptr;
            if (!merge2Holes(cut, cuts, it, RP, log)) continue;
            // The merged ring and the hole's ring object, still listed in G,
            // share the hole's vertices until the ring object is removed.
            run.limit.check();
            m_applied_cuts.push_back(applied);
            removeRing(*G, RQ);
            markParentPly(G);
            if (skeleton) se.addHoleDiagBranch(P, Q, rec);
        } else if (!outP && outQ) {
            // Hole to boundary (of the same polygon: see holeToOtherPolygon).
            se_m* rec = skeleton ? recordOf(se, G) : nullptr;
            if (!merge2Holes(cut, cuts, it, RQ, log)) continue;
            m_applied_cuts.push_back(applied);
            removeRing(*G, RP);
            markParentPly(G);
            if (skeleton) se.addHoleDiagBranch(P, Q, rec);
        } else if (RP == RQ) {
            // Both ends on one hole: the region between the cut and one chain
            // of the hole becomes a new polygon.
            c_polygon* H = cutHole(cut, cuts, it, log);
            if (H == nullptr || H->empty()) {
                delete H;
                markParentPly(G);
                continue;
            }
            // H is held by nothing but this variable yet.
            run.limit.check();
            m_applied_cuts.push_back(applied);
            m_pieces.push_back(H);
            markParentPly(G);
            markParentPly(H);
            if (skeleton) {
                se_m* old = recordOf(se, G);
                removeFirst(se.todolist, old);
                se_m* rG = new se_m(G);
                se_m* rH = new se_m(H);
                updateMouth(rG, rH, old, cut, log);
                se.sem_map[G] = rG;
                se.sem_map[H] = rH;
                se.todolist.push_back(rG);
                se.todolist.push_back(rH);
                releaseRecord(old);
            }
        } else {
            // Two different holes become one.
            if (!merge2Holes(cut, cuts, it, RP, log)) continue;
            m_applied_cuts.push_back(applied);
            se_m* rec = skeleton ? recordOf(se, P->getExtra().parentPolygon) : nullptr;
            removeRing(*G, RQ);
            markParentPly(G);
            if (skeleton) se.addHoleDiagBranch(P, Q, rec);
        }
    }

    // Clean-up: drop polygons without rings, prepare the others.
    c_relinking relinking(run);
    std::vector<c_polygon*> kept;
    for (c_polygon* g : m_pieces) {
        if (!g->empty()) {
            reInitializePolygon(*g, run);
            markParentPly(g);
        }
        if (g->empty()) {
            if (g != &polygon) emptied.push_back(g);
            continue;
        }
        kept.push_back(g);
    }
    m_pieces.swap(kept);
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (c_polygon* g : emptied) releaseEmptyPolygon(run, g);
}

void reInitializePolygon(c_polygon& polygon, DriverState& run) {
    c_relinking relinking(run);
    for (auto it = polygon.begin(); it != polygon.end();) {
        c_ply& ring = *it;
        if (ring.getHead() == nullptr) {
            it = polygon.erase(it);
            continue;
        }
        ring.build_all();
        // The ring may have been re-linked since its caches were filled.
        ring.resetCache();
        ring.re_triangulate();
        ring.doInit(&run.log);
        ply_vertex* head = ring.getHead();
        ply_vertex* v = head;
        do {
            resetAnnotation(v);
            v = v->getNext();
        } while (v != nullptr && v != head);
        if (ring.vertices.empty()) ring.build_all();
        if (ring.vertices.size() < 3) {
            for (ply_vertex* d : ring.vertices) run.dropped_vertices.push_back(d);
            it = polygon.erase(it);
            continue;
        }
        ++it;
    }
    // Holes without an outer boundary enclose nothing.
    if (!polygon.empty() && polygon.front().getType() != c_ply::POUT) {
        for (c_ply& ring : polygon)
            for (ply_vertex* d : ring.vertices) run.dropped_vertices.push_back(d);
        polygon.clear();
    }
    // The vertex table and the triangulation must match the rings as they are now.
    polygon.all_vertices.clear();
    polygon.triangles.clear();
    polygon.build_all();
}

void updateMINMAXConcavity(c_quor& quor, DriverState& run) {
    auto visit = [&run](ply_vertex* v) {
        float c = v->getExtra().concavity;
        run.drawing.concavities.push_back(c);
        if (v->getExtra().isPM() && !v->getExtra().diagonals.empty()) {
            if (run.log.echo) {
                std::ostringstream line;
                line << (double)c;
                run.log.note(line.str());
            }
            if (c < run.drawing.min_concavity) run.drawing.min_concavity = c;
            if (c > run.drawing.max_concavity) run.drawing.max_concavity = c;
        }
    };
    for (ply_vertex* v : quor.pms) visit(v);
    for (ply_vertex* v : quor.inner_pms) visit(v);
}

namespace {

// Twice the signed area of the loop first, ..., last (following next) closed
// by the edge last -> first.
double loopArea2(const ply_vertex* first, const ply_vertex* last) {
    const Point2d& o = first->getPos();
    double sum = 0;
    for (const ply_vertex* v = first; v != last; v = v->getNext())
        sum += (v->getPos() - o) % (v->getNext()->getPos() - o);
    return sum;
}

// Bridges and points where a ring touches itself both show as two vertices of
// one ring at one position; most pieces have none.
bool hasRepeatedPosition(const c_polygon& p) {
    for (const c_ply& ring : p) {
        std::vector<std::pair<double, double>> at;
        ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            at.push_back(std::make_pair(v->getPos()[0], v->getPos()[1]));
            v = v->getNext();
        } while (v != ring.getHead());
        std::sort(at.begin(), at.end());
        if (std::adjacent_find(at.begin(), at.end()) != at.end()) return true;
    }
    return false;
}

// Two vertices of the ring at one position: the ring touches itself there.
bool findPinch(const c_ply& ring, ply_vertex*& a, ply_vertex*& b) {
    std::map<std::pair<double, double>, ply_vertex*> seen;
    ply_vertex* v = ring.getHead();
    do {
        auto in = seen.emplace(std::make_pair(v->getPos()[0], v->getPos()[1]), v);
        if (!in.second) {
            a = in.first->second;
            b = v;
            return true;
        }
        v = v->getNext();
    } while (v != ring.getHead());
    return false;
}

// A cut from a vertex of the loop first..last to a vertex of the rest of the
// ring that runs inside the polygon, nearest pairs first; a bounded search.
bool findLoopCut(const ply_vertex* first, const ply_vertex* last, c_diagonal& cut) {
    std::vector<ply_vertex*> loop, rest;
    for (ply_vertex* v = const_cast<ply_vertex*>(first)->getNext(); v != last->getNext(); v = v->getNext())
        loop.push_back(v);
    for (ply_vertex* v = last->getNext()->getNext(); v != first; v = v->getNext()) rest.push_back(v);
    int tries = 0;
    for (ply_vertex* y : loop) {
        const Point2d& p = y->getPos();
        std::vector<ply_vertex*> near = rest;
        std::sort(near.begin(), near.end(), [&](const ply_vertex* s, const ply_vertex* t) {
            return (s->getPos() - p).normsqr() < (t->getPos() - p).normsqr();
        });
        for (ply_vertex* z : near) {
            if (++tries > 4096) return false;
            c_diagonal d(y, z);
            if (isCutInsidePolygon(d)) {
                cut = d;
                return true;
            }
        }
    }
    return false;
}

// Re-initializes a piece whose rings were relinked.
void refresh(c_polygon* p, DriverState& run) {
    reInitializePolygon(*p, run);
    markParentPly(p);
}

// A final piece must consist of simple rings. A hole merge whose bridge no
// later cut used is undone, the piece keeping the hole. An outer ring that
// touches itself at a point (two cuts from one vertex to the same hole) is
// split there into two pieces when both loops run counter-clockwise;
// otherwise the clockwise loop encloses a hole and one more cut, from that
// loop to the rest of the ring, separates the two sides. Returns the pieces
// that changed or were added.
std::vector<c_polygon*> makeRingsSimple(std::vector<c_polygon*>& result, std::vector<c_diagonal>& allCuts,
                                        DriverState& run) {
    c_relinking relinking(run);
    std::vector<c_polygon*> touched;  // in the order met, each once
    std::set<c_polygon*> met;
    auto touch = [&](c_polygon* g) {
        if (met.insert(g).second) touched.push_back(g);
    };
    for (size_t i = 0; i < result.size(); ++i) {
        c_polygon* p = result[i];
        if (!hasRepeatedPosition(*p)) continue;
        touch(p);
        if (splitBridges(*p, run.dropped_vertices) > 0) refresh(p, run);
        markParentPly(p);  // the cut search reads the parent links
        for (int round = 0; round < 64 && !p->empty(); ++round) {
            ply_vertex* a = nullptr;
            ply_vertex* b = nullptr;
            if (!findPinch(p->front(), a, b)) break;
            double a1 = loopArea2(a, b->getPre());  // a ... before b
            double a2 = loopArea2(b, a->getPre());  // b ... before a
            if (a1 > 0 && a2 > 0) {
                ply_vertex* ap = a->getPre();
                ply_vertex* bp = b->getPre();
                bp->next = a;
                a->pre = bp;
                ap->next = b;
                b->pre = ap;
                // The loop from b is held by no ring yet.
                run.limit.check();
                c_polygon* n = new c_polygon();
                c_ply ring(c_ply::POUT);
                ring.set(c_ply::POUT, b);
                n->push_back(ring);
                p->front().set(c_ply::POUT, a);
                refresh(n, run);
                for (auto h = std::next(p->begin()); h != p->end();) {
                    auto here = h++;
                    if (n->front().enclosed(here->getHead()->getPos())) n->splice(n->end(), *p, here);
                }
                refresh(p, run);
                refresh(n, run);
                result.push_back(n);
                touch(n);
                continue;
            }
            c_diagonal cut;
            bool found = (a1 < 0 && findLoopCut(a, b->getPre(), cut)) || (a2 < 0 && findLoopCut(b, a->getPre(), cut));
            if (!found) break;  // left for the final check to report
            std::vector<c_diagonal> one(1, cut);
            c_polygon* n1 = new c_polygon();
            c_polygon* n2 = new c_polygon();
            std::pair<c_polygon*, c_polygon*> halves(n1, n2);
            cutPolys_new(halves, one[0], one, one.begin(), &run.log);
            // The halves and p share vertices until p drops its rings.
            run.limit.check();
            dropRingsKeepVertices(*p);
            p->splice(p->end(), *n1);
            delete n1;
            refresh(p, run);
            if (n2->empty()) {
                delete n2;
                break;
            }
            refresh(n2, run);
            allCuts.push_back(cut);
            result.push_back(n2);
            touch(n2);
        }
    }
    return touched;
}

// The last resort for final pieces whose rings still touch (holes merged by
// cuts that meet at one vertex, or a pinch no single cut could separate):
// such a piece is split into parts with simple, disjoint rings. The piece
// object keeps the first part (records of it stay valid), the others are
// appended; its old vertices live on with the dropped ones, since recorded
// cuts may point at them.
void separateTouchingPieces(std::vector<c_polygon*>& result, DriverState& run) {
    c_relinking relinking(run);
    const size_t n = result.size();
    for (size_t i = 0; i < n; ++i) {
        c_polygon* p = result[i];
        if (p->empty() || !(hasRepeatedPosition(*p) || hasTouchingRings(*p))) continue;
        c_touch_split split;
        std::string problem;
        if (!splitAtTouches(*p, split, problem) || split.parts.empty()) continue;  // left for the final check
        for (c_ply& ring : *p) {
            ply_vertex* v = ring.getHead();
            if (v == nullptr) continue;
            do {
                run.dropped_vertices.push_back(v);
                v = v->getNext();
            } while (v != ring.getHead());
        }
        p->clear();
        p->splice(p->end(), *split.parts[0]);
        delete split.parts[0];
        refresh(p, run);
        for (size_t k = 1; k < split.parts.size(); ++k) {
            refresh(split.parts[k], run);
            result.push_back(split.parts[k]);
        }
        split.parts.clear();
    }
}

void startSkeleton(c_polygon& polygon, SE2d& se) {
    se_m* rec = new se_m(&polygon);
    se.initial_polygon = &polygon;
    se.todolist.push_back(rec);
    se.polygons.push_back(&polygon);
    se.sem_map[&polygon] = rec;
}

// One decomposition of X with a fresh decomposer. Final pieces go to `result`;
// the pieces of a cut polygon go to `next`. X itself is released when a split
// emptied it, unless it is `keep` (the caller's start polygon).
void decomposeOne(c_polygon* X, float t, std::vector<c_polygon*>& result, std::vector<c_polygon*>& next,
                  std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton, c_polygon* keep) {
    std::unique_ptr<c_quor> dq(new c_quor(run));
    dq->build(*X, t, true);
    appendFeatures(*dq, run);
    updateMINMAXConcavity(*dq, run);
    if (dq->cuts.empty()) {
        reInitializePolygon(*X, run);
        result.push_back(X);
    } else {
        c_quor_use use;
        // Stopped between two cuts: the pieces so far go to the next
        // generation, which the caller hands on to be released.
        auto stopped = [&]() {
            if (run.whole()) next.insert(next.end(), use.m_pieces.begin(), use.m_pieces.end());
        };
        c_on_unwind<decltype(stopped)> guard(stopped);
        use.decomposePolygonUsingCuts(*X, dq->cuts, run, skeleton);
        allCuts.insert(allCuts.end(), use.m_applied_cuts.begin(), use.m_applied_cuts.end());
        if (use.m_applied_cuts.empty()) {
            // None of the cuts could be applied: decomposing X again would
            // give the same cuts, so X is final.
            result.insert(result.end(), use.m_pieces.begin(), use.m_pieces.end());
        } else {
            next.insert(next.end(), use.m_pieces.begin(), use.m_pieces.end());
        }
        if (X != keep && std::find(use.m_pieces.begin(), use.m_pieces.end(), X) == use.m_pieces.end())
            releaseEmptyPolygon(run, X);
    }
}

// Runs decomposeOne over todo[0], todo[1], ..., with a check point before
// each. When an exception leaves it while the run's polygons are whole, the
// polygons not yet decomposed (todo from the one being decomposed on) and
// those of the next generation are handed to `result`, which the caller
// releases with the final pieces.
void decomposeAll(const std::vector<c_polygon*>& todo, float t, std::vector<c_polygon*>& result,
                  std::vector<c_polygon*>& next, std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton,
                  c_polygon* keep) {
    size_t i = 0;
    try {
        for (; i < todo.size(); ++i) {
            run.limit.check();
            decomposeOne(todo[i], t, result, next, allCuts, run, skeleton, keep);
        }
    } catch (...) {
        if (run.whole()) {
            std::vector<c_polygon*> left(todo.begin() + (long)i, todo.end());
            if (&next != &result) left.insert(left.end(), next.begin(), next.end());
            if (&next != &result) next.clear();
            result.insert(result.end(), left.begin(), left.end());
        }
        throw;
    }
}

}  // namespace

void iterativeDecompose(c_polygon& polygon, std::vector<c_diagonal>& cuts, double tau, std::vector<c_polygon*>& result,
                        std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton) {
    SE2d& se = run.skeleton;
    if (skeleton) startSkeleton(polygon, se);
    c_quor_use use;
    {
        // Stopped between two cuts: the pieces so far go to the caller to be
        // released.
        auto stopped = [&]() {
            if (run.whole()) result.insert(result.end(), use.m_pieces.begin(), use.m_pieces.end());
        };
        c_on_unwind<decltype(stopped)> guard(stopped);
        use.decomposePolygonUsingCuts(polygon, cuts, run, skeleton);
    }
    allCuts.insert(allCuts.end(), use.m_applied_cuts.begin(), use.m_applied_cuts.end());
    std::vector<c_polygon*> todo = use.m_pieces;

    float t = (float)tau;
    auto generations = [&](bool withSkeleton) {
        while (!todo.empty()) {
            t = t * TauRatio;
            if ((double)MinRatio * tau > t) t = (float)((double)MinRatio * tau);
            std::vector<c_polygon*> next;
            decomposeAll(todo, t, result, next, allCuts, run, withSkeleton, &polygon);
            todo.swap(next);
        }
    };
    generations(skeleton);
    if (skeleton) se.UpdateSkeleton();
    // Pieces whose rings had to be made simple are decomposed once more, so
    // that they too end within tau where the cuts allow; what that leaves is
    // made simple again and is final.
    todo = makeRingsSimple(result, allCuts, run);
    if (!todo.empty()) {
        std::set<c_polygon*> again(todo.begin(), todo.end());
        std::vector<c_polygon*> kept;
        for (c_polygon* p : result)
            if (again.count(p) == 0) kept.push_back(p);
        result.swap(kept);
        generations(false);
        makeRingsSimple(result, allCuts, run);
    }
    separateTouchingPieces(result, run);
}

void decomposeMoreTimes(c_polygon& polygon, std::vector<c_diagonal>& cuts, double tau, std::vector<c_polygon*>& result,
                        std::vector<c_diagonal>& allCuts, DriverState& run, bool skeleton, int times) {
    SE2d& se = run.skeleton;
    if (skeleton) startSkeleton(polygon, se);
    c_quor_use use;
    {
        // Stopped between two cuts: the pieces so far go to the caller to be
        // released.
        auto stopped = [&]() {
            if (run.whole()) result.insert(result.end(), use.m_pieces.begin(), use.m_pieces.end());
        };
        c_on_unwind<decltype(stopped)> guard(stopped);
        use.decomposePolygonUsingCuts(polygon, cuts, run, skeleton);
    }
    allCuts.insert(allCuts.end(), use.m_applied_cuts.begin(), use.m_applied_cuts.end());
    result.insert(result.end(), use.m_pieces.begin(), use.m_pieces.end());

    for (int i = 0; i < times; ++i) {
        std::vector<c_polygon*> todo;
        todo.swap(result);
        decomposeAll(todo, (float)tau, result, result, allCuts, run, skeleton, &polygon);
    }
    if (skeleton) se.UpdateSkeleton();
    makeRingsSimple(result, allCuts, run);
    separateTouchingPieces(result, run);
}

void releaseDecomposition(std::vector<c_polygon*>& pieces, DriverState& run) {
    SE2d& se = run.skeleton;
    // Records in the map that are not on the todolist (made for a polygon
    // that had none) are released here; begin() releases the todolist.
    std::set<se_m*> listed(se.todolist.begin(), se.todolist.end());
    std::set<se_m*> unlisted;
    for (auto& entry : se.sem_map)
        if (entry.second != nullptr && listed.count(entry.second) == 0) unlisted.insert(entry.second);
    for (se_m* rec : unlisted) releaseRecord(rec);
    se.begin();
    se.sem_map.clear();
    se.polygons.clear();
    se.initial_polygon = nullptr;

    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    for (c_polygon* p : pieces) {
        p->destroy();
        delete p;
    }
    pieces.clear();
    for (ply_vertex* v : run.dropped_vertices) delete v;
    run.dropped_vertices.clear();

    run.drawing.pieces.clear();
    run.drawing.cuts.clear();
    run.drawing.feature_points.clear();
    run.drawing.concavities.clear();
}

}  // namespace quor2d::detail
