#include "src/cdt2.h"

#include <iostream>
#include <unordered_map>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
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

    // The points go in along a space-filling curve, each located from the
    // vertex inserted before it: both keep the work per point small (in ring
    // order a point of a long smooth ring conflicts with much of what is
    // already there). The triangulation does not depend on the order or on
    // where a walk starts: its flips break cocircular ties by a symbolic
    // perturbation.
    const std::vector<ply_vertex*>& all = polygon.all_vertices;
    std::vector<K::Point_2> points;
    points.reserve(all.size());
    for (ply_vertex* v : all) points.push_back(K::Point_2(v->getPos()[0], v->getPos()[1]));
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    typedef CGAL::Spatial_sort_traits_adapter_2<K, CGAL::Pointer_property_map<K::Point_2>::type> SortTraits;
    CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(points)));
    std::vector<Vertex_handle> handles(all.size());
    Vertex_handle last;
    for (std::size_t i : order) {
        CDT::Face_handle hint = last != Vertex_handle() ? last->face() : CDT::Face_handle();
        last = cdt.insert(points[i], hint);
        handles[i] = last;
    }
    // Vertices at the same position share one handle; the last one in the
    // table is kept.
    for (std::size_t i = 0; i < all.size(); ++i) {
        handleOf[all[i]] = handles[i];
        vertexOf[handles[i]] = all[i];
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
