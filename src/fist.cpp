// Polygon-with-holes triangulation on CGAL's constrained Delaunay
// triangulation: every contour edge is a constraint, and the faces whose
// nesting level (number of constraints crossed from the infinite face) is
// odd form the region inside the outer contour and outside the holes.
#include "src/fist.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "src/cgal_triangulation.h"

namespace quor2d::detail {

namespace {

struct VertexInfo {
    int id = -1;  // input index; -1 for points made where constraints cross
};

struct FaceInfo {
    int nesting_level = -1;
    bool in_domain() const { return nesting_level % 2 == 1; }
};

typedef CdtKernel K;
typedef InfoCdt<VertexInfo, FaceInfo> CDT;

// A first-in first-out queue on one vector: the front is an index, and the
// taken entries are dropped once they are the larger part, so the storage
// stays near the longest waiting line rather than everything ever queued.
template <class T>
struct Fifo {
    std::vector<T> items;
    std::size_t head = 0;
    bool empty() const { return head == items.size(); }
    void push_back(const T& t) { items.push_back(t); }
    T pop_front() {
        T t = items[head++];
        if (head == items.size()) {
            items.clear();
            head = 0;
        } else if (head >= 256 && 2 * head >= items.size()) {
            items.erase(items.begin(), items.begin() + head);
            head = 0;
        }
        return t;
    }
};

// Flood fill from `start` across non-constrained edges, marking `index`;
// faces behind constrained edges are queued for the next level.
void markDomain(CDT& ct, CDT::Face_handle start, int index, Fifo<CDT::Edge>& border, Fifo<CDT::Face_handle>& queue) {
    if (start->info().nesting_level != -1) return;
    queue.push_back(start);
    while (!queue.empty()) {
        CDT::Face_handle fh = queue.pop_front();
        if (fh->info().nesting_level == -1) {
            fh->info().nesting_level = index;
            for (int i = 0; i < 3; ++i) {
                CDT::Edge e(fh, i);
                CDT::Face_handle n = fh->neighbor(i);
                if (n->info().nesting_level == -1) {
                    if (ct.is_constrained(e)) border.push_back(e);
                    else queue.push_back(n);
                }
            }
        }
    }
}

void markDomains(CDT& cdt) {
    for (CDT::Face_handle f : cdt.all_face_handles()) f->info().nesting_level = -1;
    Fifo<CDT::Edge> border;
    Fifo<CDT::Face_handle> queue;
    markDomain(cdt, cdt.infinite_face(), 0, border, queue);
    while (!border.empty()) {
        CDT::Edge e = border.pop_front();
        CDT::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting_level == -1) markDomain(cdt, n, e.first->info().nesting_level + 1, border, queue);
    }
}

}  // namespace

void FIST_PolygonalArray(int num_contours, const int num_vertices[], const double (*vertices)[2], int* num_triangles,
                         int (*triangles)[3]) {
    if (num_triangles == nullptr) return;
    int capacity = *num_triangles;
    *num_triangles = 0;
    if (num_contours < 1 || capacity <= 0 || num_vertices == nullptr || vertices == nullptr) return;

    // A NaN or infinite coordinate has no place in the plane: the predicates
    // cannot order it and the triangulation would be corrupted. Such input
    // gets no triangles (it encloses nothing).
    int total = 0;
    for (int c = 0; c < num_contours; ++c) total += num_vertices[c] > 0 ? num_vertices[c] : 0;
    for (int i = 0; i < total; ++i)
        if (!std::isfinite(vertices[i][0]) || !std::isfinite(vertices[i][1])) return;

    // All points first, in a spatially sorted order (Hilbert curve with
    // random rounds), then the constraints contour by contour. Inserting in
    // ring order instead makes each point of a long smooth ring conflict with
    // a large part of the triangulation (quadratic time on a finely sampled
    // circle); the sorted order keeps consecutive points close together and
    // the conflict regions small. The constrained Delaunay triangulation of
    // the points and edges does not depend on the insertion order.
    CDT cdt;
    std::vector<CDT::Vertex_handle> handles(total);
    {
        // The sorted order and the points are released once inserted: the
        // triangulation's own storage is the larger part of a run's peak.
        std::vector<std::size_t> order(total);
        for (int i = 0; i < total; ++i) order[i] = (std::size_t)i;
        std::vector<K::Point_2> points;
        points.reserve(total);
        for (int i = 0; i < total; ++i) points.push_back(K::Point_2(vertices[i][0], vertices[i][1]));
        CGAL::spatial_sort(order.begin(), order.end(), CdtIndexSortTraits(CGAL::make_property_map(points)));

        // Point location starts from a face of the vertex inserted last, asked
        // of that vertex at each insertion. A face handle must not be kept across
        // changes of the triangulation: insertions flip and delete faces, so it
        // may point into freed storage. Vertices are never removed and always
        // know a current incident face.
        CDT::Vertex_handle last;
        for (std::size_t o : order) {
            const int index = (int)o;
            CDT::Face_handle hint = last != CDT::Vertex_handle() ? last->face() : CDT::Face_handle();
            CDT::Vertex_handle vh = cdt.insert(points[index], hint);
            // a repeated position keeps the index of its first occurrence
            if (vh->info().id < 0 || index < vh->info().id) vh->info().id = index;
            last = vh;
            handles[index] = vh;
        }
    }
    int first = 0;
    for (int c = 0; c < num_contours; ++c) {
        int n = num_vertices[c] > 0 ? num_vertices[c] : 0;
        for (int i = 0; i < n && n > 1; ++i) {
            CDT::Vertex_handle a = handles[first + i], b = handles[first + (i + 1) % n];
            if (a != b) cdt.insert_constraint(a, b);
        }
        first += n;
    }
    std::vector<CDT::Vertex_handle>().swap(handles);
    const int index = total;
    if (cdt.dimension() < 2) return;

    markDomains(cdt);

    for (CDT::Face_handle f : cdt.finite_face_handles()) {
        if (!f->info().in_domain()) continue;
        int t[3];
        bool mapped = true;
        for (int i = 0; i < 3; ++i) {
            int id = f->vertex(i)->info().id;
            // points created where constraints cross have no input index
            if (id < 0 || id >= index) mapped = false;
            t[i] = id;
        }
        if (!mapped) continue;
        if (*num_triangles >= capacity) break;
        triangles[*num_triangles][0] = t[0];
        triangles[*num_triangles][1] = t[1];
        triangles[*num_triangles][2] = t[2];
        ++*num_triangles;
    }
}

}  // namespace quor2d::detail
