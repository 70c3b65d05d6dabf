#include "src/SE2d.h"

#include "src/run_log.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

namespace quor2d::detail {

namespace {

const double POS_EPS = 1e-10;

bool samePos(const Point2d& a, const Point2d& b) {
    return std::fabs(a[0] - b[0]) <= POS_EPS && std::fabs(a[1] - b[1]) <= POS_EPS;
}

double cross(const Vector2d& u, const Vector2d& w) { return u[0] * w[1] - u[1] * w[0]; }

// Unit vector along v; (0,0) when v has no usable length, so that a
// degenerate segment never turns into NaN further down.
Vector2d unitOrZero(const Vector2d& v) {
    double n = v.norm();
    if (!(n > 0) || !std::isfinite(n)) return Vector2d(0, 0);
    return Vector2d(v[0] / n, v[1] / n);
}

// A new mouth for the segment p -> q with the given sides.
se_mouth* makeMouth(se_m* side1, se_m* side2, const Point2d& p, const Point2d& q) {
    se_mouth* m = new se_mouth();
    m->side1 = side1;
    m->side2 = side2;
    m->points.push_back(p);
    m->points.push_back(q);
    m->center = Point2d((p[0] + q[0]) / 2, (p[1] + q[1]) / 2);
    Vector2d d = unitOrZero(q - p);
    m->normal = Vector2d(-d[1], d[0]);
    return m;
}

struct MouthSeg {
    Point2d p1, p2;
};

// Grid of cell size well above the position tolerance: a position within
// the tolerance of an end point lies in one of the (at most four) cells
// that the end point's tolerance box touches, where the end point is filed.
class EndPointGrid {
public:
    explicit EndPointGrid(const std::vector<MouthSeg>& segs) {
        for (size_t i = 0; i < segs.size(); ++i) {
            file(segs[i].p1, (int)(2 * i));
            file(segs[i].p2, (int)(2 * i + 1));
        }
    }
    // Entries (2*mouth + end) filed in the cell of p.
    const std::vector<int>* lookup(const Point2d& p) const {
        auto it = cells.find(key(cellOf(p[0]), cellOf(p[1])));
        return it == cells.end() ? nullptr : &it->second;
    }

private:
    static constexpr double CELL = 1e-9;
    static long long cellOf(double c) {
        double q = std::floor(c / CELL);
        if (!(q > -4e18)) q = -4e18;  // also NaN
        if (q > 4e18) q = 4e18;
        return (long long)q;
    }
    static std::pair<long long, long long> key(long long a, long long b) { return {a, b}; }
    struct KeyHash {
        size_t operator()(const std::pair<long long, long long>& k) const {
            uint64_t h = (uint64_t)k.first * 0x9E3779B97F4A7C15ULL;
            h ^= (uint64_t)k.second + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
            return (size_t)h;
        }
    };
    void file(const Point2d& p, int entry) {
        long long x0 = cellOf(p[0] - POS_EPS), x1 = cellOf(p[0] + POS_EPS);
        long long y0 = cellOf(p[1] - POS_EPS), y1 = cellOf(p[1] + POS_EPS);
        for (long long x = x0; x <= x1; ++x)
            for (long long y = y0; y <= y1; ++y) cells[key(x, y)].push_back(entry);
    }
    std::unordered_map<std::pair<long long, long long>, std::vector<int>, KeyHash> cells;
};

// found[i] is set when segment i is an edge of the outer boundary (first
// ring) of poly: at some vertex v, v and its predecessor sit at the two end
// positions, in either order. One walk of the ring covers all segments.
void markBoundaryEdges(const c_polygon* poly, const std::vector<MouthSeg>& segs, std::vector<char>& found) {
    found.assign(segs.size(), 0);
    if (poly == nullptr || poly->empty() || segs.empty()) return;
    ply_vertex* head = poly->front().getHead();
    if (head == nullptr) return;

    const size_t SMALL = 8;
    if (segs.size() <= SMALL) {
        ply_vertex* v = head;
        do {
            if (v->pre != nullptr) {
                const Point2d& a = v->pos;
                const Point2d& b = v->pre->pos;
                for (size_t i = 0; i < segs.size(); ++i) {
                    if ((samePos(a, segs[i].p1) && samePos(b, segs[i].p2)) ||
                        (samePos(a, segs[i].p2) && samePos(b, segs[i].p1)))
                        found[i] = 1;
                }
            }
            v = v->next;
        } while (v != nullptr && v != head);
        return;
    }

    EndPointGrid grid(segs);
    ply_vertex* v = head;
    do {
        if (v->pre != nullptr) {
            const std::vector<int>* cand = grid.lookup(v->pos);
            if (cand != nullptr) {
                for (int entry : *cand) {
                    const MouthSeg& s = segs[entry / 2];
                    const Point2d& mine = (entry % 2 == 0) ? s.p1 : s.p2;
                    const Point2d& other = (entry % 2 == 0) ? s.p2 : s.p1;
                    if (samePos(v->pos, mine) && samePos(v->pre->pos, other)) found[entry / 2] = 1;
                }
            }
        }
        v = v->next;
    } while (v != nullptr && v != head);
}

}  // namespace

//
// se_m
//

se_m::~se_m() {
    for (se_mouth* m : mouths) {
        if (m == nullptr) continue;
        if (m->side1 == this) m->side1 = nullptr;
        if (m->side2 == this) m->side2 = nullptr;
        if (--m->refs <= 0) delete m;
    }
}

void se_m::addMouth(se_mouth* m) {
    if (m == nullptr) return;
    mouths.push_back(m);
    ++m->refs;
}

//
// SE2d
//

SE2d::~SE2d() {
    begin();
    if (extractor_owned) delete extractor;
}

void SE2d::begin() {
    std::set<se_m*> gone;
    for (se_m* r : todolist)
        if (r != nullptr && gone.insert(r).second) delete r;
    todolist.clear();
    for (auto it = sem_map.begin(); it != sem_map.end();) {
        if (it->second != nullptr && gone.count(it->second)) it = sem_map.erase(it);
        else ++it;
    }
}

void SE2d::addHoleDiagBranch(ply_vertex* a, ply_vertex* /*b*/, se_m* record) {
    if (a == nullptr || a->next == nullptr || record == nullptr) return;
    record->addMouth(makeMouth(record, nullptr, a->pos, a->next->pos));
}

void SE2d::UpdateSkeleton() {
    if (extractor == nullptr || todolist.empty()) return;
    for (auto it = firstUnsettled(); it != todolist.end(); ++it)
        if (*it != nullptr && !(*it)->settled) extractor->extract(*it);
}

void SE2d::settle() {
    if (extractor == nullptr) return;
    for (auto it = firstUnsettled(); it != todolist.end(); ++it)
        if (*it != nullptr && !(*it)->settled) {
            extractor->extract(*it);
            (*it)->settled = true;
        }
}

// Settling takes every record on the list and new records go to its end, so
// the settled records are a prefix of the list: found from the back, the
// walk costs the unsettled records only.
std::list<se_m*>::iterator SE2d::firstUnsettled() {
    auto it = todolist.end();
    while (it != todolist.begin()) {
        auto before = std::prev(it);
        if (*before != nullptr && (*before)->settled) break;
        it = before;
    }
    return it;
}

//
// Splitting a record
//

void updateMouth(se_m* first, se_m* second, se_m* parent, const c_diagonal& cut, c_run_log* log) {
    ply_vertex* c1 = cut.getV1();
    ply_vertex* c2 = cut.getV2();
    Point2d S = c1 ? c1->pos : Point2d();
    Point2d E = c2 ? c2->pos : S;
    Vector2d d = unitOrZero(E - S);

    if (parent != nullptr && !parent->mouths.empty()) {
        // Snapshot: first or second may be parent itself in a careless call.
        std::vector<se_mouth*> old;
        std::vector<MouthSeg> segs;
        for (se_mouth* m : parent->mouths) {
            if (m == nullptr || m->points.empty()) continue;
            old.push_back(m);
            segs.push_back({m->points.front(), m->points.back()});
        }
        std::vector<char> inFirst, inSecond;
        markBoundaryEdges(first ? first->polygon : nullptr, segs, inFirst);
        markBoundaryEdges(second ? second->polygon : nullptr, segs, inSecond);

        for (size_t i = 0; i < old.size(); ++i) {
            se_mouth* m = old[i];
            if (inFirst[i] && inSecond[i]) {
                m->side1 = first;
                m->side2 = second;
                first->addMouth(m);
                second->addMouth(m);
            } else if (inFirst[i]) {
                if (m->side1 == parent) m->side1 = first;
                else m->side2 = first;
                first->addMouth(m);
            } else if (inSecond[i]) {
                if (m->side1 == parent) m->side1 = second;
                else m->side2 = second;
                second->addMouth(m);
            } else {
                // The mouth is no boundary edge of either piece: hand it to
                // the side that holds the longer part of it.
                if (log != nullptr) log->out("test");
                else std::cout << "test\n";
                const Point2d& P1 = segs[i].p1;
                const Point2d& P2 = segs[i].p2;
                double den = cross(d, P2 - P1);
                double a = (den == 0) ? -1.0 : cross(d, S - P1) / den;
                Point2d X((1 - a) * P1[0] + a * P2[0], (1 - a) * P1[1] + a * P2[1]);
                bool p1Left = cross(d, P1 - S) > 0;
                const Point2d& Q = p1Left ? P1 : P2;
                const Point2d& R = p1Left ? P2 : P1;
                se_m* target = ((Q - X).normsqr() > (R - X).normsqr()) ? first : second;
                if (target != nullptr) target->addMouth(m);
            }
        }
    }

    if (c1 == nullptr || c2 == nullptr || (first == nullptr && second == nullptr)) return;
    se_mouth* m = makeMouth(first, second, S, E);
    if (first != nullptr) first->addMouth(m);
    if (second != nullptr) second->addMouth(m);
}

}  // namespace quor2d::detail
