// Vertices, rings and polygons with holes: the geometry model every other
// module works on. Vertices are linked into rings; rings copied member by
// member share their vertices, and c_polygon::copy is the one deep copy.
#pragma once

#include <cfloat>
#include <cstddef>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "mathtool/Point.h"
#include "src/assertion.h"
#include "src/cutset.h"
#include "src/diagonal2.h"
#include "src/run_heap.h"

namespace quor2d::detail {

class c_BPC;
class c_ply;
class c_run_log;
class c_polygon;
class ply_vertex;

// Twice-signed-area sentinel: the lowest float means "not computed".
const float PLY_AREA_UNSET = -FLT_MAX;

// Annotations that the analysis, cut generation and cutting code attach to a vertex.
struct ply_vertex_extra {
    c_BPC* bpc = nullptr;
    float concavity = 0;
    int flag = 0;
    std::vector<c_diagonal> diagonals;
    std::vector<c_cutset> cutsets;
    ply_vertex* other_v = nullptr;
    c_ply* parentPly = nullptr;
    c_polygon* parentPolygon = nullptr;
    float cut_concavity = 0;
    c_ply* linked_ply = nullptr;

    bool isPM() const { return (bpc != nullptr || linked_ply != nullptr) && concavity > 0; }
    ply_vertex* getDihedralPre() const;
    ply_vertex* getDihedralNext() const;
};

// The marker values of one run (fresh values for ply_vertex_extra::flag):
// two sequences kept apart, getFlagID from 1 and getTMPFLAG from 9999999.
// Each returns its current value, then increments it.
struct c_flag_source {
    int flag_id = 1;
    int tmp_flag = 9999999;
    int getFlagID() { return flag_id++; }
    int getTMPFLAG() { return tmp_flag++; }
};

// Creation serial of vertices, so that orders on vertices never depend on
// memory addresses. Only the order of the serials of one run's vertices is
// ever used, and a run creates all its vertices on the thread that calls it:
// a counter per thread gives them the same order as any other increasing
// counter, so results do not depend on other runs. A number only: it keeps
// nothing of a run alive after the run.
inline unsigned long ply_vertex_next_serial() {
    static thread_local unsigned long counter = 0;
    return ++counter;
}

// Not polymorphic: no class derives from it, and without a table pointer a
// vertex with its heap header (see c_run_heap) takes the memory a vertex
// took before it had one.
class ply_vertex final {
public:
    explicit ply_vertex(const Point2d& p) : pos(p) {}
    ~ply_vertex() {}
    // Owned by the run's heap as well (see c_run_heap).
    QUOR_RUN_HEAP_OWNED(ply_vertex, VERTEX)

    const Point2d& getPos() const { return pos; }
    ply_vertex* getNext() const { return next; }
    ply_vertex* getPre() const { return pre; }

    void setPos(const Point2d& p) { pos = p; }
    void setNext(ply_vertex* n) { next = n; }
    void setPre(ply_vertex* p) { pre = p; }
    const Vector2d& getNormal() const { return normal; }
    bool isReflex() const { return reflex; }
    int getVID() const { return vid; }
    void setVID(int id) { vid = id; }
    ply_vertex_extra& getExtra() { return extra; }
    const ply_vertex_extra& getExtra() const { return extra; }

    // Recomputes the outgoing edge's normal and the reflex flag.
    void computeExtraInfo();
    // Exchanges next and pre, then refreshes.
    void negate();

    ply_vertex_extra extra;
    Point2d pos;
    ply_vertex* next = nullptr;
    ply_vertex* pre = nullptr;
    Vector2d normal;
    bool reflex = false;
    // (The two flags side by side: no padding between them and the numbers.)
    // Set on the vertices of a hole made of input rings that touch (and of
    // the parts cut off between them): such a hole may enclose other parts,
    // which filling it would overlap, so it is never dropped as too small.
    // A vertex mark, since cutting rebuilds ring objects but keeps vertices.
    bool never_tiny = false;
    int vid = -1;
    // Position in its ring as read from the input file (ring order after the
    // orientation fix), kept through repairs and copies so that reported
    // vertex numbers name the input's vertices; -1 for vertices added later.
    int input_id = -1;
    // The ring the vertex was given in (its position in the input's ring
    // list), kept like input_id; -1 for vertices added later.
    int input_ring = -1;
    unsigned long serial = ply_vertex_next_serial();
};

struct triangle {
    int v[3];
};

// One closed ring: outer boundary (POUT, counter-clockwise) or hole (PIN, clockwise).
class c_ply {
public:
    enum POLYTYPE { UNKNOWN = 0, PIN = 1, POUT = 2 };

    c_ply() {}
    explicit c_ply(POLYTYPE t) : type(t) {}

    void beginPoly();
    ply_vertex* addVertex(double x, double y, bool flag = false);
    ply_vertex* addVertex(ply_vertex* v);  // links an existing vertex after tail
    // The orientation warnings of endPoly and doInit go to log (to the
    // standard error stream without one).
    void endPoly(bool flag = false, c_run_log* log = nullptr);
    void doInit(c_run_log* log = nullptr);
    // The orientation part of doInit: reverses the ring (with its warning)
    // when the sign of its area contradicts its type. Returns true when it
    // reversed, which refreshes every vertex; otherwise no vertex is touched.
    bool checkOrientation(c_run_log* log = nullptr);

    const Point2d& getCenter();
    float getRadius();
    float getArea();

    void reverse();
    void reverseType();
    void build_all();
    void destroy();
    void re_triangulate() { triangles.clear(); }

    void triangulate(std::vector<triangle>& out);
    bool enclosed(const Point2d& q);

    ply_vertex* getHead() const { return head; }
    ply_vertex* getTail() const { return tail; }
    int getType() const { return type; }
    void set(POLYTYPE t, ply_vertex* h);  // adopt an existing closed chain from h
    int getSize();                        // number of vertices, walked from head

    // Resets the cached center, radius and area so they are computed anew.
    void resetCache() {
        radius = -FLT_MAX;
        area = PLY_AREA_UNSET;
    }

    bool is_tiny = false;
    // Number of vertices the ring had as read (see ply_vertex::input_id).
    int input_count = 0;
    ply_vertex* head = nullptr;
    ply_vertex* tail = nullptr;
    std::vector<ply_vertex*> vertices;
    Point2d center;
    float radius = -1;
    float area = PLY_AREA_UNSET;
    int type = UNKNOWN;
    std::vector<triangle> triangles;
};

// An open chain of vertices: tail->next and head->pre stay null.
class c_plyline {
public:
    void beginPoly();
    ply_vertex* addVertex(double x, double y, bool flag = false);
    void endPoly();
    // Deletes every vertex of the chain.
    void destroy();

    ply_vertex* getHead() const { return head; }
    ply_vertex* getTail() const { return tail; }

    ply_vertex* head = nullptr;
    ply_vertex* tail = nullptr;
    std::vector<ply_vertex*> vertices;
};

// A list of rings with a bounding box.
class c_plylist : public std::list<c_ply> {
public:
    void buildBoxAndCenter();
    const double* getBBox() const;
    void negate();

    Point2d center;
    double box[4] = {0, 0, 0, 0};
    bool is_buildboxandcenter_called = false;
};

// The tolerance of "same position" for consecutive vertices, given the
// first ring's points as read (see polygon.cpp).
double samePositionTolerance(const std::vector<Point2d>& firstRing);

// Numbers the vertices of every ring as read: input_id = position in the
// ring, input_ring = position of the ring in the list, input_count = the
// ring's size.
void markInputIds(c_plylist& rings);

// A polygon with holes: the first ring is the outer boundary.
class c_polygon : public c_plylist {
public:
    // Owned by the run's heap as well (see c_run_heap).
    QUOR_RUN_HEAP_OWNED(c_polygon, POLYGON)

    // Scales about the origin so that the first ring's vertices lie within
    // distance 1 of their mean; normalize(s) scales by a factor taken earlier.
    void normalize();
    // The factor: 1/R in single precision, R the first ring's cached radius
    // (a float), widened to double. 0 when the ring has no extent or its
    // radius or the reciprocal is no positive finite float.
    double unitScale();
    // Whether the first ring has two vertices at different positions.
    bool firstRingHasExtent() const;
    // Largest distance of a vertex of the first ring from the ring's mean,
    // in double precision (0 without rings); for messages.
    double firstRingRadius();
    void normalize(double s);
    void copy(const c_polygon& other);
    void build_all();
    std::list<c_polygon> split(c_run_log* log = nullptr);
    void triangulate(std::vector<triangle>& out, c_run_log* log = nullptr);
    bool enclosed(const Point2d& q, c_run_log* log = nullptr);
    // Deletes every vertex of every ring and empties the polygon.
    void destroy();
    int getSize();  // total number of vertices

    std::vector<ply_vertex*> all_vertices;
    std::vector<triangle> triangles;
};

// The last triangulations kept per thread for reuse (see c_ply::triangulate):
// emptied when a run finishes (releaseThreadCaches), counted for tests.
void clearTriangulationMemo();
size_t triangulationMemoEntries();

}  // namespace quor2d::detail
