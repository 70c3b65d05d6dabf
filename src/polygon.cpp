#include "src/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "src/fist.h"
#include "src/run_log.h"
#include "src/triangle_locator.h"

namespace quor2d::detail {

//
// ply_vertex_extra
//

ply_vertex* ply_vertex_extra::getDihedralPre() const {
    QUOR_ASSERT_LINE(other_v, "src/polygon", 48);
    return other_v->getPre()->extra.other_v;
}

ply_vertex* ply_vertex_extra::getDihedralNext() const {
    QUOR_ASSERT_LINE(other_v, "src/polygon", 57);
    return other_v->getNext()->extra.other_v;
}

//
// ply_vertex
//

void ply_vertex::computeExtraInfo() {
    reflex = true;
    if (next == nullptr) return;

    const Point2d& np = next->pos;
    double dx = np[0] - pos[0];
    double dy = np[1] - pos[1];

    Vector2d n;
    if (dx != 0) {
        double s = dy / dx;
        n = (dx > 0) ? Vector2d(s, -1) : Vector2d(-s, 1);
    } else {
        n = (dy > 0) ? Vector2d(1, 0) : Vector2d(-1, 0);
    }
    normal = n.normalize();
    // A nearly vertical edge can overflow the slope; the normal is then
    // taken directly from the edge vector, which is what the slope form equals.
    if (!std::isfinite(normal[0]) || !std::isfinite(normal[1]) || normal.normsqr() < 0.5) {
        double len = std::sqrt(dx * dx + dy * dy);
        if (len > 0 && std::isfinite(len)) normal = Vector2d(dy / len, -dx / len);
    }

    if (pre != nullptr) {
        double ex = pos[0] - pre->pos[0];
        double ey = pos[1] - pre->pos[1];
        float t = (float)(ex * dy - ey * dx);
        if (t > 0) reflex = false;
    }
}

void ply_vertex::negate() {
    std::swap(next, pre);
    computeExtraInfo();
}

//
// c_ply
//

void c_ply::beginPoly() {
    head = tail = nullptr;
    // Release the tables too: a destroyed ring can stay around empty (a
    // pocket level taken down keeps its ring object while deeper levels are
    // decomposed).
    std::vector<ply_vertex*>().swap(vertices);
    decltype(triangles)().swap(triangles);
}

ply_vertex* c_ply::addVertex(double x, double y, bool /*flag*/) { return addVertex(new ply_vertex(Point2d(x, y))); }

// Links v after tail. Its own next link is left alone (endPoly closes the
// ring), so a caller may add vertices while walking the chain they came from.
ply_vertex* c_ply::addVertex(ply_vertex* v) {
    if (tail != nullptr) {
        tail->next = v;
        v->pre = tail;
    } else {
        head = v;
    }
    tail = v;
    v->vid = (int)vertices.size();
    vertices.push_back(v);
    return v;
}

void c_ply::endPoly(bool /*flag*/, c_run_log* log) {
    if (head == nullptr) return;
    tail->next = head;
    head->pre = tail;
    doInit(log);
}

bool c_ply::checkOrientation(c_run_log* log) {
    if (head == nullptr) return false;
    float a = getArea();
    auto warn = [log](const char* text) {
        if (log != nullptr) log->warning("! Warning: ", text);
        else std::cerr << "! Warning: " << text << std::endl;
    };
    if (a < 0 && type == POUT) {
        warn("polygon type is POUT but has negative area. Reverse the vertex ordering.");
        reverse();
        return true;
    }
    if (a > 0 && type == PIN) {
        warn("polygon type is PIN but has positive area. Reverse the vertex ordering.");
        reverse();
        return true;
    }
    return false;
}

void c_ply::doInit(c_run_log* log) {
    if (head == nullptr) return;
    checkOrientation(log);
    ply_vertex* v = head;
    do {
        v->computeExtraInfo();
        v = v->next;
    } while (v != nullptr && v != head);
}

const Point2d& c_ply::getCenter() {
    if (radius < 0) {
        if (head != nullptr) {
            const Point2d& p0 = head->pos;
            double sx = 0, sy = 0;
            int n = 0;
            ply_vertex* v = head;
            do {
                sx += v->pos[0] - p0[0];
                sy += v->pos[1] - p0[1];
                ++n;
                v = v->next;
            } while (v != nullptr && v != head);
            center = p0 + Vector2d(sx, sy) / (double)n;
        } else {
            center = Point2d(0, 0);
        }
        radius = 0;
    }
    return center;
}

float c_ply::getRadius() {
    if (radius < 0) getCenter();
    if (radius == 0 && head != nullptr) {
        float r = 0;
        ply_vertex* v = head;
        do {
            double dx = center[0] - v->pos[0];
            double dy = center[1] - v->pos[1];
            float d = (float)(dx * dx + dy * dy);
            if (d > r) r = d;
            v = v->next;
        } while (v != nullptr && v != head);
        radius = std::sqrt(r);
    }
    return radius;
}

float c_ply::getArea() {
    if (area == PLY_AREA_UNSET) {
        area = 0;
        if (head == nullptr) return area;
        const Point2d& m = getCenter();
        ply_vertex* v = head;
        do {
            ply_vertex* w = v->next;
            if (w == nullptr) break;
            const Point2d& p = v->pos;
            const Point2d& q = w->pos;
            area = (float)((double)area + (q[0] - p[0]) * (m[1] - p[1]) - (m[0] - p[0]) * (q[1] - p[1]));
            v = w;
        } while (v != head);
    }
    return area;
}

void c_ply::reverse() {
    if (head != nullptr) {
        ply_vertex* v = head;
        do {
            std::swap(v->next, v->pre);
            v->computeExtraInfo();
            v = v->next;
        } while (v != nullptr && v != head);
    }
    vertices.clear();
    triangles.clear();
    if (area != PLY_AREA_UNSET) area = -area;
}

void c_ply::reverseType() {
    reverse();
    type = (type == PIN) ? POUT : PIN;
}

void c_ply::build_all() {
    vertices.clear();
    if (head == nullptr) return;
    vertices.reserve(getSize());
    ply_vertex* v = head;
    do {
        v->vid = (int)vertices.size();
        vertices.push_back(v);
        v = v->next;
    } while (v != nullptr && v != head);
}

void c_ply::destroy() {
    if (head != nullptr) {
        ply_vertex* v = head;
        do {
            ply_vertex* n = v->next;
            delete v;
            v = n;
        } while (v != nullptr && v != head);
    }
    head = tail = nullptr;
    // Release the tables too: a destroyed ring can stay around empty (a
    // pocket level taken down keeps its ring object while deeper levels are
    // decomposed).
    std::vector<ply_vertex*>().swap(vertices);
    decltype(triangles)().swap(triangles);
}

void c_ply::set(POLYTYPE t, ply_vertex* h) {
    head = h;
    tail = (h != nullptr) ? h->pre : nullptr;
    type = t;
    vertices.clear();
    triangles.clear();
    resetCache();
}

int c_ply::getSize() {
    int n = 0;
    if (head == nullptr) return 0;
    ply_vertex* v = head;
    do {
        ++n;
        v = v->next;
    } while (v != nullptr && v != head);
    return n;
}

//
// Triangulation and point location
//

namespace {

// The triangulator is a function of its input alone, and the same rings
// are often triangulated twice in a row (a decomposer's copy of a
// polygon and the polygon itself): the last two results are kept with
// their input and reused for an identical one.
struct TriangulationMemo {
    std::vector<int> counts;
    std::vector<double> coords;
    std::vector<int> tris;
    int count;
};
// A cache only: a hit gives the triangles the triangulator gives for the
// same input. One per thread, since runs on other threads share it; a
// finished run empties it (clearTriangulationMemo).
std::list<TriangulationMemo>& triangulationMemo() {
    static thread_local std::list<TriangulationMemo> memo;
    return memo;
}

// Whether q lies in (or on the boundary of) one of the triangles; the
// corners are looked up in `table`. The locator answers as a scan of every
// triangle would, through a grid index when a list is asked repeatedly.
bool insideSomeTriangle(const std::vector<triangle>& tris, const std::vector<ply_vertex*>& table, const Point2d& q) {
    return locateInTriangles(tris, table, q);
}

// Runs the triangulator on the given rings (coordinates relative to o) and
// appends the triangles, with `offset` added to every index, to `out`.
void triangulateRings(const std::vector<c_ply*>& rings, const Point2d& o, int offset, std::vector<triangle>& out) {
    const int r = (int)rings.size();
    std::vector<int> counts(r);
    int n = 0;
    for (int i = 0; i < r; ++i) {
        counts[i] = (int)rings[i]->vertices.size();
        n += counts[i];
    }
    if (n < 3) return;

    std::vector<double> coords(2 * (size_t)n);
    size_t k = 0;
    for (c_ply* ply : rings) {
        for (ply_vertex* v : ply->vertices) {
            coords[k++] = v->pos[0] - o[0];
            coords[k++] = v->pos[1] - o[1];
        }
    }

    int capacity = n + 2 * r - 4;
    if (capacity < 1) capacity = 1;

    std::list<TriangulationMemo>& memo = triangulationMemo();
    const TriangulationMemo* hit = nullptr;
    for (const TriangulationMemo& m : memo)
        if (m.counts == counts && m.coords.size() == coords.size() &&
            std::memcmp(m.coords.data(), coords.data(), coords.size() * sizeof(double)) == 0) {
            hit = &m;
            break;
        }
    std::vector<int> tris;
    int count = 0;
    if (hit != nullptr) {
        tris = hit->tris;
        count = hit->count;
    } else {
        tris.assign(3 * (size_t)capacity, 0);
        count = capacity;
        FIST_PolygonalArray(r, counts.data(), reinterpret_cast<const double(*)[2]>(coords.data()), &count,
                            reinterpret_cast<int(*)[3]>(tris.data()));
        memo.push_front(TriangulationMemo{counts, coords, tris, count});
        if (memo.size() > 2) memo.pop_back();
    }
    for (int i = 0; i < count; ++i) {
        triangle t;
        t.v[0] = tris[3 * i] + offset;
        t.v[1] = tris[3 * i + 1] + offset;
        t.v[2] = tris[3 * i + 2] + offset;
        out.push_back(t);
    }
}

}  // namespace

void clearTriangulationMemo() { triangulationMemo().clear(); }
size_t triangulationMemoEntries() { return triangulationMemo().size(); }

// Rings with fewer than three vertices get no triangles: they enclose nothing.
void c_ply::triangulate(std::vector<triangle>& out) {
    if (triangles.empty()) {
        if (vertices.empty()) build_all();
        if (vertices.size() <= 2) return;
        std::vector<c_ply*> rings(1, this);
        triangulateRings(rings, head->pos, 0, triangles);
        forgetTriangleList(&triangles);
    }
    if (&out != &triangles) out = triangles;
}

bool c_ply::enclosed(const Point2d& q) {
    if (triangles.empty()) triangulate(triangles);
    if (triangles.empty()) return false;
    if (vertices.empty()) build_all();
    return insideSomeTriangle(triangles, vertices, q);
}

void c_polygon::triangulate(std::vector<triangle>& out, c_run_log* log) {
    if (triangles.empty() && !empty()) {
        bool normal = (front().type == c_ply::POUT);
        for (auto it = std::next(begin()); normal && it != end(); ++it)
            if (it->type != c_ply::PIN) normal = false;

        if (normal) {
            std::vector<c_ply*> rings;
            for (c_ply& ply : *this) {
                if (ply.vertices.empty()) ply.build_all();
                rings.push_back(&ply);
            }
            if (front().head != nullptr) triangulateRings(rings, front().head->pos, 0, triangles);
        } else {
            // One part per outer ring. A part's triangles are offset by the
            // number of vertices that come before its outer ring in this
            // polygon's ring order (holes dropped by split included), so
            // that they index this polygon's vertex table.
            std::vector<int> outerOffsets;
            int before = 0;
            for (c_ply& ply : *this) {
                if (ply.type == c_ply::POUT) {
                    outerOffsets.push_back(before);
                }
                before += ply.getSize();
            }
            std::list<c_polygon> parts = split(log);
            size_t p = 0;
            for (c_polygon& part : parts) {
                part.triangulate(part.triangles);
                int offset = p < outerOffsets.size() ? outerOffsets[p] : 0;
                for (triangle t : part.triangles) {
                    for (int i = 0; i < 3; ++i) t.v[i] += offset;
                    triangles.push_back(t);
                }
                ++p;
            }
        }
        forgetTriangleList(&triangles);
    }
    if (&out != &triangles) out = triangles;
}

bool c_polygon::enclosed(const Point2d& q, c_run_log* log) {
    if (triangles.empty()) triangulate(triangles, log);
    if (triangles.empty()) return false;
    if (all_vertices.empty()) build_all();
    return insideSomeTriangle(triangles, all_vertices, q);
}

//
// c_plylist
//

void c_plylist::buildBoxAndCenter() {
    const double big = (double)FLT_MAX;
    box[0] = big;
    box[1] = -big;
    box[2] = big;
    box[3] = -big;
    for (const c_ply& ply : *this) {
        ply_vertex* v = ply.head;
        if (v == nullptr) continue;
        do {
            const Point2d& p = v->pos;
            if (p[0] < box[0]) box[0] = p[0];
            if (p[0] > box[1]) box[1] = p[0];
            if (p[1] < box[2]) box[2] = p[1];
            if (p[1] > box[3]) box[3] = p[1];
            v = v->next;
        } while (v != nullptr && v != ply.head);
    }
    if (empty()) center = Point2d(0, 0);
    else center = Point2d((box[0] + box[1]) / 2, (box[2] + box[3]) / 2);
    is_buildboxandcenter_called = true;
}

const double* c_plylist::getBBox() const {
    QUOR_ASSERT_LINE(is_buildboxandcenter_called, "src/polygon", 320);
    return box;
}

void c_plylist::negate() {
    for (c_ply& ply : *this) {
        ply_vertex* v = ply.head;
        if (v == nullptr) continue;
        do {
            v->pos = Point2d(-v->pos[0], -v->pos[1]);
            v->normal = -v->normal;
            v = v->next;
        } while (v != nullptr && v != ply.head);
    }
}

//
// c_polygon
//

// The tolerance of "same position" while reading: 1e-10, scaled down for a
// shape smaller than 1 (its extent being the larger side of the bounding box
// of the first ring's coordinate pairs, as read), so that a shape given at a
// tiny scale keeps its vertices and is then normalized like any other.
double samePositionTolerance(const std::vector<Point2d>& pts) {
    if (pts.empty()) return 1e-10;
    double x0 = pts[0][0], x1 = x0, y0 = pts[0][1], y1 = y0;
    for (const Point2d& p : pts) {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    double extent = std::max(x1 - x0, y1 - y0);
    return extent < 1 ? 1e-10 * extent : 1e-10;
}

void markInputIds(c_plylist& rings) {
    int r = 0;
    for (c_ply& ring : rings) {
        int n = 0;
        ply_vertex* v = ring.head;
        if (v != nullptr) {
            do {
                v->input_ring = r;
                v->input_id = n++;
                v = v->next;
            } while (v != nullptr && v != ring.head);
        }
        ring.input_count = n;
        ++r;
    }
}

void c_polygon::normalize() { normalize(unitScale()); }

double c_polygon::unitScale() {
    if (empty()) return 0;
    // The radius is the ring's cached single-precision radius and the factor
    // its reciprocal in single precision, widened: every vertex is multiplied
    // by this one factor, and whatever maps results back to the caller's
    // coordinates divides by the same value.
    const float R = front().getRadius();
    if (!(R > 0) || !std::isfinite(R)) return 0;
    const float s = 1.0f / R;
    if (!(s > 0) || !std::isfinite(s)) return 0;
    return (double)s;
}

bool c_polygon::firstRingHasExtent() const {
    if (empty()) return false;
    const ply_vertex* h = front().head;
    if (h == nullptr) return false;
    for (const ply_vertex* w = h->next; w != nullptr && w != h; w = w->next)
        if (w->pos[0] != h->pos[0] || w->pos[1] != h->pos[1]) return true;
    return false;
}

double c_polygon::firstRingRadius() {
    if (empty()) return 0;
    c_ply& first = front();
    const Point2d c = first.getCenter();
    double R = 0;
    ply_vertex* w = first.head;
    if (w != nullptr) {
        do {
            // hypot: a ring too small or too large to square in double still
            // gets a radius to report.
            R = std::max(R, std::hypot(c[0] - w->pos[0], c[1] - w->pos[1]));
            w = w->next;
        } while (w != nullptr && w != first.head);
    }
    return R;
}

void c_polygon::normalize(double s) {
    if (!(s > 0) || !std::isfinite(s)) return;
    for (c_ply& ply : *this) {
        ply_vertex* v = ply.head;
        if (v != nullptr) {
            do {
                v->pos = Point2d(v->pos[0] * s, v->pos[1] * s);
                v = v->next;
            } while (v != nullptr && v != ply.head);
        }
        ply.radius = PLY_AREA_UNSET;
        ply.area = PLY_AREA_UNSET;
    }
}

void c_polygon::copy(const c_polygon& other) {
    if (&other == this) return;
    clear();
    all_vertices.clear();
    triangles.clear();
    for (const c_ply& src : other) {
        c_ply ply;
        ply_vertex* last = nullptr;
        ply_vertex* v = src.head;
        if (v != nullptr) {
            do {
                ply_vertex* nv = new ply_vertex(v->pos);
                nv->normal = v->normal;
                nv->reflex = v->reflex;
                nv->vid = (int)ply.vertices.size();
                nv->input_id = v->input_id;
                nv->input_ring = v->input_ring;
                nv->never_tiny = v->never_tiny;
                if (last != nullptr) {
                    last->next = nv;
                    nv->pre = last;
                } else {
                    ply.head = nv;
                }
                last = nv;
                ply.vertices.push_back(nv);
                v = v->next;
            } while (v != nullptr && v != src.head);
            ply.tail = last;
            last->next = ply.head;
            ply.head->pre = last;
        }
        ply.center = src.center;
        ply.radius = src.radius;
        ply.area = src.area;
        ply.type = src.type;
        ply.input_count = src.input_count;
        ply.triangles = src.triangles;
        push_back(ply);
    }
    // One numbering of all rings at the end (numbering after every ring
    // would make a copy quadratic in the number of holes).
    if (!empty()) build_all();
}

void c_polygon::build_all() {
    int k = 0;
    size_t total = all_vertices.size();
    for (c_ply& ply : *this) {
        if (ply.vertices.empty()) ply.build_all();
        total += ply.vertices.size();
    }
    all_vertices.reserve(total);
    for (c_ply& ply : *this) {
        int n = (int)ply.vertices.size();
        for (int i = 0; i < n; ++i) {
            ply.vertices[i]->vid = k + i;
            all_vertices.push_back(ply.vertices[i]);
        }
        k += n;
    }
}

std::list<c_polygon> c_polygon::split(c_run_log* log) {
    std::list<c_polygon> result;
    for (c_ply& ply : *this) {
        if (ply.type == c_ply::POUT) {
            result.push_back(c_polygon());
            result.back().push_back(ply);
        } else if (!result.empty()) {
            result.back().push_back(ply);
        } else {
            const char* text = "Invalid polygon type: Holes are defined without external boundary.";
            if (log != nullptr) log->warning("! Error: ", text);
            else std::cerr << "! Error: " << text << std::endl;
        }
    }
    // Each part numbered once, when it has all its rings.
    for (c_polygon& part : result) part.build_all();
    return result;
}

void c_polygon::destroy() {
    for (c_ply& ply : *this) ply.destroy();
    clear();
    all_vertices.clear();
    triangles.clear();
}

int c_polygon::getSize() {
    int n = 0;
    for (c_ply& ply : *this) n += ply.getSize();
    return n;
}

}  // namespace quor2d::detail
