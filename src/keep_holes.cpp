// Exact difference of a piece and a hole with CGAL's regularized Boolean
// operations over an exact kernel: the piece's and the hole's coordinates are
// doubles, represented exactly, so every vertex they share with the result
// converts back to the same double.
#include "src/keep_holes.h"

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>

#include <algorithm>
#include <iterator>

namespace quor2d::detail {

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon2 = CGAL::Polygon_2<Kernel>;
using PolygonWithHoles = CGAL::Polygon_with_holes_2<Kernel>;

// Orientation is only defined for a simple polygon, so is_simple() is asked first; a ring that is
// too short or not simple keeps its given order.
Polygon2 toCgal(const Ring& ring, bool ccw) {
    Polygon2 p;
    for (const Point& q : ring) p.push_back(Kernel::Point_2(q[0], q[1]));
    if (p.size() >= 3 && p.is_simple() && (p.orientation() == CGAL::COUNTERCLOCKWISE) != ccw) p.reverse_orientation();
    return p;
}

Ring toRing(const Polygon2& p) {
    Ring r;
    for (auto v = p.vertices_begin(); v != p.vertices_end(); ++v)
        r.push_back(Point{CGAL::to_double(v->x()), CGAL::to_double(v->y())});
    return r;
}

struct Box {
    double x0, y0, x1, y1;
};

// Reads r[0], so the ring must not be empty; cutOutHoles tests the sizes before it calls this.
Box boxOf(const Ring& r) {
    Box b{r[0][0], r[0][1], r[0][0], r[0][1]};
    for (const Point& q : r) {
        b.x0 = std::min(b.x0, q[0]);
        b.y0 = std::min(b.y0, q[1]);
        b.x1 = std::max(b.x1, q[0]);
        b.y1 = std::max(b.y1, q[1]);
    }
    return b;
}

// Strict comparisons: boxes spanning x 0..1 and 1..2 do not overlap, as 1 < 1 fails, since a
// shared border encloses no common area.
bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

}  // namespace

// Takes the holes one at a time, each against the pieces left by the ones before, so parts split
// off by one hole can be cut again by the next.
void cutOutHoles(std::vector<Polygon>& pieces, const std::vector<const Ring*>& holes, std::vector<std::size_t>& origin,
                 std::vector<char>& changed) {
    origin.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) origin[i] = i;
    changed.assign(pieces.size(), 0);
    for (const Ring* hole : holes) {
        if (hole == nullptr || hole->size() < 3) continue;
        Polygon2 h = toCgal(*hole, true);
        // The Boolean operations need a simple counterclockwise ring; a hole that is not one cuts
        // nothing.
        if (!h.is_simple() || h.orientation() != CGAL::COUNTERCLOCKWISE) continue;
        const Box hb = boxOf(*hole);
        std::vector<Polygon> outPieces;
        std::vector<std::size_t> outOrigin;
        std::vector<char> outChanged;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Polygon& piece = pieces[i];
            bool keep = piece.outer.size() < 3 || !overlap(boxOf(piece.outer), hb);
            PolygonWithHoles p;
            if (!keep) {
                p = PolygonWithHoles(toCgal(piece.outer, true));
                for (const Ring& r : piece.holes) p.add_hole(toCgal(r, false));
                // Tests interiors, so a hole that only touches the piece's border leaves it as it
                // was.
                keep = !CGAL::do_intersect(p, h);
            }
            if (keep) {
                outPieces.push_back(piece);
                outOrigin.push_back(origin[i]);
                outChanged.push_back(changed[i]);
                continue;
            }
            std::vector<PolygonWithHoles> rest;
            CGAL::difference(p, h, std::back_inserter(rest));
            // A hole covering the whole piece gives no result and the piece disappears; one
            // crossing it from side to side gives several.
            for (const PolygonWithHoles& r : rest) {
                Polygon q;
                q.outer = toRing(r.outer_boundary());
                for (auto it = r.holes_begin(); it != r.holes_end(); ++it) q.holes.push_back(toRing(*it));
                outPieces.push_back(std::move(q));
                // Not i, which counts in the current list: once piece 0 of two has split in two,
                // origin is {0, 0, 1}, and cutting entry 2 must record 1.
                outOrigin.push_back(origin[i]);
                outChanged.push_back(1);
            }
        }
        // The three lists are swapped together, so that entry i of each still describes the same
        // piece for the next hole.
        pieces.swap(outPieces);
        origin.swap(outOrigin);
        changed.swap(outChanged);
    }
}

}  // namespace quor2d::detail
