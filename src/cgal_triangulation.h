// The constrained Delaunay triangulation the project builds with CGAL, with
// information of the caller's own on its vertices and faces, and the traits
// that sort points given by their index for insertion. Included only by the
// .cpp files that triangulate with CGAL.
#pragma once

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

namespace quor2d::detail {

// Exact predicates, inexact constructions: the points where constraints
// cross are computed in double.
typedef CGAL::Exact_predicates_inexact_constructions_kernel CdtKernel;

// A constrained Delaunay triangulation whose vertices carry a VertexInfo and
// whose faces a FaceInfo (both default-constructed when CGAL makes them).
template <class VertexInfo, class FaceInfo>
using InfoCdt = CGAL::Constrained_Delaunay_triangulation_2<
    CdtKernel,
    CGAL::Triangulation_data_structure_2<
        CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, CdtKernel>,
        CGAL::Constrained_triangulation_face_base_2<CdtKernel,
                                                    CGAL::Triangulation_face_base_with_info_2<FaceInfo, CdtKernel>>>,
    CGAL::Exact_predicates_tag>;

// CGAL::spatial_sort over indices into a vector of points.
typedef CGAL::Spatial_sort_traits_adapter_2<CdtKernel, CGAL::Pointer_property_map<CdtKernel::Point_2>::type>
    CdtIndexSortTraits;

}  // namespace quor2d::detail
