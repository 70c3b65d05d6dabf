// The library entry point: quor2d::decompose builds the internal polygon from
// the caller's rings, prepares and decomposes it in a decomposition run (see
// decompose_run.h; the command line is the other client of that run), checks
// the pieces (piece_check.h) and converts the pieces, cuts, concavities and
// skeletons back to the caller's coordinates.
//
// Every call runs in a DecompositionRun of its own: calls on several threads
// share nothing. Every vertex of a piece or cut is a vertex of the input, and comes
// back as the caller's own coordinates, bit for bit (see CallerCoords); only
// skeleton nodes are scaled back by dividing by the factor the input was
// scaled by. A piece's concavity is measured on the piece as returned (see
// concavity).
#include "quor2d/quor2d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "src/SE2d.h"
#include "src/api_hooks.h"
#include "src/chull.h"
#include "src/decompose_run.h"
#include "src/keep_holes.h"
#include "src/piece_check.h"
#include "src/quor.h"
#include "src/quor_use.h"

namespace quor2d {

using namespace detail;

namespace {

// The name messages give the input (the command line gives the file name).
const char* const kInputName = "input";

// The same-position test of the polygon reader.
bool samePosition(const Point& a, const Point& b, double tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// Appends one ring to P the way the reader does: consecutive repeated
// positions are skipped (with the reader's message), an outer ring of fewer
// than three distinct positions and coordinates that are not finite are
// refused (a hole that collapses is dropped by the input check). Every
// vertex keeps its ring and position as given.
void addRing(c_polygon& P, const Ring& ring, int ringIndex, c_ply::POLYTYPE type, double tol, int& vid,
             c_run_log& log) {
    const std::string at =
        "bad polygon (" + std::string(kInputName) + "): ring " + std::to_string(ringIndex + 1) + ": ";
    const std::vector<int> named = {ringIndex};
    if (ring.empty()) throw InvalidInput(at + "vertex count 0 is not positive", InvalidInput::Code::EmptyRing, named);
    for (size_t i = 0; i < ring.size(); ++i)
        for (int c = 0; c < 2; ++c)
            if (!std::isfinite(ring[i][c]))
                throw InvalidInput(at + (c == 0 ? "x" : "y") + " of vertex " + std::to_string(i + 1) + " is not finite",
                                   InvalidInput::Code::NotFinite, named);
    // At least three distinct positions.
    {
        const Point& a = ring[0];
        const Point* b = nullptr;
        bool three = false;
        for (size_t i = 1; i < ring.size() && !three; ++i) {
            if (b == nullptr) {
                if (!samePosition(ring[i], a, tol)) b = &ring[i];
            } else if (!samePosition(ring[i], a, tol) && !samePosition(ring[i], *b, tol)) {
                three = true;
            }
        }
        // A hole collapsed to a point or a segment is kept for the input
        // check to drop (with a warning); the outer ring must have area.
        if (!three && !(type == c_ply::PIN && ringIndex > 0))
            throw InvalidInput(at + "fewer than 3 distinct vertices", InvalidInput::Code::TooFewVertices, named);
    }
    c_ply ply(type);
    ply.beginPoly();
    const Point* last = nullptr;
    for (size_t i = 0; i < ring.size(); ++i) {
        if (last != nullptr && samePosition(ring[i], *last, tol)) {
            log.warning("", "duplicated vertex");
            continue;
        }
        ply_vertex* v = ply.addVertex(ring[i][0], ring[i][1]);
        v->vid = vid++;
        v->input_ring = ringIndex;
        v->input_id = (int)i;
        last = &ring[i];
    }
    ply.endPoly(false, &log);
    ply.input_count = (int)ring.size();
    P.push_back(ply);
}

Point toCaller(const Point2d& p, double scale) { return Point{p[0] / scale, p[1] / scale}; }

// Maps the vertices of the pieces back to the caller's coordinates. Cuts join
// input vertices and the vertices added where rings touch lie at input
// positions, so every vertex is found: first by the input ring and position
// it was marked with (when the mark still names a vertex at that scaled
// position), then by its scaled position among all input vertices. Dividing
// by the scale, which can be an ulp off, is left for a vertex found by
// neither (one a repair moved).
class CallerCoords {
public:
    CallerCoords(const Polygon& input, double scale) : m_input(input), m_scale(scale) {}

    Point at(const ply_vertex* v) {
        const Point2d& p = v->getPos();
        const Ring* ring = ringAt(v->input_ring);
        if (ring != nullptr && v->input_id >= 0 && (size_t)v->input_id < ring->size()) {
            const Point& q = (*ring)[(size_t)v->input_id];
            if (q[0] * m_scale == p[0] && q[1] * m_scale == p[1]) return q;
        }
        if (m_byPosition.empty()) index();
        auto found = m_byPosition.find(key(p[0], p[1]));
        if (found != m_byPosition.end()) return found->second;
        return toCaller(p, m_scale);
    }

private:
    struct KeyHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
            return std::hash<uint64_t>()(k.first * 0x9e3779b97f4a7c15ull ^ k.second);
        }
    };
    using Key = std::pair<uint64_t, uint64_t>;

    static uint64_t bits(double x) {
        x += 0.0;  // -0 and +0 are one position
        uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    }
    static Key key(double x, double y) { return Key(bits(x), bits(y)); }

    const Ring* ringAt(int r) const {
        if (r == 0) return &m_input.outer;
        if (r >= 1 && (size_t)r <= m_input.holes.size()) return &m_input.holes[(size_t)r - 1];
        return nullptr;
    }

    void index() {
        for (int r = 0; ringAt(r) != nullptr; ++r)
            for (const Point& q : *ringAt(r)) m_byPosition.emplace(key(q[0] * m_scale, q[1] * m_scale), q);
        if (m_byPosition.empty()) m_byPosition.emplace(key(NAN, NAN), Point{NAN, NAN});
    }

    const Polygon& m_input;
    double m_scale;
    std::unordered_map<Key, Point, KeyHash> m_byPosition;
};

VertexRef refOf(const ply_vertex* v) {
    VertexRef r;
    if (v != nullptr && v->input_ring >= 0 && v->input_id >= 0) {
        r.ring = v->input_ring;
        r.index = v->input_id;
    }
    return r;
}

Ring ringOf(const c_ply& ring, CallerCoords& coords) {
    Ring out;
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return out;
    ply_vertex* v = h;
    do {
        out.push_back(coords.at(v));
        v = v->getNext();
    } while (v != nullptr && v != h);
    return out;
}

// Distance of p from the segment a-b.
double segmentDistance(const Point& p, const Point& a, const Point& b) {
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

}  // namespace

// The concavity of a piece, as the tiling checker measures it: the largest
// distance of a vertex of its outer ring from the boundary of the ring's
// convex hull (0 for a convex piece); a hole the piece keeps counts at least
// the mean side of its bounding box. The hull is that of the ring's vertices
// as a point set (hullOfPoints) and every vertex is measured against the hull
// edge that spans it, so the cost is O(n log n).
double concavity(const Polygon& piece) {
    const Ring& ring = piece.outer;
    double worst = 0;
    const size_t n = ring.size();
    if (n >= 3) {
        // Hull vertices: the ring's vertex indices on the hull.
        std::vector<Point2d> pts;
        pts.reserve(n);
        for (const Point& p : ring) pts.push_back(Point2d(p[0], p[1]));
        std::vector<size_t> hull;
        hullOfPoints(pts, hull);
        std::vector<char> onHull(n, 0);
        for (size_t i : hull) onHull[i] = 1;
        // Walk the ring from a hull vertex; every stretch between two hull
        // vertices lies under the hull edge joining them.
        size_t start = hull.empty() ? 0 : hull.front();
        size_t from = start;
        for (size_t k = 1; k <= n; ++k) {
            size_t i = (start + k) % n;
            if (!onHull[i]) continue;
            for (size_t j = (from + 1) % n; j != i; j = (j + 1) % n)
                worst = std::max(worst, segmentDistance(ring[j], ring[from], ring[i]));
            from = i;
        }
    }
    for (const Ring& hole : piece.holes) {
        if (hole.empty()) continue;
        double x0 = hole[0][0], x1 = x0, y0 = hole[0][1], y1 = y0;
        for (const Point& p : hole) {
            x0 = std::min(x0, p[0]);
            x1 = std::max(x1, p[0]);
            y0 = std::min(y0, p[1]);
            y1 = std::max(y1, p[1]);
        }
        worst = std::max(worst, ((x1 - x0) + (y1 - y0)) / 2);
    }
    return worst;
}

namespace {

Skeleton skeletonOf(const SkeletonGraph& g, double scale) {
    Skeleton s;
    std::map<int, std::size_t> index;
    for (const auto& vx : g.GetVertices()) {
        index[vx.vid] = s.nodes.size();
        s.nodes.push_back(Point{vx.data.x / scale, vx.data.y / scale});
    }
    for (const auto& vx : g.GetVertices()) {
        for (const auto& e : vx.edgelist) {
            auto to = index.find(e.vertex2id);
            if (to == index.end()) continue;
            std::size_t a = index[vx.vid], b = to->second;
            // Edges are stored both ways: each is listed once, from its
            // first node in order (or from its only stored direction).
            const auto* back = g.GetVertex(e.vertex2id);
            bool both = back != nullptr && back->hasEdgeTo(vx.vid);
            if (a <= b) s.edges.push_back({a, b});
            else if (!both) s.edges.push_back({b, a});
        }
    }
    return s;
}

// Releases the pieces of a run however the call ends. When an exception
// left the run while its polygons were being relinked (see c_relinking),
// they may share vertices: the pieces and the dropped vertices are then not
// walked but left to the run's heap, which frees them by its record when
// the run ends (see c_run_heap).
struct PiecesGuard {
    DecompositionRun& run;
    std::vector<c_polygon*> pieces;
    explicit PiecesGuard(DecompositionRun& r) : run(r) {}
    ~PiecesGuard() {
        if (!run.state.whole()) {
            pieces.clear();
            run.state.dropped_vertices.clear();
        }
        releaseDecomposition(pieces, run.state);
        finish_skeleton(run);
    }
};

// Cuts the holes the decomposition filled out of the pieces again.
void keepFilledHoles(const Polygon& input, Result& result) {
    std::vector<const Ring*> holes;
    for (int k : result.filled_holes) holes.push_back(&input.holes[(size_t)k - 1]);
    std::vector<Polygon> shapes;
    for (const Piece& p : result.pieces) shapes.push_back(p.polygon);
    std::vector<size_t> origin;
    std::vector<char> changed;
    cutOutHoles(shapes, holes, origin, changed);
    std::vector<Piece> pieces;
    for (size_t i = 0; i < shapes.size(); ++i) {
        Piece piece;
        piece.skeleton = result.pieces[origin[i]].skeleton;
        piece.concavity = changed[i] ? concavity(shapes[i]) : result.pieces[origin[i]].concavity;
        piece.polygon = std::move(shapes[i]);
        pieces.push_back(std::move(piece));
    }
    result.pieces.swap(pieces);
}

// A time budget, in seconds: not NaN, not negative.
void checkBudget(double seconds, const char* name) {
    if (std::isnan(seconds) || seconds < 0) {
        std::ostringstream text;
        text << name << " must be a number >= 0 (got \"" << seconds << "\")";
        throw InvalidInput(text.str(), InvalidInput::Code::BadLimit);
    }
}

// Throws the refusal of the run's input, with the command line's text.
[[noreturn]] void refuse(const DecompositionRun& run) {
    const c_input_problem& p = run.refusal;
    std::optional<Point> where;
    if (p.has_point) where = Point{p.point[0], p.point[1]};
    throw InvalidInput(run.state.log.last_error, p.code, p.rings, where);
}

}  // namespace

const char* codeName(InvalidInput::Code code) {
    using Code = InvalidInput::Code;
    switch (code) {
        case Code::EmptyRing:
            return "EmptyRing";
        case Code::NotFinite:
            return "NotFinite";
        case Code::TooFewVertices:
            return "TooFewVertices";
        case Code::NoExtent:
            return "NoExtent";
        case Code::ScaleOutOfRange:
            return "ScaleOutOfRange";
        case Code::NoArea:
            return "NoArea";
        case Code::RepeatedPoint:
            return "RepeatedPoint";
        case Code::SelfCrossing:
            return "SelfCrossing";
        case Code::SelfTouch:
            return "SelfTouch";
        case Code::NearSelfTouch:
            return "NearSelfTouch";
        case Code::RingsCross:
            return "RingsCross";
        case Code::RingsOverlap:
            return "RingsOverlap";
        case Code::TouchLoop:
            return "TouchLoop";
        case Code::HoleOutside:
            return "HoleOutside";
        case Code::HoleInHole:
            return "HoleInHole";
        case Code::TooManyEdgeTouches:
            return "TooManyEdgeTouches";
        case Code::TouchNotSeparable:
            return "TouchNotSeparable";
        case Code::NoRing:
            return "NoRing";
        case Code::NoOuterRing:
            return "NoOuterRing";
        case Code::SecondOuterRing:
            return "SecondOuterRing";
        case Code::BadTau:
            return "BadTau";
        case Code::BadLimit:
            return "BadLimit";
    }
    return "?";
}

void detail::TestHooks::apply(c_run_limit& limit) const {
    limit.stopAt(fail_at_check, cancel_at_check != 0 ? cancel_at_check : (count ? ~0ul : 0ul));
}

Result decompose(const Polygon& polygon, const Options& options) { return decompose(polygon, options, TestHooks()); }

Result detail::decompose(const Polygon& polygon, const Options& options, const TestHooks& hooks) {
    float tau = (float)options.tau;
    if (!acceptTau(tau)) {
        std::ostringstream got;
        got << options.tau;
        throw InvalidInput(tauProblem(got.str()), InvalidInput::Code::BadTau);
    }
    checkBudget(options.time_budget, "time_budget");
    checkBudget(options.interrupt_interval, "interrupt_interval");

    DecompositionRun run;
    run.state.limit.start(options.time_budget, options.cancel, options.interrupt, options.interrupt_interval);
    hooks.apply(run.state.limit);
    struct count_guard {
        const c_run_limit& limit;
        unsigned long* out;
        ~count_guard() {
            if (out != nullptr) *out = limit.checks();
        }
    } counted{run.state.limit, hooks.checks};
    run.state.log.echo = false;
    run.name = kInputName;
    run.tau = tau;
    run.iterate = options.iterate;

    // The rings, as the reader would build them from a file listing the
    // outer ring first.
    std::vector<Point2d> first;
    for (const Point& p : polygon.outer) first.push_back(Point2d(p[0], p[1]));
    for (const Point& p : polygon.outer)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) first.clear();
    double tol = samePositionTolerance(first);
    int vid = 0;
    addRing(run.P, polygon.outer, 0, c_ply::POUT, tol, vid, run.state.log);
    for (size_t k = 0; k < polygon.holes.size(); ++k)
        addRing(run.P, polygon.holes[k], (int)k + 1, c_ply::PIN, tol, vid, run.state.log);

    if (!prepareInput(run, false)) refuse(run);
    const double scale = run.scale;

    PiecesGuard guard(run);
    std::vector<c_polygon*>& pieces = guard.pieces;
    prepare_skeleton(run);
    if (!decompose(run, pieces)) refuse(run);

    std::string problem;
    if (!checkPieces(run.P, pieces, (double)tau, problem)) throw std::runtime_error(problem);

    Result result;
    CallerCoords coords(polygon, scale);
    // Holes of the input that no piece has a vertex of were filled by the
    // decomposition (holes too small for the tolerance).
    std::vector<char> seen(polygon.holes.size() + 1, 0);
    for (c_polygon* p : pieces) {
        Piece piece;
        bool outer = true;
        for (const c_ply& ring : *p) {
            if (outer) piece.polygon.outer = ringOf(ring, coords);
            else piece.polygon.holes.push_back(ringOf(ring, coords));
            outer = false;
            ply_vertex* h = ring.getHead();
            ply_vertex* v = h;
            while (v != nullptr) {
                if (v->input_ring >= 0 && (size_t)v->input_ring < seen.size()) seen[(size_t)v->input_ring] = 1;
                v = v->getNext();
                if (v == h) break;
            }
        }
        piece.concavity = concavity(piece.polygon);
        if (options.skeleton) {
            auto rec = run.state.skeleton.sem_map.find(p);
            if (rec != run.state.skeleton.sem_map.end() && rec->second != nullptr)
                piece.skeleton = skeletonOf(rec->second->skeleton, scale);
        }
        result.pieces.push_back(std::move(piece));
    }
    for (const c_diagonal& cut : run.state.drawing.cuts) {
        Cut c;
        c.a = refOf(cut.getV1());
        c.b = refOf(cut.getV2());
        c.from = coords.at(cut.getV1());
        c.to = coords.at(cut.getV2());
        result.cuts.push_back(c);
    }
    for (size_t k = 1; k < seen.size(); ++k)
        if (!seen[k]) result.filled_holes.push_back((int)k);
    if (options.keep_holes && !result.filled_holes.empty()) keepFilledHoles(polygon, result);
    result.warnings = run.state.log.warnings;
    return result;
}

}  // namespace quor2d
