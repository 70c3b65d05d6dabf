#include "src/cdt2.h"

#include <iostream>
#include <unordered_map>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_2.h>

#include "src/polygon.h"
#include "src/quor.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Triangulation_vertex_base_2<K> Vb;
typedef CGAL::Constrained_triangulation_face_base_2<K> Fb;
typedef CGAL::Triangulation_data_structure_2<Vb, Fb> TDS;
typedef CGAL::Exact_predicates_tag Itag;
typedef CGAL::Constrained_Delaunay_triangulation_2<K, TDS, Itag> CDT;
typedef CDT::Vertex_handle Vertex_handle;

}  // namespace

bool c_cdt::build(c_quor& quor, c_polygon& polygon, c_polygon& /*input*/) {
    if (polygon.all_vertices.empty()) polygon.build_all();

    CDT cdt;
    // Hashed: only lookups are made, never an ordered walk.
    std::unordered_map<const ply_vertex*, Vertex_handle> handleOf;
    std::unordered_map<Vertex_handle, ply_vertex*> vertexOf;
    handleOf.reserve(polygon.all_vertices.size());
    vertexOf.reserve(polygon.all_vertices.size());

    // Vertices at the same position share one handle; the last one is kept.
    // Point location starts at the vertex inserted last: ring neighbours are
    // near each other, so the walk is short. The triangulation does not
    // depend on where the walk starts (its flips break cocircular ties by a
    // symbolic perturbation), only the time does.
    Vertex_handle last;
    for (ply_vertex* v : polygon.all_vertices) {
        const Point2d& p = v->getPos();
        CDT::Face_handle hint = last != Vertex_handle() ? last->face() : CDT::Face_handle();
        Vertex_handle h = cdt.insert(K::Point_2(p[0], p[1]), hint);
        last = h;
        handleOf[v] = h;
        vertexOf[h] = v;
    }

    // A constraint needs two known, distinct triangulation vertices; ends
    // that were not inserted (not in the polygon's table) or that share one
    // position give no constraint.
    auto constrain = [&](const ply_vertex* a, const ply_vertex* b) {
        auto ia = handleOf.find(a);
        auto ib = handleOf.find(b);
        if (ia == handleOf.end() || ib == handleOf.end()) return;
        if (ia->second == ib->second) return;
        cdt.insert_constraint(ia->second, ib->second);
    };

    for (c_ply& ring : polygon) {
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;
        ply_vertex* v = head;
        do {
            ply_vertex* nx = v->getNext();
            if (nx == nullptr) break;
            constrain(v, nx);
            v = nx;
        } while (v != head);
    }

    // Cuts found by an earlier pass are kept: they constrain this one.
    for (const c_diagonal& d : quor.all_diagonals) constrain(d.getV1(), d.getV2());

    bool valid = cdt.is_valid();
    if (!valid) {
        std::cerr << "! Warning: GDT failed" << std::endl;
        return false;
    }

    for (CDT::Finite_edges_iterator e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
        CDT::Face_handle f = e->first;
        int i = e->second;
        if (f->is_constrained(i)) continue;
        // Vertices made at constraint crossings map to no polygon vertex.
        auto ia = vertexOf.find(f->vertex(CDT::cw(i)));
        auto ib = vertexOf.find(f->vertex(CDT::ccw(i)));
        if (ia == vertexOf.end() || ib == vertexOf.end()) continue;
        ply_vertex* a = ia->second;
        ply_vertex* b = ib->second;
        if (a == nullptr || b == nullptr) continue;
        if (quor.isDiagonal(a, b, polygon, polygon)) quor.addDiagonal(a, b, polygon);
    }
    return valid;
}
