// Triangulator of polygons with holes, called through one entry point.
#pragma once

namespace quor2d::detail {

// Triangulates the region inside the first contour and outside the others.
//   num_contours  number of contours (the first is the outer boundary)
//   num_vertices  vertex count of each contour
//   vertices      all (x, y) pairs, contour after contour, in contour order
//   num_triangles in: capacity of `triangles`; out: number of triangles written
//   triangles     corner indices (0-based, into `vertices`), counter-clockwise
// Only the given vertices are used; no point is added. Keeps no state between calls.
void FIST_PolygonalArray(int num_contours, const int num_vertices[], const double (*vertices)[2], int* num_triangles,
                         int (*triangles)[3]);

}  // namespace quor2d::detail
