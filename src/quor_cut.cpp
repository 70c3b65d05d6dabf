#include "src/quor_cut.h"

#include <array>
#include <cmath>
#include <iostream>
#include <map>

#include "src/assertion.h"
#include "src/run_log.h"

namespace quor2d::detail {

namespace {

const char* const MODULE = "src/quor_cut";

bool samePos(const ply_vertex* a, const ply_vertex* b) {
    const Point2d& p = a->getPos();
    const Point2d& q = b->getPos();
    return std::fabs(p[0] - q[0]) <= 1e-10 && std::fabs(p[1] - q[1]) <= 1e-10;
}

// A cut of zero length, or one that lies on an edge incident to one of its
// ends, would split off a ring of two vertices: it is never applied.
bool isDegenerateCut(const ply_vertex* p, const ply_vertex* q) {
    if (p == q || samePos(p, q)) return true;
    if (p->next != nullptr && samePos(p->next, q)) return true;
    if (p->pre != nullptr && samePos(p->pre, q)) return true;
    if (q->next != nullptr && samePos(q->next, p)) return true;
    if (q->pre != nullptr && samePos(q->pre, p)) return true;
    return false;
}

// Twice the signed area of the ring formed by the chain from `from` to `to`
// (following next) closed by the segment to -> from. Computed relative to
// `from` in double precision, before any relinking.
double chainArea2(const ply_vertex* from, const ply_vertex* to) {
    const Point2d& o = from->getPos();
    double sum = 0;
    const ply_vertex* v = from;
    while (v != to) {
        const ply_vertex* w = v->next;
        Vector2d a = v->getPos() - o;
        Vector2d b = w->getPos() - o;
        sum += a % b;
        v = w;
    }
    // The closing edge to -> from ends at the origin and adds nothing.
    return sum;
}

// Makes `ring` describe the closed chain that starts at `head`; every cache of
// the ring is reset so that area, center, vertex table and triangulation are
// computed anew from the new linkage.
void adoptRing(c_ply& ring, int type, ply_vertex* head) {
    ring.type = type;
    ring.head = head;
    ring.tail = head->pre;
    ring.vertices.clear();
    ring.triangles.clear();
    ring.resetCache();
}

// Appends a member copy of `ring` and renumbers the polygon at once, so that
// the vertex table always matches the ring list.
void appendRing(c_polygon& polygon, const c_ply& ring) {
    polygon.push_back(ring);
    polygon.all_vertices.clear();
    polygon.build_all();
}

// True when the direction from v to `target` lies strictly inside the corner
// of the polygon's material at v. Material lies to the left of every ring
// (counter-clockwise boundary, clockwise holes), so the corner is the
// counter-clockwise sweep from the outgoing edge to the reversed incoming edge.
bool inCorner(const ply_vertex* v, const Point2d& target) {
    const Point2d& o = v->getPos();
    Vector2d d1 = v->next->getPos() - o;
    Vector2d d2 = v->pre->getPos() - o;
    Vector2d d = target - o;
    double c12 = d1 % d2;
    if (c12 > 0) return (d1 % d) > 0 && (d % d2) > 0;
    if (c12 < 0) return !((d2 % d) >= 0 && (d % d1) >= 0);
    if (d1 * d2 < 0) return (d1 % d) > 0;  // straight corner: the half plane on the left
    return false;                          // zero-width spike
}

void warnSkipped(const char* why, c_run_log* log) {
    if (log != nullptr) log->warning("! Warning: ", std::string("cut skipped: ") + why);
    else std::cerr << "! Warning: cut skipped: " << why << std::endl;
}

c_polygon* polygonOf(const ply_vertex* v) { return v->getExtra().parentPolygon; }

// Where q lies relative to the closed ring that starts at head, by the
// crossings of the ray from q towards +x: 1 inside, 0 outside, and -1 when q
// lies within `margin` of an edge, or of the line of an edge the ray meets,
// where only the ring's triangulation settles it. Otherwise the crossing
// test cannot be misled by rounding (every orientation it takes is at least
// margin times the edge's length in size), so it gives the answer of the
// point location in any triangulation that covers the ring.
int sideOfRing(const ply_vertex* head, const Point2d& q, double margin) {
    const double margin2 = margin * margin;
    bool in = false;
    const ply_vertex* a = head;
    do {
        const ply_vertex* b = a->next;
        const Point2d& p = a->pos;
        const Point2d& r = b->pos;
        const double ex = r[0] - p[0], ey = r[1] - p[1];
        const double wx = q[0] - p[0], wy = q[1] - p[1];
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0 ? (wx * ex + wy * ey) / len2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const double dx = wx - t * ex, dy = wy - t * ey;
        if (!(dx * dx + dy * dy > margin2)) return -1;
        if ((p[1] > q[1]) != (r[1] > q[1])) {
            // An upward edge passes to the right of q when q lies on its left.
            // q can be far from a nearly horizontal edge and still close to
            // its line, where the sign of c is rounding: the triangulation
            // settles that too.
            const double c = ex * wy - ey * wx;
            if (!(c * c > margin2 * len2)) return -1;
            if ((r[1] > p[1]) == (c > 0)) in = !in;
        }
        a = b;
    } while (a != head);
    return in ? 1 : 0;
}

// Up to this many holes, the side of each hole is found by crossing tests
// on the two new rings; with more, triangulating the two rings once and
// locating every hole in the triangles costs less.
const size_t CROSSING_TEST_HOLES = 16;

}  // namespace

void addDiagnal(ply_vertex* a, ply_vertex* b) {
    ply_vertex* an = a->next;
    ply_vertex* bn = b->next;
    ply_vertex* a2 = new ply_vertex(a->getPos());
    ply_vertex* b2 = new ply_vertex(b->getPos());
    // The duplicates stand for the same input vertices.
    a2->input_id = a->input_id;
    a2->input_ring = a->input_ring;
    b2->input_id = b->input_id;
    b2->input_ring = b->input_ring;

    a->next = b2;
    b2->pre = a;
    b2->next = bn;
    bn->pre = b2;

    b->next = a2;
    a2->pre = b;
    a2->next = an;
    an->pre = a2;
}

void markParentPly(c_polygon* polygon) {
    for (c_ply& ring : *polygon) {
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;
        ply_vertex* v = head;
        do {
            v->getExtra().parentPly = &ring;
            v->getExtra().parentPolygon = polygon;
            v = v->next;
        } while (v != nullptr && v != head);
    }
}

void dropRingsKeepVertices(c_polygon& polygon) {
    polygon.clear();
    // Released, not only emptied: a polygon left without rings may stay
    // around until its whole list of cuts is applied.
    decltype(polygon.all_vertices)().swap(polygon.all_vertices);
    decltype(polygon.triangles)().swap(polygon.triangles);
}

bool removeRing(c_polygon& polygon, c_ply* ring) {
    for (auto it = polygon.begin(); it != polygon.end(); ++it) {
        if (&*it == ring) {
            polygon.erase(it);
            polygon.all_vertices.clear();
            polygon.triangles.clear();
            polygon.build_all();
            return true;
        }
    }
    return false;
}

bool cutPolys_new(std::pair<c_polygon*, c_polygon*>& polygons, c_diagonal& cut, std::vector<c_diagonal>& cuts,
                  std::vector<c_diagonal>::iterator at, c_run_log* log) {
    ply_vertex* P = cut.getV1();
    ply_vertex* Q = cut.getV2();
    c_polygon* old = P->getExtra().parentPolygon;
    c_polygon* initPolygon1 = old;
    c_polygon* initPolygon2 = Q->getExtra().parentPolygon;
    c_ply* initPly1 = P->getExtra().parentPly;
    c_ply* initPly2 = Q->getExtra().parentPly;
    QUOR_ASSERT(old != nullptr, MODULE);

    // A cut that cannot be applied leaves the old polygon whole: its rings
    // move unchanged (list nodes and all) to the first new polygon, so the
    // caller's replacement of the old polygon by the two new ones still holds.
    auto keepWhole = [&](const char* why) {
        warnSkipped(why, log);
        polygons.first->splice(polygons.first->end(), *old);
        old->all_vertices.clear();
        old->triangles.clear();
        polygons.first->all_vertices.clear();
        polygons.first->build_all();
        markParentPly(polygons.first);
        return true;
    };

    if (initPolygon1 != initPolygon2) return keepWhole("its two end points belong to two different polygons");
    QUOR_ASSERT(initPly1 == initPly2, MODULE);
    if (isDegenerateCut(P, Q)) return keepWhole("it has no length or lies on a boundary edge");
    // Both sides of a cut inside the boundary run counter-clockwise; a cut
    // through the outside would turn one side clockwise and overlap pieces.
    if (chainArea2(Q, P) <= 0 || chainArea2(P, Q) <= 0) return keepWhole("it does not run inside the polygon");

    addDiagnal(P, Q);
    ply_vertex* Pd = Q->next;  // duplicate of P, on ring B
    ply_vertex* Qd = P->next;  // duplicate of Q, on ring A

    c_ply ringA, ringB;
    adoptRing(ringA, c_ply::POUT, P);
    adoptRing(ringB, c_ply::POUT, Q);
    // Orientation check of both rings. The splice changed the outgoing edge
    // of P and Q only and gave the duplicates their edges; every other vertex
    // keeps its neighbours' positions (the vertex after a duplicate had the
    // original at that position before it), so its normal and reflex flag
    // stand as they are. A reversal refreshes its whole ring.
    if (!ringA.checkOrientation(log)) {
        P->computeExtraInfo();
        Qd->computeExtraInfo();
    }
    if (!ringB.checkOrientation(log)) {
        Q->computeExtraInfo();
        Pd->computeExtraInfo();
    }
    ringA.re_triangulate();
    ringB.re_triangulate();
    appendRing(*polygons.first, ringA);
    appendRing(*polygons.second, ringB);
    c_ply& newA = polygons.first->front();
    c_ply& newB = polygons.second->front();

    const bool crossingTests = old->size() <= CROSSING_TEST_HOLES + 1;
    for (c_ply& hole : *old) {
        if (&hole == initPly1) continue;
        QUOR_ASSERT(hole.getType() == c_ply::PIN, MODULE);
        // The head decides; should it sit on the new ring (it cannot in a
        // valid polygon), the next vertices settle it.
        int side = 0;
        ply_vertex* v = hole.getHead();
        do {
            const Point2d& q = v->getPos();
            int a = -1, b = -1;
            if (crossingTests) {
                const double margin = 1e-9 * (1 + std::fabs(q[0]) + std::fabs(q[1]));
                a = sideOfRing(newA.getHead(), q, margin);
                if (a >= 0) b = sideOfRing(newB.getHead(), q, margin);
            }
            bool inA = a >= 0 && b >= 0 ? a == 1 : newA.enclosed(q);
            bool inB = a >= 0 && b >= 0 ? b == 1 : newB.enclosed(q);
            if (inA && !inB) side = 1;
            else if (inB && !inA) side = 2;
            v = v->next;
        } while (side == 0 && v != hole.getHead());
        if (side == 0) {
            if (newA.enclosed(hole.getHead()->getPos())) side = 1;
            else if (newB.enclosed(hole.getHead()->getPos())) side = 2;
        }
        QUOR_ASSERT(side != 0, MODULE);
        appendRing(side == 1 ? *polygons.first : *polygons.second, hole);
    }

    markParentPly(polygons.first);
    markParentPly(polygons.second);

    for (auto it = at + 1; it != cuts.end(); ++it) {
        c_diagonal& tmpDiag = *it;
        ply_vertex* v1 = tmpDiag.getV1();
        ply_vertex* v2 = tmpDiag.getV2();
        bool touched = false;
        // An end at P or Q whose far end now lies in the other piece moves to
        // the duplicate, which lies in that piece.
        if (v1 == P && polygonOf(P) != polygonOf(v2) && polygonOf(Pd) == polygonOf(v2)) {
            v1 = Pd;
            touched = true;
        }
        if (v2 == P && polygonOf(v1) != polygonOf(P) && polygonOf(Pd) == polygonOf(v1)) {
            v2 = Pd;
            touched = true;
        }
        if (v1 == Q && polygonOf(v1) != polygonOf(v2) && polygonOf(Qd) == polygonOf(v2)) {
            v1 = Qd;
            touched = true;
        }
        if (v2 == Q && polygonOf(v1) != polygonOf(v2) && polygonOf(Qd) == polygonOf(v1)) {
            v2 = Qd;
            touched = true;
        }
        if (touched) {
            tmpDiag.setEndPoints(v1, v2);
            QUOR_ASSERT(tmpDiag.getV1()->getExtra().parentPolygon == tmpDiag.getV2()->getExtra().parentPolygon, MODULE);
        }
        // Any other cut that now spans the two pieces crossed the applied
        // cut; it is left as it is and skipped when its turn comes.
    }
    return true;
}

bool merge2Holes(c_diagonal& cut, std::vector<c_diagonal>& cuts, std::vector<c_diagonal>::iterator at, c_ply* survivor,
                 c_run_log* log) {
    ply_vertex* P = cut.getV1();
    ply_vertex* Q = cut.getV2();
    c_polygon* initPolygon = P->getExtra().parentPolygon;
    c_ply* initPly1 = P->getExtra().parentPly;
    c_ply* initPly2 = Q->getExtra().parentPly;
    QUOR_ASSERT(initPolygon != nullptr, MODULE);

    if (Q->getExtra().parentPolygon != initPolygon) {
        warnSkipped("its two end points belong to two different polygons", log);
        return false;
    }
    QUOR_ASSERT(initPly1 != initPly2, MODULE);
    QUOR_ASSERT(survivor == initPly1 || survivor == initPly2, MODULE);

    addDiagnal(P, Q);
    ply_vertex* Pd = Q->next;  // takes the corner between the bridge and P's old successor
    ply_vertex* Qd = P->next;  // takes the corner between the bridge and Q's old successor

    adoptRing(*survivor, survivor->getType(), P);
    survivor->doInit(log);
    survivor->re_triangulate();
    ply_vertex* v = P;
    do {
        v->getExtra().parentPly = survivor;
        v->getExtra().parentPolygon = initPolygon;
        v = v->next;
    } while (v != P);
    initPolygon->all_vertices.clear();
    initPolygon->triangles.clear();

    for (auto it = at + 1; it != cuts.end(); ++it) {
        c_diagonal& tmpDiag = *it;
        ply_vertex* v1 = tmpDiag.getV1();
        ply_vertex* v2 = tmpDiag.getV2();
        // Cuts of other polygons are not concerned; a cut spanning two
        // polygons is left as it is and skipped when its turn comes.
        if (polygonOf(v1) != initPolygon || polygonOf(v2) != initPolygon) continue;
        // Two instances now sit at P (and at Q); a cut belongs to the one
        // whose corner it leaves into.
        bool touched = false;
        if (v1 == P && inCorner(Pd, v2->getPos())) {
            v1 = Pd;
            touched = true;
        }
        if (v2 == P && inCorner(Pd, v1->getPos())) {
            v2 = Pd;
            touched = true;
        }
        if (v1 == Q && inCorner(Qd, v2->getPos())) {
            v1 = Qd;
            touched = true;
        }
        if (v2 == Q && inCorner(Qd, v1->getPos())) {
            v2 = Qd;
            touched = true;
        }
        if (touched) tmpDiag.setEndPoints(v1, v2);
        QUOR_ASSERT(tmpDiag.getV1()->getExtra().parentPolygon == tmpDiag.getV2()->getExtra().parentPolygon, MODULE);
    }
    return true;
}

c_polygon* cutHole(c_diagonal& cut, std::vector<c_diagonal>& cuts, std::vector<c_diagonal>::iterator at,
                   c_run_log* log) {
    c_polygon* H = new c_polygon();
    ply_vertex* P = cut.getV1();
    ply_vertex* Q = cut.getV2();
    c_polygon* G = P->getExtra().parentPolygon;
    c_ply* initPly1 = P->getExtra().parentPly;
    c_ply* initPly2 = Q->getExtra().parentPly;
    QUOR_ASSERT(initPly1 == initPly2, MODULE);
    QUOR_ASSERT(G != nullptr, MODULE);
    c_ply* K = initPly1;

    if (isDegenerateCut(P, Q)) {
        warnSkipped("it has no length or lies on a hole edge", log);
        return H;
    }
    // One side of the cut must be material (counter-clockwise) and the other
    // the enlarged hole (clockwise); otherwise the cut runs through the hole.
    double sideB = chainArea2(P, Q);  // becomes ring B = Q, P', ...
    double sideA = chainArea2(Q, P);  // becomes ring A = P, Q', ...
    if (!((sideA > 0 && sideB < 0) || (sideA < 0 && sideB > 0))) {
        warnSkipped("it does not run through the material around the hole", log);
        return H;
    }

    addDiagnal(P, Q);
    ply_vertex* Pd = Q->next;  // on ring B
    ply_vertex* Qd = P->next;  // on ring A

    c_ply ringA;
    adoptRing(ringA, c_ply::POUT, P);
    float areaA = ringA.getArea();
    c_ply piece;
    ply_vertex* pieceP;  // instance of P on the new piece
    ply_vertex* pieceQ;
    ply_vertex* holeP;  // instance of P on the enlarged hole
    ply_vertex* holeQ;
    if (areaA > 0) {
        adoptRing(piece, c_ply::POUT, P);
        adoptRing(*K, c_ply::PIN, Q);
        pieceP = P;
        pieceQ = Qd;
        holeP = Pd;
        holeQ = Q;
    } else {
        adoptRing(piece, c_ply::POUT, Q);
        adoptRing(*K, c_ply::PIN, P);
        pieceP = Pd;
        pieceQ = Q;
        holeP = P;
        holeQ = Qd;
    }
    piece.doInit(log);
    K->doInit(log);
    piece.re_triangulate();
    K->re_triangulate();
    appendRing(*H, piece);
    c_ply& pieceRing = H->front();

    // Other holes of G that lie in the separated region belong to the new
    // piece: left in G they would sit inside the enlarged hole, with the new
    // piece covering them. The ring objects move as they are (list nodes and
    // all), keeping their relative order.
    bool moved = false;
    for (auto it = std::next(G->begin()); it != G->end();) {
        auto next = std::next(it);
        if (&*it != K && it->getType() == c_ply::PIN && it->getHead() != nullptr &&
            pieceRing.enclosed(it->getHead()->getPos())) {
            H->splice(H->end(), *G, it);
            moved = true;
        }
        it = next;
    }
    if (moved) {
        H->all_vertices.clear();
        H->build_all();
    }

    for (auto it = at + 1; it != cuts.end(); ++it) {
        c_diagonal& tmpDiag = *it;
        ply_vertex* v1 = tmpDiag.getV1();
        ply_vertex* v2 = tmpDiag.getV2();
        if (v1 != P && v1 != Q && v2 != P && v2 != Q) continue;
        const Point2d& a = v1->getPos();
        const Point2d& b = v2->getPos();
        Point2d mid((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5);
        bool inPiece = pieceRing.enclosed(mid);
        if (v1 == P) v1 = inPiece ? pieceP : holeP;
        else if (v1 == Q) v1 = inPiece ? pieceQ : holeQ;
        if (v2 == P) v2 = inPiece ? pieceP : holeP;
        else if (v2 == Q) v2 = inPiece ? pieceQ : holeQ;
        tmpDiag.setEndPoints(v1, v2);
    }

    G->all_vertices.clear();
    G->triangles.clear();
    G->build_all();
    markParentPly(G);
    markParentPly(H);
    return H;
}

namespace {

typedef std::array<double, 4> EdgeKey;

EdgeKey edgeKey(const ply_vertex* a, const ply_vertex* b) {
    return EdgeKey{a->getPos()[0], a->getPos()[1], b->getPos()[0], b->getPos()[1]};
}

// Finds a zero-width bridge in the ring that starts at head: an edge u->v and
// a later edge v2->u2 that retraces it (v2 at v, u2 at u), with ring order
// u, v, ..., v2, u2, ... . Adjacent edges (a spike) are no bridge.
bool findBridge(ply_vertex* head, ply_vertex*& u, ply_vertex*& v2) {
    std::map<EdgeKey, ply_vertex*> seen;
    ply_vertex* a = head;
    do {
        ply_vertex* b = a->next;
        auto it = seen.find(edgeKey(b, a));
        if (it != seen.end() && it->second->next != a && b->next != it->second) {
            u = it->second;
            v2 = a;
            return true;
        }
        seen.emplace(edgeKey(a, b), a);
        a = b;
    } while (a != head);
    return false;
}

}  // namespace

int splitBridges(c_polygon& polygon, std::vector<ply_vertex*>& dropped) {
    int holes = 0;
    for (auto it = polygon.begin(); it != polygon.end(); ++it) {
        c_ply& ring = *it;
        ply_vertex* u = nullptr;
        ply_vertex* v2 = nullptr;
        while (ring.getHead() != nullptr && findBridge(ring.getHead(), u, v2)) {
            ply_vertex* v = u->next;
            ply_vertex* u2 = v2->next;
            // The two loops the bridge ties together: v ... v2 and u2 ... u.
            double a1 = chainArea2(v, v2);
            double a2 = chainArea2(u2, u);
            ply_vertex* keep;  // head of the loop that stays in `ring`
            ply_vertex* hole;  // head of the loop that becomes a new hole
            if (ring.getType() == c_ply::POUT && a1 > 0 && a2 < 0) {
                keep = v;
                hole = u;
            } else if (ring.getType() == c_ply::POUT && a2 > 0 && a1 < 0) {
                keep = u;
                hole = v;
            } else if (ring.getType() == c_ply::PIN && a1 < 0 && a2 < 0) {
                keep = u;
                hole = v;
            } else {
                break;  // not a merged hole: left for the final check to report
            }
            // Close each loop over the bridge and drop the retracing instances.
            ply_vertex* v2p = v2->pre;
            v2p->next = v;
            v->pre = v2p;
            ply_vertex* u2n = u2->next;
            u->next = u2n;
            u2n->pre = u;
            dropped.push_back(v2);
            dropped.push_back(u2);
            adoptRing(ring, ring.getType(), keep);
            c_ply restored;
            adoptRing(restored, c_ply::PIN, hole);
            polygon.push_back(restored);
            ++holes;
        }
    }
    if (holes > 0) {
        polygon.all_vertices.clear();
        polygon.triangles.clear();
    }
    return holes;
}

}  // namespace quor2d::detail
