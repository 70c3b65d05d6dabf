#include "src/cdt2.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "src/cgal_triangulation.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/run_state.h"
#include "src/triangle_locator.h"

namespace quor2d::detail {

namespace {

// The polygon vertex a triangulation vertex stands for; none for the points
// made where constraints cross.
struct VertexOf {
    ply_vertex* v = nullptr;
    int index = -1;  // position in the polygon's vertex table
};

typedef CdtKernel K;
// A face's information is its nesting level: the number of ring edges
// crossed from the infinite face (-1 while unknown).
typedef InfoCdt<VertexOf, int> CDTBase;

// The triangulation, with a short way to constrain one of its edges.
class CDT : public CDTBase {
public:
    // As insert_constraint(a, b). Where a-b is an edge already, no vertex
    // lies inside it (faces are never flat), so inserting the constraint
    // finds that edge first and marks it on both sides, and nothing else
    // changes: here it is marked directly, without the insertion's stack and
    // its orientation tests of a's other neighbours.
    void constrain(Vertex_handle a, Vertex_handle b) {
        Face_handle f;
        int i;
        if (dimension() == 2 && is_edge(a, b, f, i)) {
            mark_constraint(f, i);
            return;
        }
        insert_constraint(a, b);
    }
};
typedef CDT::Vertex_handle Vertex_handle;
typedef CDT::Face_handle Face_handle;

// Flood fill from `start` across unconstrained edges, giving every face
// reached the level `index`; faces behind constrained edges are queued for
// the next level (the triangulator's own domain marking).
void markDomain(CDT& ct, Face_handle start, int index, std::vector<CDT::Edge>& border,
                std::vector<Face_handle>& queue) {
    if (start->info() != -1) return;
    queue.clear();
    queue.push_back(start);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        Face_handle fh = queue[q];
        if (fh->info() != -1) continue;
        fh->info() = index;
        for (int i = 0; i < 3; ++i) {
            Face_handle n = fh->neighbor(i);
            if (n->info() != -1) continue;
            if (ct.is_constrained(CDT::Edge(fh, i))) border.push_back(CDT::Edge(fh, i));
            else queue.push_back(n);
        }
    }
}

// The triangles the polygon's triangulator (c_polygon::triangulate) gives,
// taken from `cdt` when that is provably the same triangulation.
//
// `cdt` holds exactly the polygon's vertices (table order in info().index)
// and its ring edges as constraints. The triangulator triangulates the same
// rings with the same constraints, but in coordinates relative to the first
// vertex of the outer ring, which are rounded: a near-degenerate
// configuration may come out differently there. So the triangulation is
// checked in those coordinates, with exact predicates: every finite face
// turns left and the hull is a convex polygon run through once (so the faces
// tile the hull of the shifted points without overlap); every ring edge is
// an edge or a run of constrained edges through vertices on it (where the
// triangulator splits it too); and every unconstrained edge between two
// finite faces is locally Delaunay, strictly or by the symbolic perturbation
// that breaks cocircular ties. Such a triangulation is the only constrained
// Delaunay triangulation of the shifted points and ring edges, so it is the
// one the triangulator builds; its faces inside the polygon (odd nesting
// level, marked as the triangulator marks them) are then the triangulator's
// triangles, up to their order and the corner each starts with, on which the
// point location does not depend. Returns false (nothing proved) otherwise:
// when points share a position, when ring edges cross, and when the checks
// fail.
bool trianglesOf(CDT& cdt, const std::vector<Vertex_handle>& handles, c_polygon& polygon, std::vector<triangle>& out) {
    const std::vector<ply_vertex*>& all = polygon.all_vertices;
    const std::size_t n = all.size();
    if (n < 3 || handles.size() != n || cdt.dimension() != 2 || cdt.number_of_vertices() != n) return false;
    if (polygon.empty() || polygon.front().type != c_ply::POUT || polygon.front().head == nullptr) return false;

    // The triangulator's input: the rings' vertex lists in ring order (the
    // polygon's table), each ring closed by its next links.
    std::size_t k = 0;
    int rings = 0;
    for (c_ply& ring : polygon) {
        if (rings > 0 && ring.type != c_ply::PIN) return false;
        ++rings;
        const std::vector<ply_vertex*>& vs = ring.vertices;
        if (vs.empty() || vs.front() != ring.head) return false;
        for (std::size_t i = 0; i < vs.size(); ++i) {
            if (k >= n || all[k] != vs[i]) return false;
            if (vs[i]->next != vs[(i + 1) % vs.size()]) return false;
            ++k;
        }
    }
    if (k != n) return false;

    const Point2d o = polygon.front().head->pos;
    std::vector<K::Point_2> shifted;
    shifted.reserve(n);
    for (const ply_vertex* v : all) {
        const double x = v->pos[0] - o[0], y = v->pos[1] - o[1];
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        shifted.push_back(K::Point_2(x, y));
    }
    auto at = [&](Vertex_handle h) -> const K::Point_2& { return shifted[h->info().index]; };
    for (CDT::Finite_vertices_iterator v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        if (v->info().index < 0 || (std::size_t)v->info().index >= n) return false;

    K::Orientation_2 orientation = K().orientation_2_object();
    K::Side_of_oriented_circle_2 inCircle = K().side_of_oriented_circle_2_object();

    // One walk over the faces: every finite face turns left; every
    // unconstrained edge between two finite faces (seen from the face at the
    // lower address, once) is locally Delaunay, with cocircular points
    // decided by the triangulation's symbolic perturbation, tested from both
    // sides; the infinite faces give the hull, counter-clockwise (an infinite
    // face's hull edge runs from cw to ccw of the infinite vertex, as seen
    // from the inside). The nesting levels are reset on the way.
    std::vector<int> succ(n, -1);
    int hullStart = -1;
    std::size_t hullEdges = 0;
    const Vertex_handle inf = cdt.infinite_vertex();
    for (CDT::All_faces_iterator f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) {
        f->info() = -1;
        if (f->has_vertex(inf)) {
            const int i = f->index(inf);
            const int a = f->vertex(CDT::cw(i))->info().index;
            const int b = f->vertex(CDT::ccw(i))->info().index;
            if (succ[a] != -1) return false;
            succ[a] = b;
            hullStart = a;
            ++hullEdges;
            continue;
        }
        const K::Point_2& p0 = at(f->vertex(0));
        const K::Point_2& p1 = at(f->vertex(1));
        const K::Point_2& p2 = at(f->vertex(2));
        if (orientation(p0, p1, p2) != CGAL::LEFT_TURN) return false;
        for (int i = 0; i < 3; ++i) {
            if (f->is_constrained(i)) continue;
            Face_handle g = f->neighbor(i);
            if (!(&*f < &*g) || g->has_vertex(inf)) continue;
            const int j = g->index(f);
            const K::Point_2& q = at(g->vertex(j));
            CGAL::Oriented_side side = inCircle(p0, p1, p2, q);
            if (side == CGAL::ON_NEGATIVE_SIDE) continue;
            if (side == CGAL::ON_POSITIVE_SIDE) return false;
            if (cdt.side_of_oriented_circle(p0, p1, p2, q, true) != CGAL::ON_NEGATIVE_SIDE ||
                cdt.side_of_oriented_circle(at(g->vertex(0)), at(g->vertex(1)), at(g->vertex(2)), at(f->vertex(i)),
                                            true) != CGAL::ON_NEGATIVE_SIDE)
                return false;
        }
    }
    if (hullStart < 0) return false;

    K::Collinear_are_strictly_ordered_along_line_2 ordered = K().collinear_are_strictly_ordered_along_line_2_object();
    {
        K::Compare_x_2 compareX = K().compare_x_2_object();
        std::size_t steps = 0;
        int changes = 0, firstSign = 0, lastSign = 0;
        int a = hullStart, b = succ[a];
        do {
            if (b < 0) return false;
            const int c = succ[b];
            if (c < 0) return false;
            CGAL::Orientation turn = orientation(shifted[a], shifted[b], shifted[c]);
            if (turn == CGAL::RIGHT_TURN) return false;
            if (turn == CGAL::COLLINEAR && !ordered(shifted[a], shifted[b], shifted[c])) return false;
            const int sign = (int)compareX(shifted[b], shifted[a]);
            if (sign != 0) {
                if (firstSign == 0) firstSign = sign;
                else if (sign != lastSign) ++changes;
                lastSign = sign;
            }
            a = b;
            b = c;
            if (++steps > hullEdges) return false;
        } while (a != hullStart);
        if (steps != hullEdges) return false;
        if (lastSign != firstSign) ++changes;
        if (changes != 2) return false;
    }

    // Every ring edge is an edge, or a run of constrained edges through
    // vertices that lie on it, in order, in the shifted coordinates too (the
    // triangulator splits a constraint at every vertex on it, as this
    // triangulation did).
    k = 0;
    for (c_ply& ring : polygon) {
        const std::size_t m = ring.vertices.size();
        for (std::size_t i = 0; i < m && m > 1; ++i) {
            Vertex_handle ha = handles[k + i], hb = handles[k + (i + 1) % m];
            if (cdt.is_edge(ha, hb)) continue;
            const K::Point_2& pa = at(ha);
            const K::Point_2& pb = at(hb);
            Vertex_handle cur = ha;
            std::size_t steps = 0;
            while (cur != hb) {
                if (++steps > n) return false;
                Vertex_handle step;
                CDT::Edge_circulator ec = cdt.incident_edges(cur), done = ec;
                do {
                    if (cdt.is_infinite(*ec) || !ec->first->is_constrained(ec->second)) continue;
                    Vertex_handle w = ec->first->vertex(CDT::cw(ec->second));
                    if (w == cur) w = ec->first->vertex(CDT::ccw(ec->second));
                    if (w == hb || (orientation(pa, pb, at(w)) == CGAL::COLLINEAR && ordered(at(cur), at(w), pb))) {
                        step = w;
                        break;
                    }
                } while (++ec != done);
                if (step == Vertex_handle()) return false;
                if (step == hb && !(cur == ha || ordered(pa, at(cur), pb))) return false;
                cur = step;
            }
        }
        k += m;
    }

    std::vector<CDT::Edge> border;
    std::size_t borderHead = 0;
    std::vector<Face_handle> queue;
    markDomain(cdt, cdt.infinite_face(), 0, border, queue);
    while (borderHead < border.size()) {
        CDT::Edge e = border[borderHead++];
        Face_handle nb = e.first->neighbor(e.second);
        if (nb->info() == -1) markDomain(cdt, nb, e.first->info() + 1, border, queue);
    }

    int capacity = (int)n + 2 * rings - 4;
    if (capacity < 1) capacity = 1;
    out.clear();
    out.reserve(capacity);
    for (CDT::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (f->info() % 2 != 1) continue;
        if ((int)out.size() >= capacity) return false;
        triangle t;
        for (int j = 0; j < 3; ++j) t.v[j] = f->vertex(j)->info().index;
        out.push_back(t);
    }
    return true;
}

}  // namespace

bool c_cdt::build(c_quor& quor, c_polygon& polygon, c_polygon& /*input*/) {
    if (polygon.all_vertices.empty()) polygon.build_all();

    CDT cdt;
    const std::vector<ply_vertex*>& all = polygon.all_vertices;
    std::vector<Vertex_handle> handles(all.size());
    {
        // The points go in along a space-filling curve, each located from
        // the vertex inserted before it: both keep the work per point small
        // (in ring order a point of a long smooth ring conflicts with much
        // of what is already there). The triangulation does not depend on
        // the order or on where a walk starts: its flips break cocircular
        // ties by a symbolic perturbation.
        std::vector<K::Point_2> points;
        points.reserve(all.size());
        for (ply_vertex* v : all) points.push_back(K::Point_2(v->getPos()[0], v->getPos()[1]));
        std::vector<std::size_t> order(all.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        CGAL::spatial_sort(order.begin(), order.end(), CdtIndexSortTraits(CGAL::make_property_map(points)));
        Vertex_handle last;
        std::size_t count = 0;
        for (std::size_t i : order) {
            // A check point every 64 points (an insertion takes about a
            // microsecond).
            if ((count++ & 63) == 0) quor.run().limit.check();
            CDT::Face_handle hint = last != Vertex_handle() ? last->face() : CDT::Face_handle();
            last = cdt.insert(points[i], hint);
            handles[i] = last;
        }
    }
    const std::size_t inserted = cdt.number_of_vertices();
    // Vertices at the same position share one handle, which stands for the
    // last of them in the table.
    for (std::size_t i = 0; i < all.size(); ++i) {
        handles[i]->info().v = all[i];
        handles[i]->info().index = (int)i;
    }

    // From a polygon vertex to its triangulation vertex: the table's
    // entries sorted by address (then position), the last entry of an
    // address counting. Made on first use: the ring walk below mostly finds
    // its vertices at the table position it expects.
    std::vector<std::pair<const ply_vertex*, std::size_t>> byAddress;
    auto handleOf = [&](const ply_vertex* p, Vertex_handle& h) {
        if (byAddress.empty() && !all.empty()) {
            byAddress.resize(all.size());
            for (std::size_t i = 0; i < all.size(); ++i) byAddress[i] = std::make_pair(all[i], i);
            std::sort(byAddress.begin(), byAddress.end());
        }
        auto it = std::upper_bound(byAddress.begin(), byAddress.end(), std::make_pair(p, (std::size_t)-1));
        if (it == byAddress.begin() || std::prev(it)->first != p) return false;
        h = handles[std::prev(it)->second];
        return true;
    };
    // The handle of the vertex at table position k, when it is there. Every
    // entry of one vertex has the same position, so it has the handle that
    // the lookup by address gives.
    auto handleAt = [&](const ply_vertex* p, std::size_t k, Vertex_handle& h) {
        if (k < all.size() && all[k] == p) {
            h = handles[k];
            return true;
        }
        return handleOf(p, h);
    };

    // A constraint needs two known, distinct triangulation vertices; ends
    // that were not inserted (not in the polygon's table) or that share one
    // position give no constraint.
    auto constrainHandles = [&](Vertex_handle ha, Vertex_handle hb) {
        if (ha != hb) cdt.constrain(ha, hb);
    };
    auto constrain = [&](const ply_vertex* a, const ply_vertex* b) {
        Vertex_handle ha, hb;
        if (!handleOf(a, ha) || !handleOf(b, hb)) return;
        constrainHandles(ha, hb);
    };

    // The table lists the rings in order, each from its head along the
    // next links (build_all), so a ring's vertices are looked for there.
    std::size_t at = 0;
    for (c_ply& ring : polygon) {
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;
        const std::size_t first = at;
        ply_vertex* v = head;
        Vertex_handle hv;
        bool known = handleAt(v, at, hv);
        do {
            if ((at & 63) == 0) quor.run().limit.check();
            ply_vertex* nx = v->getNext();
            if (nx == nullptr) break;
            ++at;
            Vertex_handle hn;
            const bool nextKnown = nx == head ? handleAt(nx, first, hn) : handleAt(nx, at, hn);
            if (known && nextKnown) constrainHandles(hv, hn);
            v = nx;
            hv = hn;
            known = nextKnown;
        } while (v != head);
    }

    // The polygon's triangles for point location (its triangulator's),
    // taken from this triangulation before the cuts constrain it, when they
    // are provably the same; otherwise the triangulator runs on first use.
    if (polygon.triangles.empty()) {
        std::vector<triangle> tris;
        if (trianglesOf(cdt, handles, polygon, tris) && !tris.empty()) {
            polygon.triangles.swap(tris);
            forgetTriangleList(&polygon.triangles);
        }
    }

    // Cuts found by an earlier pass are kept: they constrain this one.
    for (const c_diagonal& d : quor.all_diagonals) constrain(d.getV1(), d.getV2());
    std::vector<std::pair<const ply_vertex*, std::size_t>>().swap(byAddress);
    std::vector<Vertex_handle>().swap(handles);

    // Where constraints crossed, the triangulation made vertices at rounded
    // crossing points, and its validity is checked. Otherwise every
    // predicate it evaluated was exact on the input points, and it is a
    // valid constrained Delaunay triangulation by construction.
    const bool valid = cdt.number_of_vertices() == inserted || cdt.is_valid();
    if (!valid) {
        quor.run().log.warning("! Warning: ", "GDT failed");
        return false;
    }

    // The candidates, in the triangulation's edge order. The triangulation
    // is released before they are tested: the test locates points in the
    // polygon's own triangle list, made on first use, and the two
    // triangulations would otherwise take memory at the same time (the peak
    // of a whole run).
    std::size_t open = 0;
    for (CDT::Finite_edges_iterator e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e)
        if (!e->first->is_constrained(e->second)) ++open;
    std::vector<std::pair<ply_vertex*, ply_vertex*>> candidates;
    candidates.reserve(open);
    for (CDT::Finite_edges_iterator e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
        CDT::Face_handle f = e->first;
        int i = e->second;
        if (f->is_constrained(i)) continue;
        // Vertices made at constraint crossings map to no polygon vertex.
        ply_vertex* a = f->vertex(CDT::cw(i))->info().v;
        ply_vertex* b = f->vertex(CDT::ccw(i))->info().v;
        if (a == nullptr || b == nullptr) continue;
        candidates.push_back(std::make_pair(a, b));
    }
    cdt.clear();

    for (const auto& c : candidates) {
        quor.run().limit.check();
        if (quor.isDiagonal(c.first, c.second, polygon, polygon)) quor.addDiagonal(c.first, c.second, polygon);
    }
    return valid;
}

}  // namespace quor2d::detail
