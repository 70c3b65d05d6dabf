// Splitting a polygon at the points where its rings touch (see touch_split.h).
//
// The region is triangulated with every ring edge as a constraint; rings
// touching at a point share one triangulation vertex there. Parts are sets
// of interior triangles, joined across the edges that are neither ring edges
// nor chords. Around a vertex, the triangles of one part form runs between
// such edges; a part with two runs at one vertex touches itself there (a
// pinch). For a pinch at v, the part's boundary curve passes v twice and v
// splits it into two arcs; a triangulation edge inside the part from a
// vertex of one arc to a vertex of the other cuts the part in two, one run
// of v on each side. The shortest such edge is cut, and the search repeats
// until no part touches itself. A chord joins two points of one boundary
// curve of a part, so it separates. Where a hole of the part stands between
// the two arcs, a chord first joins the hole to the curve: both sides of
// that chord then belong to one part, which shows as a pinch at its ends
// and is cut apart in a later round. The search ends only when no part
// touches itself anywhere, so the parts never keep such a bridge.
//
// Each round costs about what the cut changes, not the whole polygon: a cut
// only makes parts smaller, so a vertex found without a pinch is looked at
// again only when a later chord ends there; a part is split by searching
// both sides of the chord in turn (the smaller side is relabelled); and the
// chord at a pinch is found from the shorter of the two arcs there, with
// boundary cycles labelled and counted per vertex, so that the longer arc
// need not be walked. When both arcs are long (a chain of holes touching
// one another, cut one touch point after the other), a tree over the
// positions of the boundary edges along their cycles finds the same chord
// from the few places where a chord can leave the arc.
#include "src/touch_split.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "quor2d/quor2d.h"
#include "src/cgal_triangulation.h"
#include "src/union_find.h"

namespace quor2d::detail {

namespace {

struct VertexInfo {
    int id = -1;    // index of the triangulation vertex
    int vid = -1;   // vertex id in the input (the first vertex at this position)
    int ring = -1;  // its ring
};

typedef CdtKernel K;
// A face's information: its index among the interior faces, or -1.
typedef InfoCdt<VertexInfo, int> CDT;
typedef CDT::Vertex_handle Vertex_handle;
typedef CDT::Face_handle Face_handle;

std::string at(double x, double y) {
    std::ostringstream s;
    s << "(" << x << ", " << y << ")";
    return s.str();
}

// A directed boundary edge of a part: the edge of face f opposite its
// vertex k, from f->vertex(ccw(k)) to f->vertex(cw(k)), with f on its left.
struct HalfEdge {
    Face_handle f;
    int k;
};

// The boundary edges leaving one vertex that carry one cycle label: how
// many, the exclusive or of their slots (the slot itself when there is one)
// and the range of their positions (never narrowed when one is relabelled).
struct Leaving {
    int label;
    int count;
    int slots;
    int minPos, maxPos;
};

// The order in which chords are kept: the shorter one, of equal lengths
// the one on the earlier face, then the earlier edge of that face.
struct ChordKey {
    double d = std::numeric_limits<double>::infinity();
    int f = std::numeric_limits<int>::max();
    int i = 3;
};

bool operator<(const ChordKey& a, const ChordKey& b) {
    return a.d < b.d || (a.d == b.d && (a.f < b.f || (a.f == b.f && a.i < b.i)));
}

// A tree over the positions of boundary edges along their cycles. The leaf
// of a position holds bounds for the vertex the edge leaves: the smallest
// key of the chords at it, and the range of positions its neighbours across
// those chords have on its cycle. Bounds only ever cover more than they
// must (chords are cut, cycles split), so a part of the tree whose bounds
// rule out a chord between two arcs holds none.
class ChordIndex {
public:
    struct Node {
        ChordKey key;
        int lo = std::numeric_limits<int>::max();
        int hi = std::numeric_limits<int>::min();
    };

    // Room for positions 0 .. n-1; leaves already set are kept.
    void reserve(int n) {
        if (n <= m_size) return;
        int size = std::max(m_size, 1);
        while (size < n) size *= 2;
        std::vector<Node> nodes(2 * (std::size_t)size);
        for (int q = 0; q < m_size; ++q) nodes[(std::size_t)(size + q)] = m_nodes[(std::size_t)(m_size + q)];
        m_nodes.swap(nodes);
        m_size = size;
        for (int k = m_size - 1; k >= 1; --k) pull(k);
    }
    // Sets a leaf; the nodes above follow at once, or with build().
    void set(int q, const Node& leaf, bool propagate) {
        int k = m_size + q;
        m_nodes[(std::size_t)k] = leaf;
        if (!propagate) return;
        for (k /= 2; k >= 1; k /= 2) pull(k);
    }
    void build() {
        for (int k = m_size - 1; k >= 1; --k) pull(k);
    }
    int size() const { return m_size; }
    const Node& node(int k) const { return m_nodes[(std::size_t)k]; }

private:
    void pull(int k) {
        const Node& a = m_nodes[2 * (std::size_t)k];
        const Node& b = m_nodes[2 * (std::size_t)k + 1];
        Node& n = m_nodes[(std::size_t)k];
        n.key = b.key < a.key ? b.key : a.key;
        n.lo = std::min(a.lo, b.lo);
        n.hi = std::max(a.hi, b.hi);
    }
    int m_size = 0;
    std::vector<Node> m_nodes;  // root at 1, leaf of position q at m_size + q
};

// The runs of faces round a vertex with a large fan, for the pinch search:
// the first face of every run in the order of the fan, and how many of the
// first runs are known to belong to distinct parts. A cut only splits parts
// (one side gets a new part), so runs once distinct stay distinct; only a
// chord ending at the vertex changes its runs.
struct RunCache {
    bool valid = false;
    std::vector<Face_handle> runs;
    std::size_t distinct = 0;
    std::unordered_map<int, int> runOf;      // face index -> its run, for the first faces
    std::unordered_map<int, int> partCount;  // part -> runs among the distinct ones
};

class Splitter {
public:
    explicit Splitter(const c_polygon& P) : m_P(P) {}

    bool run(c_touch_split& out, std::string& problem);

private:
    void triangulate();
    void markInterior();
    // Root of f's group (see union_find.h).
    int find(int f) { return groupRoot(m_group, f); }
    void groupFaces();
    // The part of an interior face.
    int partOf(Face_handle f) const { return m_part[f->info()]; }
    // After a chord cut between faces f and g: when that separates their
    // part, the faces on the side found complete first get a new part.
    void splitPart(Face_handle f, Face_handle g);
    // Whether u is a pinch, and then the first face of its repeated run.
    bool pinchAt(Vertex_handle u, Face_handle& run);
    bool pinchAtCached(RunCache& cache, Face_handle& run);
    void moveRunPart(Face_handle h, int part);
    // The faces round u in the order of its circulator.
    void fanOf(Vertex_handle u, std::vector<Face_handle>& fan) const;
    bool interior(Face_handle f) const { return !m_cdt.is_infinite(f) && f->info() >= 0; }
    // Two interior faces across edge (f, i) belong together: the edge is no
    // ring edge and no chord.
    bool joined(Face_handle f, int i) const;
    // Records the chord across edge (f, i) on both of its sides.
    void addChord(Vertex_handle a, Vertex_handle b, Face_handle f, int i);
    // A vertex where one part has two runs of faces; run is the first face
    // of one of them (counter-clockwise).
    bool findPinch(Vertex_handle& v, Face_handle& run);
    // The boundary edge after h on its cycle; kept per slot once found (see
    // addChord for when a kept answer is dropped).
    HalfEdge nextBoundary(const HalfEdge& h) const;
    HalfEdge turnToNext(const HalfEdge& h) const;
    // The boundary edge before h on its cycle.
    HalfEdge prevBoundary(const HalfEdge& h) const;
    HalfEdge turnToPrev(const HalfEdge& h) const;
    HalfEdge atSlot(int s) const { return HalfEdge{m_faces[s / 3], s % 3}; }
    static Vertex_handle from(const HalfEdge& h) { return h.f->vertex(CDT::ccw(h.k)); }
    int slot(const HalfEdge& h) const { return 3 * h.f->info() + h.k; }
    // Boundary cycles carry labels, and every vertex counts the boundary
    // edges leaving it per label, so that how often a cycle passes a vertex
    // is known without walking the cycle.
    void setLabel(const HalfEdge& h, int label);
    int passes(Vertex_handle u, int label) const;
    const Leaving* leaving(int id, int label) const;
    int findLeaving(int id, int label) const;  // index of the entry, or -1
    // Positions along the cycles (see ChordIndex): every boundary edge slot
    // has one; a cycle's positions, read in cyclic order from where its
    // block starts, are the order of its edges.
    int newPosition(int vertexId);
    void indexPositions(const std::vector<std::pair<int, int>>& positions);
    void buildIndex();
    ChordIndex::Node summarise(int vertexId, int label) const;
    // The shortest chord between the arcs at v found through the position
    // index: the same chord the walk over the smaller arc finds.
    bool shortestFromIndex(Vertex_handle v, const HalfEdge& start, int label, Vertex_handle& bestA,
                           Vertex_handle& bestB, Face_handle& bestF, int& bestI);
    void searchIndex(int node, int nodeLo, int nodeHi, int lo, int hi, Vertex_handle v, int label, int part,
                     double& best, Vertex_handle& bestA, Vertex_handle& bestB, Face_handle& bestF, int& bestI);
    // Offers keepShorterChord every chord a-b that `fits` accepts among the
    // edges facing u in u's interior faces of part `part` that join two
    // boundary vertices, face by face round u.
    template <class Fits>
    void offerChordsAt(Vertex_handle u, int part, Fits fits, double& best, Vertex_handle& bestA, Vertex_handle& bestB,
                       Face_handle& bestF, int& bestI);
    void labelCycles();
    void relabelAfterCut(const HalfEdge& h1, const HalfEdge& h2);
    // The shortest chord between the two arcs at v, found from the shorter
    // arc alone; false when that does not settle it.
    bool shortestFromSmallerArc(Vertex_handle v, const HalfEdge& start, Vertex_handle& bestA, Vertex_handle& bestB,
                                Face_handle& bestF, int& bestI);
    std::vector<Vertex_handle> traceCycle(const HalfEdge& start) const;
    bool cutPinch(Vertex_handle v, Face_handle run, Vertex_handle& a, Vertex_handle& b, Face_handle& f, int& i);
    void extract(c_touch_split& out);

    const c_polygon& m_P;
    CDT m_cdt;
    std::vector<Face_handle> m_faces;  // interior faces by index
    std::vector<int> m_group;          // union-find over interior faces (first grouping)
    std::vector<int> m_part;           // part of every interior face
    int m_parts = 0;                   // part numbers given out
    std::vector<int> m_partRun;        // per part: stamp of the pinchAt call that met a run of it
    int m_runStamp = 0;
    std::vector<Face_handle> m_fan;  // pinchAt's faces round the vertex
    std::vector<int> m_runCacheOf;   // per vertex id: its entry in m_runCaches, or -1
    std::vector<RunCache> m_runCaches;
    std::vector<int> m_mark;  // per face: search stamp of splitPart
    int m_stamp = 0;
    std::vector<Vertex_handle> m_order;  // finite vertices in the triangulation's order
    std::vector<int> m_orderOf;          // vertex id -> position in m_order
    std::set<int> m_maybePinch;          // positions of vertices that may be pinches
    std::vector<int> m_side, m_seen;     // per vertex id, for cutPinch (kept all -1 / 0 between cuts)
    std::vector<int> m_arcOf;            // per vertex id, for cutPinch: the one arc of all its passes (kept -1)
    std::vector<int> m_label;            // per face edge slot: its boundary cycle, or -1
    std::vector<std::vector<Leaving>> m_leaving;  // per vertex id: its boundary edges leaving, per label
    std::vector<std::unique_ptr<std::unordered_map<int, int>>>
        m_leavingIndex;  // per vertex id: label -> entry, or null
    int m_labels = 0;
    std::vector<int> m_inArc;           // per vertex id: stamp of the arc holding it
    std::vector<int> m_pos;             // per face edge slot: position of the boundary edge, or -1
    std::vector<int> m_posVertex;       // per position: id of the vertex the edge leaves
    std::vector<Vertex_handle> m_byId;  // vertex by id
    ChordIndex m_index;
    bool m_indexBuilt = false;
    int m_arcStamp = 0;
    std::vector<char> m_chordSlot;            // per face edge slot: the edge is a chord (set on both sides)
    mutable std::vector<int> m_next, m_prev;  // per boundary edge slot: the slot after / before it, or -1
    std::vector<std::pair<Vertex_handle, Vertex_handle>> m_chordList;
    std::vector<int> m_ringSize;  // vertices per input ring
    int m_vertices = 0;
};

void Splitter::triangulate() {
    struct Input {
        K::Point_2 p;
        int vid, ring;
    };
    std::vector<Input> in;
    std::vector<std::pair<int, int>> edges;  // indices into `in`
    int r = 0;
    for (const c_ply& ring : m_P) {
        m_ringSize.push_back(0);
        ply_vertex* v = ring.getHead();
        if (v == nullptr) {
            ++r;
            continue;
        }
        int first = (int)in.size();
        do {
            in.push_back({K::Point_2(v->getPos()[0], v->getPos()[1]), v->getVID(), r});
            ++m_ringSize.back();
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
        int last = (int)in.size() - 1;
        for (int i = first; i < last; ++i) edges.push_back(std::make_pair(i, i + 1));
        edges.push_back(std::make_pair(last, first));
        ++r;
    }
    // Points in a space-filling-curve order, each located from the one before.
    std::vector<K::Point_2> points;
    points.reserve(in.size());
    for (const Input& i : in) points.push_back(i.p);
    std::vector<std::size_t> order(in.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    CGAL::spatial_sort(order.begin(), order.end(), CdtIndexSortTraits(CGAL::make_property_map(points)));
    std::vector<Vertex_handle> handle(in.size());
    Vertex_handle last;
    for (std::size_t i : order) {
        Face_handle hint = last != Vertex_handle() ? last->face() : Face_handle();
        Vertex_handle h = m_cdt.insert(in[i].p, hint);
        if (h->info().id < 0) {
            h->info().id = m_vertices++;
            h->info().vid = in[i].vid;
            h->info().ring = in[i].ring;
        } else if (in[i].vid < h->info().vid) {
            h->info().vid = in[i].vid;  // the lowest id of the vertices there
            h->info().ring = in[i].ring;
        }
        handle[i] = h;
        last = h;
    }
    for (const std::pair<int, int>& e : edges) m_cdt.insert_constraint(handle[e.first], handle[e.second]);
}

// Nesting depth by crossings of ring edges from the unbounded face: odd
// depth is inside the region.
void Splitter::markInterior() {
    for (Face_handle f : m_cdt.all_face_handles()) f->info() = -2;  // not reached yet
    std::list<std::pair<Face_handle, int>> border;
    border.push_back(std::make_pair(m_cdt.infinite_face(), 0));
    std::vector<Face_handle> depthOdd;
    while (!border.empty()) {
        std::pair<Face_handle, int> start = border.front();
        border.pop_front();
        if (start.first->info() != -2) continue;
        std::vector<Face_handle> queue(1, start.first);
        start.first->info() = -3;  // reached
        while (!queue.empty()) {
            Face_handle f = queue.back();
            queue.pop_back();
            if (start.second % 2 == 1) depthOdd.push_back(f);
            for (int i = 0; i < 3; ++i) {
                Face_handle n = f->neighbor(i);
                if (n->info() != -2) continue;
                if (m_cdt.is_constrained(CDT::Edge(f, i))) {
                    border.push_back(std::make_pair(n, start.second + 1));
                } else {
                    n->info() = -3;
                    queue.push_back(n);
                }
            }
        }
    }
    for (Face_handle f : m_cdt.all_face_handles()) f->info() = -1;
    for (Face_handle f : depthOdd) {
        if (m_cdt.is_infinite(f)) continue;
        f->info() = (int)m_faces.size();
        m_faces.push_back(f);
    }
    m_chordSlot.assign(3 * m_faces.size(), 0);
    m_next.assign(3 * m_faces.size(), -1);
    m_prev.assign(3 * m_faces.size(), -1);
}

bool Splitter::joined(Face_handle f, int i) const {
    Face_handle n = f->neighbor(i);
    if (!interior(f) || !interior(n)) return false;
    if (m_cdt.is_constrained(CDT::Edge(f, i))) return false;
    return !m_chordSlot[3 * f->info() + i];
}

void Splitter::addChord(Vertex_handle a, Vertex_handle b, Face_handle f, int i) {
    // Two vertices share at most one triangulation edge, so marking the
    // edge's two slots records the chord a-b.
    Face_handle n = f->neighbor(i);
    m_chordSlot[3 * f->info() + i] = 1;
    m_chordSlot[3 * n->info() + n->index(f)] = 1;
    m_chordList.push_back(std::make_pair(a, b));
    // The runs round a and b change.
    for (Vertex_handle u : {a, b}) {
        const int c = m_runCacheOf[(std::size_t)u->info().id];
        if (c >= 0) m_runCaches[(std::size_t)c].valid = false;
    }
    // The step from a boundary edge to the next turns about the edge's end,
    // and the step back about its start, looking only at the edges there:
    // only the answers of edges of faces at a or b can change.
    for (Vertex_handle u : {a, b}) {
        CDT::Face_circulator c = m_cdt.incident_faces(u), done = c;
        do {
            if (!interior(c)) continue;
            for (int j = 0; j < 3; ++j) {
                m_next[3 * c->info() + j] = -1;
                m_prev[3 * c->info() + j] = -1;
            }
        } while (++c != done);
    }
}

void Splitter::groupFaces() {
    m_group.resize(m_faces.size());
    for (std::size_t i = 0; i < m_faces.size(); ++i) m_group[i] = (int)i;
    for (Face_handle f : m_faces)
        for (int i = 0; i < 3; ++i)
            if (joined(f, i)) {
                int a = find(f->info()), b = find(f->neighbor(i)->info());
                if (a != b) m_group[b] = a;
            }
    m_part.resize(m_faces.size());
    for (std::size_t i = 0; i < m_faces.size(); ++i) m_part[i] = find((int)i);
    m_parts = (int)m_faces.size();
    m_mark.assign(m_faces.size(), 0);
    // Every vertex may be a pinch at first.
    for (Vertex_handle u : m_cdt.finite_vertex_handles()) {
        m_orderOf.resize(std::max((int)m_orderOf.size(), u->info().id + 1), -1);
        m_orderOf[u->info().id] = (int)m_order.size();
        m_maybePinch.insert(m_maybePinch.end(), (int)m_order.size());
        m_order.push_back(u);
    }
    m_side.assign(m_vertices, -1);
    m_runCacheOf.assign(m_vertices, -1);
    m_arcOf.assign(m_vertices, -1);
    m_seen.assign(m_vertices, 0);
}

// Both sides of the new chord are searched in turn, one face at a time, so
// that a split costs the size of the smaller side; when the searches meet,
// the part stays whole (the chord joined a hole to the curve).
void Splitter::splitPart(Face_handle f, Face_handle g) {
    const int A = ++m_stamp, B = ++m_stamp;
    std::vector<Face_handle> seenBy[2], queue[2];
    const int mark[2] = {A, B};
    Face_handle from[2] = {f, g};
    for (int s = 0; s < 2; ++s) {
        m_mark[from[s]->info()] = mark[s];
        seenBy[s].push_back(from[s]);
        queue[s].push_back(from[s]);
    }
    std::size_t head[2] = {0, 0};
    for (;;) {
        for (int s = 0; s < 2; ++s) {
            if (head[s] == queue[s].size()) {
                // This side is complete without meeting the other: a part of its own.
                const int part = m_parts++;
                for (Face_handle h : seenBy[s]) {
                    if (!m_runCaches.empty()) moveRunPart(h, part);
                    m_part[h->info()] = part;
                }
                return;
            }
            Face_handle h = queue[s][head[s]++];
            for (int i = 0; i < 3; ++i) {
                if (!joined(h, i)) continue;
                Face_handle n = h->neighbor(i);
                int& m = m_mark[n->info()];
                if (m == mark[1 - s]) return;  // met: one part still
                if (m == mark[s]) continue;
                m = mark[s];
                seenBy[s].push_back(n);
                queue[s].push_back(n);
            }
        }
    }
}

void Splitter::fanOf(Vertex_handle u, std::vector<Face_handle>& fan) const {
    fan.clear();
    CDT::Face_circulator c = m_cdt.incident_faces(u), done = c;
    do {
        fan.push_back(c);
    } while (++c != done);
}

bool Splitter::pinchAt(Vertex_handle u, Face_handle& run) {
    std::vector<Face_handle>& fan = m_fan;
    const int id = u->info().id;
    if (m_runCacheOf[(std::size_t)id] >= 0) {
        RunCache& cache = m_runCaches[(std::size_t)m_runCacheOf[(std::size_t)id]];
        if (!cache.valid) fanOf(u, fan);
        return pinchAtCached(cache, run);
    }
    fanOf(u, fan);
    const std::size_t m = fan.size();
    if (m > 64) {
        // A vertex with many faces round it (where many rings touch) is
        // asked again after every cut that leaves it a pinch: its runs are
        // kept, and the search resumes after the runs found distinct.
        m_runCacheOf[(std::size_t)id] = (int)m_runCaches.size();
        m_runCaches.emplace_back();
        return pinchAtCached(m_runCaches.back(), run);
    }
    // The parts of the runs so far carry this call's stamp.
    const int stamp = ++m_runStamp;
    m_partRun.resize((std::size_t)m_parts, 0);
    for (std::size_t j = 0; j < m; ++j) {
        Face_handle f = fan[j];
        if (!interior(f)) continue;
        // A run goes on across the edge at u shared with the face before.
        Face_handle before = fan[(j + m - 1) % m];
        if (joined(f, f->index(before))) continue;
        int& seen = m_partRun[(std::size_t)partOf(f)];
        if (seen == stamp) {
            run = f;
            return true;
        }
        seen = stamp;
    }
    return false;
}

// Face h goes to a new part: the kept runs it starts follow.
void Splitter::moveRunPart(Face_handle h, int part) {
    for (int k = 0; k < 3; ++k) {
        const int c = m_runCacheOf[(std::size_t)h->vertex(k)->info().id];
        if (c < 0) continue;
        RunCache& cache = m_runCaches[(std::size_t)c];
        if (!cache.valid) continue;
        auto r = cache.runOf.find(h->info());
        if (r == cache.runOf.end() || (std::size_t)r->second >= cache.distinct) continue;
        --cache.partCount[m_part[h->info()]];
        ++cache.partCount[part];
    }
}

bool Splitter::pinchAtCached(RunCache& cache, Face_handle& run) {
    if (!cache.valid) {
        // The vertex is the one whose fan m_fan holds (see the callers).
        cache = RunCache();
        cache.valid = true;
        const std::vector<Face_handle>& fan = m_fan;
        const std::size_t m = fan.size();
        for (std::size_t j = 0; j < m; ++j) {
            Face_handle f = fan[j];
            if (!interior(f)) continue;
            Face_handle before = fan[(j + m - 1) % m];
            if (joined(f, f->index(before))) continue;
            cache.runOf[f->info()] = (int)cache.runs.size();
            cache.runs.push_back(f);
        }
    }
    for (; cache.distinct < cache.runs.size(); ++cache.distinct) {
        Face_handle f = cache.runs[cache.distinct];
        int& count = cache.partCount[partOf(f)];
        if (count > 0) {
            run = f;
            return true;
        }
        ++count;
    }
    return false;
}

// The first pinch in the triangulation's vertex order. A cut only makes
// parts smaller, so a vertex found without a pinch gets one again only as
// an end of a later chord, which puts it back among the candidates.
bool Splitter::findPinch(Vertex_handle& v, Face_handle& run) {
    while (!m_maybePinch.empty()) {
        auto first = m_maybePinch.begin();
        Vertex_handle u = m_order[*first];
        if (pinchAt(u, run)) {
            v = u;
            return true;
        }
        m_maybePinch.erase(first);
    }
    return false;
}

HalfEdge Splitter::nextBoundary(const HalfEdge& h) const {
    int& kept = m_next[slot(h)];
    if (kept < 0) {
        HalfEdge n = turnToNext(h);
        kept = slot(n);
        return n;
    }
    return atSlot(kept);
}

HalfEdge Splitter::prevBoundary(const HalfEdge& h) const {
    int& kept = m_prev[slot(h)];
    if (kept < 0) {
        HalfEdge p = turnToPrev(h);
        kept = slot(p);
        return p;
    }
    return atSlot(kept);
}

HalfEdge Splitter::turnToNext(const HalfEdge& h) const {
    Vertex_handle b = h.f->vertex(CDT::cw(h.k));
    Face_handle g = h.f;
    int j = g->index(b);
    // Turn clockwise about b through the part's faces until an edge leaving
    // b is a boundary edge.
    for (;;) {
        int e = CDT::cw(j);
        if (!joined(g, e)) return HalfEdge{g, e};
        Face_handle n = g->neighbor(e);
        g = n;
        j = g->index(b);
    }
}

std::vector<Vertex_handle> Splitter::traceCycle(const HalfEdge& start) const {
    std::vector<Vertex_handle> cycle;
    HalfEdge h = start;
    do {
        cycle.push_back(h.f->vertex(CDT::ccw(h.k)));
        h = nextBoundary(h);
    } while (h.f != start.f || h.k != start.k);
    return cycle;
}

HalfEdge Splitter::turnToPrev(const HalfEdge& h) const {
    Vertex_handle a = from(h);
    Face_handle g = h.f;
    int j = g->index(a);
    // Turn counter-clockwise about a through the part's faces until an edge
    // reaching a is a boundary edge.
    for (;;) {
        int e = CDT::ccw(j);
        if (!joined(g, e)) return HalfEdge{g, e};
        g = g->neighbor(e);
        j = g->index(a);
    }
}

int Splitter::findLeaving(int id, int label) const {
    const std::vector<Leaving>& entries = m_leaving[(std::size_t)id];
    if (const std::unordered_map<int, int>* index = m_leavingIndex[(std::size_t)id].get()) {
        auto it = index->find(label);
        return it == index->end() ? -1 : it->second;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == label) return (int)i;
    return -1;
}

void Splitter::setLabel(const HalfEdge& h, int label) {
    const int s = slot(h), p = m_pos[s];
    int& old = m_label[s];
    const int id = from(h)->info().id;
    std::vector<Leaving>& entries = m_leaving[(std::size_t)id];
    // A vertex where many cycles pass (many rings touching there) finds
    // its entries through a table by label.
    std::unique_ptr<std::unordered_map<int, int>>& index = m_leavingIndex[(std::size_t)id];
    if (old >= 0) {
        const int i = findLeaving(id, old);
        if (i >= 0) {
            Leaving& e = entries[(std::size_t)i];
            e.slots ^= s;
            if (--e.count == 0) {
                if (index) index->erase(e.label);
                e = entries.back();
                entries.pop_back();
                if (index && (std::size_t)i < entries.size()) (*index)[entries[(std::size_t)i].label] = i;
            }
        }
    }
    old = label;
    const int i = findLeaving(id, label);
    if (i >= 0) {
        Leaving& c = entries[(std::size_t)i];
        ++c.count;
        c.slots ^= s;
        c.minPos = std::min(c.minPos, p);
        c.maxPos = std::max(c.maxPos, p);
        return;
    }
    entries.push_back(Leaving{label, 1, s, p, p});
    if (index) {
        (*index)[label] = (int)entries.size() - 1;
    } else if (entries.size() > 16) {
        index.reset(new std::unordered_map<int, int>());
        for (std::size_t k = 0; k < entries.size(); ++k) (*index)[entries[k].label] = (int)k;
    }
}

const Leaving* Splitter::leaving(int id, int label) const {
    const int i = findLeaving(id, label);
    return i < 0 ? nullptr : &m_leaving[(std::size_t)id][(std::size_t)i];
}

int Splitter::passes(Vertex_handle u, int label) const {
    const Leaving* c = leaving(u->info().id, label);
    return c == nullptr ? 0 : c->count;
}

int Splitter::newPosition(int vertexId) {
    m_posVertex.push_back(vertexId);
    return (int)m_posVertex.size() - 1;
}

// The leaf of a position of vertex id on a cycle (label): the chords at the
// vertex, and where their other ends lie on the cycle.
ChordIndex::Node Splitter::summarise(int id, int label) const {
    ChordIndex::Node leaf;
    Vertex_handle u = m_byId[(std::size_t)id];
    CDT::Face_circulator c = m_cdt.incident_faces(u), done = c;
    do {
        Face_handle f = c;
        if (!interior(f)) continue;
        const int k = f->index(u);
        for (int i : {CDT::ccw(k), CDT::cw(k)}) {
            if (!joined(f, i)) continue;
            Vertex_handle a = f->vertex(CDT::ccw(i)), b = f->vertex(CDT::cw(i));
            ChordKey key{CGAL::squared_distance(a->point(), b->point()), f->info(), i};
            if (key < leaf.key) leaf.key = key;
            const Leaving* l = leaving((a == u ? b : a)->info().id, label);
            if (l == nullptr) continue;
            leaf.lo = std::min(leaf.lo, l->minPos);
            leaf.hi = std::max(leaf.hi, l->maxPos);
        }
    } while (++c != done);
    return leaf;
}

void Splitter::indexPositions(const std::vector<std::pair<int, int>>& positions) {
    m_index.reserve((int)m_posVertex.size());
    // Few leaves update their paths to the root; many rebuild the tree.
    const bool few = 32 * positions.size() < (std::size_t)m_index.size();
    // A vertex the cycle passes many times (where many rings touch) gets
    // one leaf, computed once, for all its positions on the cycle.
    std::map<std::pair<int, int>, ChordIndex::Node> repeated;
    for (const std::pair<int, int>& q : positions) {
        const int id = m_posVertex[(std::size_t)q.first];
        const Leaving* l = leaving(id, q.second);
        if (l == nullptr || l->count < 3) {
            m_index.set(q.first, summarise(id, q.second), few);
            continue;
        }
        auto in = repeated.emplace(std::make_pair(id, q.second), ChordIndex::Node());
        if (in.second) in.first->second = summarise(id, q.second);
        m_index.set(q.first, in.first->second, few);
    }
    if (!few) m_index.build();
}

void Splitter::labelCycles() {
    m_label.assign(3 * m_faces.size(), -1);
    m_pos.assign(3 * m_faces.size(), -1);
    m_leaving.assign(m_vertices, std::vector<Leaving>());
    m_leavingIndex.clear();
    m_leavingIndex.resize((std::size_t)m_vertices);
    m_inArc.assign(m_vertices, 0);
    m_byId.assign(m_vertices, Vertex_handle());
    for (Vertex_handle u : m_cdt.finite_vertex_handles()) m_byId[(std::size_t)u->info().id] = u;
    // Every cycle gets a block of positions in the order of its edges.
    for (Face_handle f : m_faces)
        for (int i = 0; i < 3; ++i) {
            if (joined(f, i) || m_label[3 * f->info() + i] >= 0) continue;
            const int label = m_labels++;
            HalfEdge start{f, i}, h = start;
            do {
                m_pos[slot(h)] = newPosition(from(h)->info().id);
                setLabel(h, label);
                h = nextBoundary(h);
            } while (h.f != start.f || h.k != start.k);
        }
}

// The tree is built when a pinch first needs it (most inputs never do),
// from the cycles as they stand then: every position of a boundary edge
// gets the bounds of its vertex on the cycles of the edges there.
void Splitter::buildIndex() {
    m_indexBuilt = true;
    m_index.reserve((int)m_posVertex.size());
    std::vector<std::pair<int, int>> here;  // (position, label) of the edges leaving u
    std::vector<std::pair<int, ChordIndex::Node>> ofLabel;
    for (Vertex_handle u : m_cdt.finite_vertex_handles()) {
        here.clear();
        CDT::Face_circulator c = m_cdt.incident_faces(u), done = c;
        do {
            Face_handle f = c;
            if (!interior(f)) continue;
            const std::size_t s = 3 * (std::size_t)f->info() + (std::size_t)CDT::cw(f->index(u));
            if (m_label[s] >= 0) here.push_back(std::make_pair(m_pos[s], m_label[s]));
        } while (++c != done);
        if (here.empty()) continue;
        std::sort(here.begin(), here.end());
        here.erase(std::unique(here.begin(), here.end()), here.end());
        const int id = u->info().id;
        ofLabel.clear();
        if (m_leaving[(std::size_t)id].size() > 16) {
            // Many cycles pass u: one leaf for all, whose neighbours may lie
            // anywhere.
            ChordIndex::Node wide = summarise(id, -1);
            wide.lo = std::numeric_limits<int>::min();
            wide.hi = std::numeric_limits<int>::max();
            for (const std::pair<int, int>& q : here) m_index.set(q.first, wide, false);
            continue;
        }
        for (std::size_t j = 0; j < here.size(); ++j) {
            ChordIndex::Node leaf;
            for (; j < here.size(); ++j) {
                const int label = here[j].second;
                auto known =
                    std::find_if(ofLabel.begin(), ofLabel.end(),
                                 [label](const std::pair<int, ChordIndex::Node>& e) { return e.first == label; });
                if (known == ofLabel.end()) {
                    ofLabel.push_back(std::make_pair(label, summarise(id, label)));
                    known = ofLabel.end() - 1;
                }
                if (known->second.key < leaf.key) leaf.key = known->second.key;
                leaf.lo = std::min(leaf.lo, known->second.lo);
                leaf.hi = std::max(leaf.hi, known->second.hi);
                if (j + 1 == here.size() || here[j + 1].first != here[j].first) break;
            }
            m_index.set(here[j].first, leaf, false);
        }
    }
    m_index.build();
}

// A chord made h1 and h2 (its two sides) boundary edges. When they lie on
// two cycles (the chord split one), the cycle found complete first by
// walking both in turn gets a new label, at the cost of the shorter one;
// when they lie on one (the chord joined two cycles), all of it does.
void Splitter::relabelAfterCut(const HalfEdge& h1, const HalfEdge& h2) {
    // When the chord splits a cycle, each side of it takes the position of
    // the edge that left its start before the cut and now lies on the other
    // cycle: both cycles keep their edges in the order of positions.
    m_pos[slot(h1)] = m_pos[slot(nextBoundary(h2))];
    m_pos[slot(h2)] = m_pos[slot(nextBoundary(h1))];
    HalfEdge start[2] = {h1, h2}, h[2] = {h1, h2};
    std::vector<HalfEdge> walked[2];
    for (;;) {
        for (int s = 0; s < 2; ++s) {
            walked[s].push_back(h[s]);
            h[s] = nextBoundary(h[s]);
            if (h[s].f == start[1 - s].f && h[s].k == start[1 - s].k) {
                // One cycle through both sides: label all of it anew, with
                // a new block of positions.
                const int label = m_labels++;
                std::vector<std::pair<int, int>> positions;
                HalfEdge g = h1;
                do {
                    m_pos[slot(g)] = newPosition(from(g)->info().id);
                    positions.push_back(std::make_pair(m_pos[slot(g)], label));
                    setLabel(g, label);
                    g = nextBoundary(g);
                } while (g.f != h1.f || g.k != h1.k);
                if (m_indexBuilt) indexPositions(positions);
                return;
            }
            if (h[s].f == start[s].f && h[s].k == start[s].k) {
                const int label = m_labels++;
                for (const HalfEdge& g : walked[s]) setLabel(g, label);
                // The other side joins the rest of the old cycle.
                setLabel(start[1 - s], m_label[slot(nextBoundary(start[1 - s]))]);
                return;
            }
        }
    }
}

// Keeps the chord a-b across edge (f, i) when it is the first one offered
// (best < 0) or shorter than the one kept; of equal lengths the one on the
// earlier face wins, then the earlier edge of that face.
void keepShorterChord(Vertex_handle a, Vertex_handle b, Face_handle f, int i, double& best, Vertex_handle& bestA,
                      Vertex_handle& bestB, Face_handle& bestF, int& bestI) {
    double d = CGAL::squared_distance(a->point(), b->point());
    bool first = best < 0 || d < best || (d == best && (f->info() < bestF->info() || (f == bestF && i < bestI)));
    if (!first) return;
    best = d;
    bestA = a;
    bestB = b;
    bestF = f;
    bestI = i;
}

template <class Fits>
void Splitter::offerChordsAt(Vertex_handle u, int part, Fits fits, double& best, Vertex_handle& bestA,
                             Vertex_handle& bestB, Face_handle& bestF, int& bestI) {
    CDT::Face_circulator c = m_cdt.incident_faces(u), done = c;
    do {
        Face_handle f = c;
        if (!interior(f) || partOf(f) != part) continue;
        const int k = f->index(u);
        for (int i : {CDT::ccw(k), CDT::cw(k)}) {
            if (!joined(f, i)) continue;
            Vertex_handle a = f->vertex(CDT::ccw(i)), b = f->vertex(CDT::cw(i));
            if (fits(a, b)) keepShorterChord(a, b, f, i, best, bestA, bestB, bestF, bestI);
        }
    } while (++c != done);
}

bool Splitter::shortestFromSmallerArc(Vertex_handle v, const HalfEdge& start, Vertex_handle& bestA,
                                      Vertex_handle& bestB, Face_handle& bestF, int& bestI) {
    const int label = m_label[slot(start)];
    const int through = label < 0 ? 0 : passes(v, label);
    if (through < 2) return false;
    // Walk arc 0 forwards from start and arc 1 backwards from the end of the
    // cycle, in turn, until one of them is complete; when both are long, the
    // position index answers instead (the same chord, without the walk).
    // When the cycle passes v more than twice, arc 1 is all the passes but
    // the first: only arc 0 is walked.
    const bool two = through == 2;
    std::vector<Vertex_handle> arc;
    int arcSide = -1;
    {
        const std::size_t budget = 64;
        std::vector<Vertex_handle> walked[2];
        HalfEdge fwd = start, bwd = start;
        while (arcSide < 0) {
            if (two && walked[1].size() == budget)
                return shortestFromIndex(v, start, label, bestA, bestB, bestF, bestI);
            fwd = nextBoundary(fwd);
            if (from(fwd) == v) {
                arcSide = 0;
                break;
            }
            walked[0].push_back(from(fwd));
            if (!two) continue;
            bwd = prevBoundary(bwd);
            if (from(bwd) == v) {
                arcSide = 1;
                break;
            }
            walked[1].push_back(from(bwd));
        }
        arc.swap(walked[arcSide]);
    }
    if (arc.empty()) return false;
    const int stamp = ++m_arcStamp;
    for (Vertex_handle u : arc) m_inArc[u->info().id] = stamp;
    // Sides as a walk over the whole cycle gives them: a vertex the cycle
    // passes once lies on the arc walked or on the other one.
    auto sideOf = [&](Vertex_handle u) {
        if (u == v || passes(u, label) != 1) return -1;
        return m_inArc[u->info().id] == stamp ? arcSide : 1 - arcSide;
    };
    const int part = m_part[start.f->info()];
    double best = -1;
    for (Vertex_handle u : arc) {
        if (sideOf(u) < 0) continue;
        offerChordsAt(
            u, part,
            [&](Vertex_handle a, Vertex_handle b) {
                const int sa = sideOf(a), sb = sideOf(b);
                return sa >= 0 && sb >= 0 && sa != sb;
            },
            best, bestA, bestB, bestF, bestI);
    }
    return best >= 0;
}

// The two passes of the cycle through v are at positions p and q; the
// vertices between them (lo < position < hi) form one arc, the rest of the
// cycle the other. Every chord between the arcs has one end in the first:
// its leaf is visited unless the bounds above it show that no chord there
// is shorter than the one kept or that all its chords end within the arc.
bool Splitter::shortestFromIndex(Vertex_handle v, const HalfEdge& start, int label, Vertex_handle& bestA,
                                 Vertex_handle& bestB, Face_handle& bestF, int& bestI) {
    if (!m_indexBuilt) buildIndex();
    const Leaving* at = leaving(v->info().id, label);
    const int p = m_pos[slot(start)], q = m_pos[at->slots ^ slot(start)];
    double best = -1;
    searchIndex(1, 0, m_index.size(), std::min(p, q), std::max(p, q), v, label, m_part[start.f->info()], best, bestA,
                bestB, bestF, bestI);
    return best >= 0;
}

void Splitter::searchIndex(int node, int nodeLo, int nodeHi, int lo, int hi, Vertex_handle v, int label, int part,
                           double& best, Vertex_handle& bestA, Vertex_handle& bestB, Face_handle& bestF, int& bestI) {
    if (nodeHi <= lo + 1 || nodeLo >= hi) return;
    const ChordIndex::Node& n = m_index.node(node);
    if (best >= 0 && !(n.key < ChordKey{best, bestF->info(), bestI})) return;
    if (nodeLo > lo && nodeHi <= hi && n.lo > lo && n.hi < hi) return;
    if (nodeHi - nodeLo > 1) {
        const int mid = (nodeLo + nodeHi) / 2;
        // The child with the shorter chord first, so that the kept one
        // rules out more of the other.
        const bool rightFirst = m_index.node(2 * node + 1).key < m_index.node(2 * node).key;
        for (int c = 0; c < 2; ++c) {
            if ((c == 0) != rightFirst)
                searchIndex(2 * node, nodeLo, mid, lo, hi, v, label, part, best, bestA, bestB, bestF, bestI);
            else searchIndex(2 * node + 1, mid, nodeHi, lo, hi, v, label, part, best, bestA, bestB, bestF, bestI);
        }
        return;
    }
    // A leaf: its vertex u, when the cycle passes u once and there.
    if ((std::size_t)nodeLo >= m_posVertex.size()) return;
    const int id = m_posVertex[(std::size_t)nodeLo];
    Vertex_handle u = m_byId[(std::size_t)id];
    const Leaving* own = leaving(id, label);
    if (u == v || own == nullptr || own->count != 1 || m_pos[(std::size_t)own->slots] != nodeLo) return;
    auto sideOf = [&](Vertex_handle w) {
        if (w == v) return -1;
        const Leaving* l = leaving(w->info().id, label);
        if (l == nullptr || l->count != 1) return -1;
        const int at = m_pos[(std::size_t)l->slots];
        return at > lo && at < hi ? 0 : 1;
    };
    offerChordsAt(
        u, part,
        [&](Vertex_handle a, Vertex_handle b) {
            const int sa = sideOf(a), sb = sideOf(b);
            return sa >= 0 && sb >= 0 && sa != sb;
        },
        best, bestA, bestB, bestF, bestI);
}

bool Splitter::cutPinch(Vertex_handle v, Face_handle run, Vertex_handle& bestA, Vertex_handle& bestB,
                        Face_handle& bestF, int& bestI) {
    // The boundary edge leaving v with the run's first face on its left.
    HalfEdge start{run, CDT::cw(run->index(v))};
    // Most cuts are settled by the shorter of the two arcs at v; the whole
    // cycle is walked only when they are not (v passed more than twice, or
    // no edge joins the arcs).
    if (shortestFromSmallerArc(v, start, bestA, bestB, bestF, bestI)) {
        addChord(bestA, bestB, bestF, bestI);
        return true;
    }
    std::vector<Vertex_handle> cycle = traceCycle(start);
    // Arcs: vertices after the first pass through v up to the next one (0),
    // and the rest (1); vertices passed more than once count for neither.
    // The tables are per vertex id; only the cycle's entries are set, and
    // they are reset before returning.
    std::vector<int>& side = m_side;
    std::vector<int>& seen = m_seen;
    for (Vertex_handle u : cycle) ++seen[u->info().id];
    // A vertex passed more than once, every time on the same arc, belongs
    // to that arc as well (arcOf; -2 for a vertex on both).
    std::vector<int>& arcOf = m_arcOf;
    int arc = 0;
    for (std::size_t i = 1; i < cycle.size(); ++i) {
        Vertex_handle u = cycle[i];
        if (u == v) {
            arc = 1;
            continue;
        }
        if (seen[u->info().id] == 1) side[u->info().id] = arc;
        int& a = arcOf[u->info().id];
        a = a == -1 ? arc : (a == arc ? a : -2);
    }
    // The first vertex of the cycle is v: its other passes are seen above.
    int part = partOf(run);
    // The shortest chord from one arc to the other; failing that (another
    // boundary of the part, a hole, lies in the way), the shortest from either
    // arc to such a hole: that joins the hole to the curve, and the next round
    // finds a chord on from it. Every edge that fits has an end on the cycle
    // with a side, so the faces of the part around those vertices hold them
    // all. Of equally short ones the first in face order (then edge order
    // within the face) is taken, as a walk over all faces would.
    // Should neither exist, the shortest chord between the arcs with an end
    // the cycle passes more than once (on one arc): where earlier chords
    // have joined holes to the curve, their ends may be all that a short
    // arc sees. Any chord between the arcs separates v's two passes, since
    // it joins two points of one boundary curve of the part.
    bestA = bestB = Vertex_handle();
    for (int pass = 0; pass < 3; ++pass) {
        double best = -1;
        const std::vector<int>& sides = pass == 2 ? arcOf : side;
        for (Vertex_handle u : cycle) {
            if (u == v || sides[u->info().id] < 0) continue;
            offerChordsAt(
                u, part,
                [&](Vertex_handle a, Vertex_handle b) {
                    if (a == v || b == v) return false;
                    const int sa = sides[a->info().id], sb = sides[b->info().id];
                    return pass != 1 ? (sa >= 0 && sb >= 0 && sa != sb)
                                     : ((sa >= 0 && seen[b->info().id] == 0) || (sb >= 0 && seen[a->info().id] == 0));
                },
                best, bestA, bestB, bestF, bestI);
        }
        if (best >= 0) break;
    }
    for (Vertex_handle u : cycle) {
        side[u->info().id] = -1;
        seen[u->info().id] = 0;
        arcOf[u->info().id] = -1;
    }
    if (bestA == Vertex_handle()) return false;
    addChord(bestA, bestB, bestF, bestI);
    return true;
}

void Splitter::extract(c_touch_split& out) {
    std::map<int, std::size_t> partIndex;  // part -> index in out.parts
    std::vector<std::vector<std::vector<Vertex_handle>>> cycles;
    std::vector<char> visited(3 * m_faces.size(), 0);
    for (Face_handle f : m_faces) {
        for (int i = 0; i < 3; ++i) {
            if (joined(f, i) || visited[3 * f->info() + i]) continue;
            int root = m_part[f->info()];
            auto in = partIndex.emplace(root, cycles.size());
            if (in.second) cycles.emplace_back();
            HalfEdge start{f, i};
            std::vector<Vertex_handle> cycle;
            HalfEdge h = start;
            do {
                visited[3 * h.f->info() + h.k] = 1;
                cycle.push_back(h.f->vertex(CDT::ccw(h.k)));
                h = nextBoundary(h);
            } while (h.f != start.f || h.k != start.k);
            cycles[in.first->second].push_back(cycle);
        }
    }
    // The first part vertex made for a triangulation vertex, by its id.
    std::vector<ply_vertex*> made(m_vertices, nullptr);
    std::size_t total = 0;
    for (const std::vector<std::vector<Vertex_handle>>& rings : cycles)
        for (const std::vector<Vertex_handle>& r : rings) total += r.size();
    out.input_id.reserve(total);
    for (std::vector<std::vector<Vertex_handle>>& rings : cycles) {
        // The outer ring first: the one through the part's lowest point in
        // (x, y) order, which lies on the outer boundary of a part that
        // touches itself nowhere. The holes keep their order.
        std::size_t outer = 0;
        const K::Point_2* lowest = nullptr;
        for (std::size_t r = 0; r < rings.size(); ++r)
            for (Vertex_handle u : rings[r])
                if (lowest == nullptr || u->point() < *lowest) {
                    lowest = &u->point();
                    outer = r;
                }
        std::rotate(rings.begin(), rings.begin() + outer, rings.begin() + outer + 1);
        c_polygon* part = new c_polygon();
        for (std::size_t r = 0; r < rings.size(); ++r) {
            // Every cycle runs with its part on the left: the outer ring
            // counter-clockwise, the holes clockwise. The ring is closed
            // without the orientation repair, which judges by a rounded
            // area and could only turn a sliver the wrong way.
            c_ply ring(c_ply::UNKNOWN);
            ring.beginPoly();
            for (Vertex_handle u : rings[r]) {
                ply_vertex* pv = ring.addVertex(u->point().x(), u->point().y());
                out.input_id.push_back(std::make_pair(pv, u->info().vid));
                if (made[u->info().id] == nullptr) made[u->info().id] = pv;
            }
            ring.endPoly();
            ring.type = r == 0 ? c_ply::POUT : c_ply::PIN;
            if (r > 0) {
                // No hole carries a small-hole mark of the source (as in a
                // deep copy): which holes are dropped is decided by the
                // decomposition of each part alone, as for an input without
                // touches. A hole made of touching holes and the parts cut
                // off between them never counts as tiny.
                int from = rings[r][0]->info().ring;
                bool whole = (int)rings[r].size() == m_ringSize[from];
                for (Vertex_handle u : rings[r]) whole = whole && u->info().ring == from;
                if (!whole) {
                    ply_vertex* v = ring.head;
                    do {
                        v->never_tiny = true;
                        v = v->next;
                    } while (v != ring.head);
                }
            }
            part->push_back(ring);
        }
        part->build_all();
        out.parts.push_back(part);
    }
    for (const std::pair<Vertex_handle, Vertex_handle>& c : m_chordList)
        out.chords.push_back(c_diagonal(made[c.first->info().id], made[c.second->info().id]));
    std::sort(out.input_id.begin(), out.input_id.end(),
              [](const std::pair<const ply_vertex*, int>& a, const std::pair<const ply_vertex*, int>& b) {
                  return std::less<const ply_vertex*>()(a.first, b.first);
              });
}

bool Splitter::run(c_touch_split& out, std::string& problem) {
    triangulate();
    // Ring edges that cross make the triangulation add a vertex where they
    // meet, which belongs to no ring (id -1): every vertex table below is
    // indexed by id, so such rings are refused here.
    for (Vertex_handle u : m_cdt.finite_vertex_handles())
        if (u->info().id < 0) {
            problem = "the rings cross at " + at(u->point().x(), u->point().y());
            return false;
        }
    markInterior();
    groupFaces();
    labelCycles();
    Vertex_handle v;
    Face_handle f;
    // Every cut resolves one pass of a part through a touch point; the bound
    // only guards against a loop.
    std::size_t limit = 2 * (std::size_t)m_vertices + 16;
    while (findPinch(v, f)) {
        Vertex_handle a, b;
        Face_handle g;
        int i = -1;
        if (limit-- == 0 || !cutPinch(v, f, a, b, g, i)) {
            problem = "no cut separates the rings touching at " + at(v->point().x(), v->point().y());
            return false;
        }
        splitPart(g, g->neighbor(i));
        Face_handle n = g->neighbor(i);
        relabelAfterCut(HalfEdge{g, i}, HalfEdge{n, n->index(g)});
        // Only at the chord's ends can a run of faces split, making a pinch.
        m_maybePinch.insert(m_orderOf[a->info().id]);
        m_maybePinch.insert(m_orderOf[b->info().id]);
    }
    extract(out);
    return true;
}

}  // namespace

bool hasTouchingRings(const c_polygon& P) {
    std::vector<std::pair<std::pair<double, double>, int>> all;
    int r = 0;
    for (const c_ply& ring : P) {
        ply_vertex* v = ring.getHead();
        if (v != nullptr) {
            do {
                all.push_back(std::make_pair(std::make_pair(v->getPos()[0], v->getPos()[1]), r));
                v = v->getNext();
            } while (v != nullptr && v != ring.getHead());
        }
        ++r;
    }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].first == all[i - 1].first && all[i].second != all[i - 1].second) return true;
    return false;
}

bool splitAtTouches(const c_polygon& P, c_touch_split& out, std::string& problem) {
    problem.clear();
    // Crossing ring edges (which a checked input never has, but a piece
    // given back by the decomposer may) are refused by run(); anything the
    // triangulation throws ends the split like any other failure. Running
    // out of memory, a broken invariant and a stopped run are no verdict on
    // the rings: they go on to the caller as they are.
    try {
        Splitter s(P);
        if (s.run(out, problem)) return true;
    } catch (const std::bad_alloc&) {
        releaseTouchSplit(out);
        throw;
    } catch (const quor2d::InternalError&) {
        releaseTouchSplit(out);
        throw;
    } catch (const quor2d::Cancelled&) {
        releaseTouchSplit(out);
        throw;
    } catch (const std::exception& e) {
        problem = std::string("the rings cross (") + e.what() + ")";
    }
    releaseTouchSplit(out);
    return false;
}

const std::pair<const ply_vertex*, int>* findInputId(const std::vector<std::pair<const ply_vertex*, int>>& ids,
                                                     const ply_vertex* v) {
    auto it = std::lower_bound(ids.begin(), ids.end(), v,
                               [](const std::pair<const ply_vertex*, int>& e, const ply_vertex* key) {
                                   return std::less<const ply_vertex*>()(e.first, key);
                               });
    return (it != ids.end() && it->first == v) ? &*it : nullptr;
}

void releaseTouchSplit(c_touch_split& split) {
    for (c_polygon* p : split.parts) {
        p->destroy();
        delete p;
    }
    split.parts.clear();
    split.chords.clear();
    split.input_id.clear();
}

}  // namespace quor2d::detail
