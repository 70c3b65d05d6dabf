// The library entry point: quor2d::decompose builds the internal polygon from
// the caller's rings, prepares it like the command line (checks, repairs,
// unit scale), runs the same decomposition and converts the pieces, cuts,
// concavities and skeletons back to the caller's coordinates.
#include "quor2d/quor2d.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "src/SE2d.h"
#include "src/main.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/run.h"

namespace quor2d {

namespace {

// The decomposition still keeps its state in process-wide records: one call
// at a time.
std::mutex g_run_mutex;

// The name messages give the input (the command line gives the file name).
const char* const kInputName = "input";

// Captures what the run writes to the standard streams.
class StreamCapture {
public:
    StreamCapture() : m_err(std::cerr.rdbuf(m_errText.rdbuf())), m_out(std::cout.rdbuf(m_outText.rdbuf())) {}
    ~StreamCapture() {
        std::cerr.rdbuf(m_err);
        std::cout.rdbuf(m_out);
    }
    // The lines written to the error stream since the last call.
    std::vector<std::string> takeErrorLines() {
        std::vector<std::string> lines;
        std::istringstream in(m_errText.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        m_errText.str("");
        m_outText.str("");
        return lines;
    }

private:
    std::ostringstream m_errText, m_outText;
    std::streambuf* m_err;
    std::streambuf* m_out;
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Sorts captured lines: warnings (prefix removed) to `warnings`; the first
// error's text (without "! Error: ") is returned in `error`.
void sortLines(const std::vector<std::string>& lines, std::vector<std::string>& warnings, std::string& error) {
    for (const std::string& line : lines) {
        if (startsWith(line, "! Error: ")) {
            if (error.empty()) error = line.substr(9);
        } else if (startsWith(line, "! Warning: ")) {
            warnings.push_back(line.substr(11));
        } else if (startsWith(line, "Warning: ")) {
            warnings.push_back(line.substr(9));
        } else if (startsWith(line, "warning! ")) {
            warnings.push_back(line.substr(9));
        } else if (startsWith(line, "error in resolving")) {
            warnings.push_back(line);
        }
    }
}

// The same-position test of the polygon reader.
bool samePosition(const Point& a, const Point& b, double tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// Appends one ring to P the way the reader does: consecutive repeated
// positions are skipped (with the reader's message), fewer than three
// distinct positions and coordinates that are not finite are refused. Every
// vertex keeps its ring and position as given.
void addRing(c_polygon& P, const Ring& ring, int ringIndex, c_ply::POLYTYPE type, double tol, int& vid,
             std::vector<std::string>& warnings) {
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
        if (!three) throw InvalidInput(at + "fewer than 3 distinct vertices");
    }
    c_ply ply(type);
    ply.beginPoly();
    const Point* last = nullptr;
    for (size_t i = 0; i < ring.size(); ++i) {
        if (last != nullptr && samePosition(ring[i], *last, tol)) {
            warnings.push_back("duplicated vertex");
            continue;
        }
        ply_vertex* v = ply.addVertex(ring[i][0], ring[i][1]);
        v->vid = vid++;
        v->input_ring = ringIndex;
        v->input_id = (int)i;
        last = &ring[i];
    }
    ply.endPoly();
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
        c_quor q;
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

}  // namespace

Result decompose(const Polygon& polygon, const Options& options) {
    float tau = (float)options.tau;
    if (std::isnan(tau) || std::isinf(tau) || tau < 0) {
        std::ostringstream text;
        text << "-tau must be a finite number >= 0 (got \"" << options.tau << "\")";
        throw InvalidInput(text.str());
    }
    if (tau == 0) tau = 0;  // no negative zero

    std::lock_guard<std::mutex> lock(g_run_mutex);
    Result result;
    resetSettings();
    quor_param.filename = kInputName;
    quor_param.tau = tau;
    quor_param.iterate = options.iterate ? 1 : 0;

    struct Cleanup {
        ~Cleanup() { resetSettings(); }
    } cleanup;

    // The rings, as the reader would build them from a file listing the
    // outer ring first.
    {
        std::vector<Point2d> first;
        for (const Point& p : polygon.outer) first.push_back(Point2d(p[0], p[1]));
        for (const Point& p : polygon.outer)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) first.clear();
        double tol = samePositionTolerance(first);
        int vid = 0;
        std::vector<std::string> notes;
        StreamCapture capture;
        addRing(g_P, polygon.outer, 0, c_ply::POUT, tol, vid, notes);
        for (size_t k = 0; k < polygon.holes.size(); ++k)
            addRing(g_P, polygon.holes[k], (int)k + 1, c_ply::PIN, tol, vid, notes);
        std::string error;
        std::vector<std::string> lines = capture.takeErrorLines();
        sortLines(lines, result.warnings, error);
        result.warnings.insert(result.warnings.end(), notes.begin(), notes.end());
    }

    double scale = 0;
    std::vector<c_polygon*> pieces;
    {
        StreamCapture capture;
        bool prepared = prepareInput(g_P, false, false, &scale);
        std::string error;
        sortLines(capture.takeErrorLines(), result.warnings, error);
        if (!prepared) throw InvalidInput(error);

        resetOutputFailures();
        prepare_skeleton();
        bool ok = decompose(pieces, false);
        std::vector<std::string> lines = capture.takeErrorLines();
        error.clear();
        sortLines(lines, result.warnings, error);
        if (!ok) {
            releaseDecomposition(pieces, draw_decoration.skeleton);
            finish_skeleton();
            throw InvalidInput(error);
        }
    }

    std::string problem;
    bool valid = checkPieces(getP(), pieces, (double)tau, problem);
    if (valid) {
        StreamCapture capture;  // a fresh decomposer may report as well
        for (c_polygon* p : pieces) {
            Piece piece;
            bool outer = true;
            for (const c_ply& ring : *p) {
                if (outer) piece.polygon.outer = ringOf(ring, scale);
                else piece.polygon.holes.push_back(ringOf(ring, scale));
                outer = false;
            }
            auto known = draw_decoration.piece_concavity.find(p);
            float c = known != draw_decoration.piece_concavity.end() ? known->second : measureConcavity(*p, tau);
            piece.concavity = (double)c / scale;
            if (options.skeleton) {
                auto rec = draw_decoration.skeleton.sem_map.find(p);
                if (rec != draw_decoration.skeleton.sem_map.end() && rec->second != nullptr)
                    piece.skeleton = skeletonOf(rec->second->skeleton, scale);
            }
            result.pieces.push_back(std::move(piece));
        }
        for (const c_diagonal& cut : draw_decoration.cuts) {
            Cut c;
            c.a = refOf(cut.getV1());
            c.b = refOf(cut.getV2());
            c.from = toCaller(cut.getV1()->getPos(), scale);
            c.to = toCaller(cut.getV2()->getPos(), scale);
            result.cuts.push_back(c);
        }
    }
    releaseDecomposition(pieces, draw_decoration.skeleton);
    finish_skeleton();
    if (!valid) throw std::runtime_error(problem);
    return result;
}

}  // namespace quor2d
