// The command-line run and the exporters.
#include "src/run.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "src/piece_check.h"
#include "src/poly_format.h"
#include "src/quor_use.h"
#include "svg/svg.h"

namespace quor2d::cli {

using namespace quor2d::detail;

RunContext::~RunContext() { Q.destroy(); }

void RunContext::reset() {
    param = Quor_Param();
    draw = Draw_Options();
    P.destroy();
    Q.destroy();
    P = c_polygon();
    Q = c_polygon();
    scale = 0;
    output_failures = 0;
    state.pocket_cache = c_pocket_cache();
    state.bridge_levels = RunState::level_setting();
}

namespace {

// Hands the command line's settings to the decomposition run.
void takeSettings(RunContext& run) {
    run.name = run.param.filename;
    run.tau = run.param.tau;
    run.iterate = run.param.iterate != 0;
    run.negate = run.draw.negate;
}

// Writes the vertex-index pairs of cuts to "eid.txt".
bool saveCutIds(RunContext& run, const cut_id_list& cuts) {
    std::ostringstream out;
    for (const std::pair<int, int>& cut : cuts) out << (uint32_t)cut.first << " " << (uint32_t)cut.second << "\n";
    return writeOutputFile(run, "eid.txt", out.str());
}

}  // namespace

bool prepareInput(RunContext& run, bool markIds) {
    takeSettings(run);
    return prepareInput(static_cast<DecompositionRun&>(run), markIds);
}

bool decompose(RunContext& run, std::vector<c_polygon*>& pieces) {
    takeSettings(run);
    if (run.write_files) run.first_cuts = [&run](const cut_id_list& cuts) { saveCutIds(run, cuts); };
    else run.first_cuts = nullptr;
    return decompose(static_cast<DecompositionRun&>(run), pieces);
}

namespace {

double wallClockMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return ((double)tv.tv_sec * 1000000.0 + (double)tv.tv_usec) / 1000.0;
}

// The drawing frame shared by every drawing of a run: the box of run.P with
// a margin of 1/200 of its width, y pointing up.
svg::Layout drawingFrame(RunContext& run, double& margin) {
    const double* box = run.P.getBBox();
    double w = box[1] - box[0];
    double h = box[3] - box[2];
    margin = w / 200;
    svg::Layout layout;
    layout.canvas_width = 800;
    layout.canvas_height = 800;
    layout.view_x = box[0] - margin;
    layout.view_y = margin - box[2];
    layout.view_width = w + 2 * margin;
    layout.view_height = h + 2 * margin;
    layout.scale = 1;
    layout.offset = svg::Point(0, 0);
    layout.origin_corner = svg::Layout::BottomLeft;
    return layout;
}

}  // namespace

bool writeOutputFile(RunContext& run, const std::string& name, const std::string& content) {
    errno = 0;
    FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) {
        int err = errno;
        std::cerr << "! Error: cannot write " << name << ": " << std::strerror(err) << std::endl;
        ++run.output_failures;
        return false;
    }
    size_t written = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
    int err = (written == content.size()) ? 0 : (errno ? errno : EIO);
    if (std::fflush(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) {
        std::cerr << "! Error: cannot write " << name << ": " << std::strerror(err) << std::endl;
        ++run.output_failures;
        return false;
    }
    return true;
}

std::string pieceFileName(const std::string& path, size_t index, const std::string& ext) {
    std::ostringstream name;
    name << path << "_" << std::setw(5) << std::setfill('0') << index << ext;
    return name.str();
}

int run_quor2d(RunContext& run) {
    run.output_failures = 0;
    prepare_skeleton(run);
    std::vector<c_polygon*> pieces;
    double start = wallClockMs();
    bool split = decompose(run, pieces);
    double end = wallClockMs();
    std::cerr << "- Compute Quor of " << run.param.filename << " with tau " << (double)run.param.tau << " takes "
              << end - start << " ms" << std::endl;
    // A cheap check of the result before it is written: every ring turns the
    // right way, the pieces add up to the input and nothing is nested or
    // covered where it must not be. The files are written
    // either way, but a broken result never ends as a success.
    std::string problem;
    bool valid = split && checkPieces(run.P, pieces, (double)run.param.tau, problem);
    if (split && !valid) run.state.log.error(problem);
    estimate_COM_R_Box(run);
    export_files(run, pieces);

    releaseDecomposition(pieces, run.state);
    finish_skeleton(run);
    std::cout.flush();
    return (run.output_failures > 0 || !valid) ? 1 : 0;
}

void estimate_COM_R_Box(RunContext& run) {
    run.P.buildBoxAndCenter();
    run.Q.buildBoxAndCenter();
}

bool export_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    bool ok = true;
    if (run.param.export_polys) ok = export_individual_files(run, pieces) && ok;
    if (run.param.export_svg) {
        ok = export_all_svg_files(run, pieces) && ok;
        ok = export_individual_svg_files(run, pieces) && ok;
    }
    if (run.draw.save_cuts) ok = saveDiagonals(run, run.state.drawing.cuts, run.param.filename + ".seg.quor2d") && ok;
    return ok;
}

namespace {

// A coordinate as a piece file writes it (fixed, 7 decimals), in units of
// 1e-7; false when it is too large for the exact sums below.
bool writtenUnits(double x, long long& units) {
    if (!(std::fabs(x) < 1e8)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7f", x);
    long long v = 0;
    bool negative = false;
    for (const char* c = buf; *c != 0; ++c) {
        if (*c == '-') negative = true;
        else if (*c >= '0' && *c <= '9') v = v * 10 + (*c - '0');
    }
    units = negative ? -v : v;
    return true;
}

// Whether a ring of a piece keeps its orientation once its coordinates are
// rounded to the 7 decimals of a piece file: an outer ring keeps a positive
// area, a hole a negative one. A ring narrower than that rounding (a sliver
// a few 1e-8 wide) is written flat or turned over, which no reader takes for
// the piece. Rings whose area clearly exceeds what the rounding can change
// pass at once; the others are summed exactly in units of 1e-7 (rings with
// coordinates beyond 1e8 are not judged).
bool keepsAreaWhenWritten(const c_ply& ring, bool outer) {
    double length = 0;
    double a2 = ringArea2(ring, &length);
    if (std::fabs(a2) > 1e-6 * length) return outer ? a2 > 0 : a2 < 0;
    const ply_vertex* h = ring.getHead();
    if (h == nullptr) return false;
    long long x0 = 0, y0 = 0;
    if (!writtenUnits(h->getPos()[0], x0) || !writtenUnits(h->getPos()[1], y0)) return true;
    // A 128-bit integer (a compiler extension) holds the exact sum.
    __extension__ typedef __int128 wide;
    wide sum = 0;
    long long px = 0, py = 0;  // the previous vertex, relative to the first
    const ply_vertex* v = h->getNext();
    while (v != nullptr && v != h) {
        long long x = 0, y = 0;
        if (!writtenUnits(v->getPos()[0], x) || !writtenUnits(v->getPos()[1], y)) return true;
        x -= x0;
        y -= y0;
        sum += (wide)px * y - (wide)py * x;
        px = x;
        py = y;
        v = v->getNext();
    }
    return outer ? sum > 0 : sum < 0;
}

}  // namespace

bool export_individual_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    bool ok = true;
    size_t thin = 0;
    std::string firstThin;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string name = pieceFileName(run.param.filename, i, ".poly");
        std::ostringstream out;
        out.setf(std::ios::fixed, std::ios::floatfield);
        out.precision(7);
        out << *static_cast<c_plylist*>(pieces[i]);
        if (writeOutputFile(run, name, out.str())) {
            std::cout << "- Saved: " << name << "\n";
        } else {
            ok = false;
        }
        bool outer = true;
        for (const c_ply& ring : *pieces[i]) {
            if (!keepsAreaWhenWritten(ring, outer)) {
                if (thin++ == 0) firstThin = name;
                break;
            }
            outer = false;
        }
    }
    // The pieces are right, but their files are not: a broken file never
    // ends as a success. A run that has already ended in an error (pieces
    // that fail the run's own check) keeps that one error line.
    if (thin > 0) {
        if (run.state.log.last_error.empty()) {
            if (thin == 1)
                std::cerr << "! Error: the piece in " << firstThin
                          << " is thinner than the 7 decimals of a piece file show: a ring of it has no area as written"
                          << std::endl;
            else
                std::cerr << "! Error: " << thin
                          << " pieces are thinner than the 7 decimals of a piece file show, the first in " << firstThin
                          << ": a ring of each has no area as written" << std::endl;
        }
        ++run.output_failures;
        ok = false;
    }
    return ok;
}

bool export_all_svg_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    double m = 0;
    svg::Layout layout = drawingFrame(run, m);
    std::string name = run.param.filename + "_quor2d.svg";
    svg::Document doc(name, layout);
    for (size_t i = 0; i < pieces.size(); ++i) {
        svg::Polygon shape(svg::Fill(svg::Color((int)(i % 15))), svg::Stroke(m, svg::Color(0, 0, 0)));
        svg::appendRings(*pieces[i], shape);
        doc << shape;
    }
    if (!writeOutputFile(run, name, doc.toString())) return false;
    std::cout << "- Saved: " << name << "\n";
    return true;
}

bool export_individual_svg_files(RunContext& run, std::vector<c_polygon*>& pieces) {
    double m = 0;
    svg::Layout layout = drawingFrame(run, m);
    svg::Polygon input(svg::Fill(svg::Color(255, 255, 0)), svg::Stroke(m / 2, svg::Color(0, 0, 0)));
    svg::appendRings(run.P, input);
    bool ok = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string name = pieceFileName(run.param.filename, i, ".svg");
        svg::Polygon shape(svg::Fill(svg::Color(0, 255, 0)), svg::Stroke(m, svg::Color(0, 0, 0)));
        svg::appendRings(*pieces[i], shape);
        svg::Document doc(name, layout);
        doc << input << shape;
        if (writeOutputFile(run, name, doc.toString())) {
            std::cout << "- Saved: " << name << "\n";
        } else {
            ok = false;
        }
    }
    return ok;
}

bool saveDiagonals(RunContext& run, const std::vector<c_diagonal>& cuts, const std::string& path) {
    std::ostringstream out;
    out << "1\n" << cuts.size() << " 3\n";
    for (const c_diagonal& cut : cuts) {
        const Point2d& a = cut.getV1()->getPos();
        const Point2d& b = cut.getV2()->getPos();
        out << a[0] << " " << a[1] << " " << b[0] << " " << b[1] << " "
            << "\n";
    }
    if (!writeOutputFile(run, path, out.str())) return false;
    std::cerr << "diagonals saved to " << path << "\n";
    return true;
}

bool save_cut(RunContext& run) {
    cut_id_list ids;
    for (const c_diagonal& cut : run.quor.cuts)
        ids.push_back(std::make_pair(cut.getV1()->getVID(), cut.getV2()->getVID()));
    return saveCutIds(run, ids);
}

}  // namespace quor2d::cli
