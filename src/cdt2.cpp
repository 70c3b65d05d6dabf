#include "src/cdt2.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_use.h"

namespace {

// The polygon vertex a triangulation vertex stands for; none for the points
// made where constraints cross.
struct VertexOf {
    ply_vertex* v = nullptr;
};

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Triangulation_vertex_base_with_info_2<VertexOf, K> Vb;
typedef CGAL::Constrained_triangulation_face_base_2<K> Fb;
typedef CGAL::Triangulation_data_structure_2<Vb, Fb> TDS;
typedef CGAL::Exact_predicates_tag Itag;
typedef CGAL::Constrained_Delaunay_triangulation_2<K, TDS, Itag> CDT;
typedef CDT::Vertex_handle Vertex_handle;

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
        typedef CGAL::Spatial_sort_traits_adapter_2<K, CGAL::Pointer_property_map<K::Point_2>::type> SortTraits;
        CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(points)));
        Vertex_handle last;
        for (std::size_t i : order) {
            CDT::Face_handle hint = last != Vertex_handle() ? last->face() : CDT::Face_handle();
            last = cdt.insert(points[i], hint);
            handles[i] = last;
        }
    }
    // Vertices at the same position share one handle, which stands for the
    // last of them in the table.
    for (std::size_t i = 0; i < all.size(); ++i) handles[i]->info().v = all[i];

    // From a polygon vertex to its triangulation vertex: the table's
    // entries sorted by address (then position), the last entry of an
    // address counting.
    std::vector<std::pair<const ply_vertex*, std::size_t>> byAddress(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) byAddress[i] = std::make_pair(all[i], i);
    std::sort(byAddress.begin(), byAddress.end());
    auto handleOf = [&](const ply_vertex* p, Vertex_handle& h) {
        auto it = std::upper_bound(byAddress.begin(), byAddress.end(), std::make_pair(p, (std::size_t)-1));
        if (it == byAddress.begin() || std::prev(it)->first != p) return false;
        h = handles[std::prev(it)->second];
        return true;
    };

    // A constraint needs two known, distinct triangulation vertices; ends
    // that were not inserted (not in the polygon's table) or that share one
    // position give no constraint.
    auto constrain = [&](const ply_vertex* a, const ply_vertex* b) {
        Vertex_handle ha, hb;
        if (!handleOf(a, ha) || !handleOf(b, hb)) return;
        if (ha == hb) return;
        cdt.insert_constraint(ha, hb);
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
    std::vector<std::pair<const ply_vertex*, std::size_t>>().swap(byAddress);
    std::vector<Vertex_handle>().swap(handles);

    bool valid = cdt.is_valid();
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

    for (const auto& c : candidates)
        if (quor.isDiagonal(c.first, c.second, polygon, polygon)) quor.addDiagonal(c.first, c.second, polygon);
    return valid;
}
