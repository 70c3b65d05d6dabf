// The library entry point: quor2d::decompose builds the internal polygon from
// the caller's rings, prepares it like the command line (checks, repairs,
// unit scale), runs the same decomposition and converts the pieces, cuts,
// concavities and skeletons back to the caller's coordinates.
//
// Every call runs in a RunContext of its own: calls on several threads share
// nothing. The unit scaling of the run is undone by dividing by the factor
// the input was scaled by. A piece's concavity is the largest concavity of
// the pocket minima that the last decomposer run on the final piece measured
// (the one that found no cut for it, or none it could apply); a piece that
// became final without such a measurement (decomposed once, or made by the
// final clean-up of touching rings) is measured by a fresh decomposer on a
// copy of it, at the run's tau.
#include "quor2d/quor2d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "src/SE2d.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/run.h"

namespace quor2d {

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
    const std::string at = "bad polygon (" + std::string(kInputName) + "): ring " + std::to_string(ringIndex + 1) + ": ";
    if (ring.empty()) throw InvalidInput(at + "vertex count 0 is not positive");
    for (size_t i = 0; i < ring.size(); ++i)
        for (int c = 0; c < 2; ++c)
            if (!std::isfinite(ring[i][c]))
                throw InvalidInput(at + (c == 0 ? "x" : "y") + " of vertex " + std::to_string(i + 1) + " is not finite");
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
        if (!three && !(type == c_ply::PIN && ringIndex > 0)) throw InvalidInput(at + "fewer than 3 distinct vertices");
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

VertexRef refOf(const ply_vertex* v) {
    VertexRef r;
    if (v != nullptr && v->input_ring >= 0 && v->input_id >= 0) {
        r.ring = v->input_ring;
        r.index = v->input_id;
    }
    return r;
}

Ring ringOf(const c_ply& ring, double scale) {
    Ring out;
    ply_vertex* h = ring.getHead();
    if (h == nullptr) return out;
    ply_vertex* v = h;
    do {
        out.push_back(toCaller(v->getPos(), scale));
        v = v->getNext();
    } while (v != nullptr && v != h);
    return out;
}

// The largest concavity a fresh decomposer measures for the piece at tau
// (on a copy: the piece itself stays as it is).
float measureConcavity(const c_polygon& piece, double tau) {
    c_polygon copy;
    copy.copy(piece);
    float c = 0;
    {
        Draw_Decoration scratch;
        scratch.log.echo = false;
        c_quor q(scratch);
        q.build(copy, tau, false);
        for (const ply_vertex* v : q.pms) c = std::max(c, v->getExtra().concavity);
        for (const ply_vertex* v : q.inner_pms) c = std::max(c, v->getExtra().concavity);
    }
    copy.destroy();
    return c;
}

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

// Releases the pieces of a run however the call ends.
struct PiecesGuard {
    RunContext& run;
    std::vector<c_polygon*> pieces;
    explicit PiecesGuard(RunContext& r) : run(r) {}
    ~PiecesGuard() {
        releaseDecomposition(pieces, run.deco);
        finish_skeleton(run);
    }
};

}  // namespace

Result decompose(const Polygon& polygon, const Options& options) {
    float tau = (float)options.tau;
    if (std::isnan(tau) || std::isinf(tau) || tau < 0) {
        std::ostringstream text;
        text << "-tau must be a finite number >= 0 (got \"" << options.tau << "\")";
        throw InvalidInput(text.str());
    }
    if (tau == 0) tau = 0;  // no negative zero

    RunContext run;
    run.write_files = false;
    run.deco.log.echo = false;
    run.param.filename = kInputName;
    run.param.tau = tau;
    run.param.iterate = options.iterate ? 1 : 0;

    // The rings, as the reader would build them from a file listing the
    // outer ring first.
    std::vector<Point2d> first;
    for (const Point& p : polygon.outer) first.push_back(Point2d(p[0], p[1]));
    for (const Point& p : polygon.outer)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) first.clear();
    double tol = samePositionTolerance(first);
    int vid = 0;
    addRing(run.P, polygon.outer, 0, c_ply::POUT, tol, vid, run.deco.log);
    for (size_t k = 0; k < polygon.holes.size(); ++k)
        addRing(run.P, polygon.holes[k], (int)k + 1, c_ply::PIN, tol, vid, run.deco.log);

    if (!prepareInput(run, false)) throw InvalidInput(run.deco.log.last_error);
    const double scale = run.scale;

    PiecesGuard guard(run);
    std::vector<c_polygon*>& pieces = guard.pieces;
    prepare_skeleton(run);
    if (!decompose(run, pieces)) throw InvalidInput(run.deco.log.last_error);

    std::string problem;
    if (!checkPieces(run.P, pieces, (double)tau, problem)) throw std::runtime_error(problem);

    Result result;
    for (c_polygon* p : pieces) {
        Piece piece;
        bool outer = true;
        for (const c_ply& ring : *p) {
            if (outer) piece.polygon.outer = ringOf(ring, scale);
            else piece.polygon.holes.push_back(ringOf(ring, scale));
            outer = false;
        }
        auto known = run.deco.piece_concavity.find(p);
        float c = known != run.deco.piece_concavity.end() ? known->second : measureConcavity(*p, tau);
        piece.concavity = (double)c / scale;
        if (options.skeleton) {
            auto rec = run.deco.skeleton.sem_map.find(p);
            if (rec != run.deco.skeleton.sem_map.end() && rec->second != nullptr)
                piece.skeleton = skeletonOf(rec->second->skeleton, scale);
        }
        result.pieces.push_back(std::move(piece));
    }
    for (const c_diagonal& cut : run.deco.cuts) {
        Cut c;
        c.a = refOf(cut.getV1());
        c.b = refOf(cut.getV2());
        c.from = toCaller(cut.getV1()->getPos(), scale);
        c.to = toCaller(cut.getV2()->getPos(), scale);
        result.cuts.push_back(c);
    }
    result.warnings = run.deco.log.warnings;
    return result;
}

}  // namespace quor2d
