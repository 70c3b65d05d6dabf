// The run driver and the exporters.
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

#include "src/SE2d.h"
#include "src/SE2d_skeleton.h"
#include "src/input_check.h"
#include "src/piece_check.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/touch_split.h"
#include "svg/svg.h"

RunContext::RunContext() : quor(deco) {}

RunContext::~RunContext() {
    P.destroy();
    Q.destroy();
    deco.skeleton.extractor = nullptr;
    delete extractor;
}

void RunContext::reset() {
    param = Quor_Param();
    draw = Draw_Options();
    P.destroy();
    Q.destroy();
    P = c_polygon();
    Q = c_polygon();
    scale = 0;
    output_failures = 0;
    deco.pocket_cache = c_pocket_cache();
    deco.bridge_levels = Draw_Decoration::level_setting();
}

bool prepareInput(c_polygon& P, bool negate, const std::string& name, c_run_log* log, bool markIds,
                  double* scaleUsed, c_run_limit* limit) {
    c_run_log echo;
    c_run_log& out = log != nullptr ? *log : echo;
    if (P.empty()) {
        out.error("no ring in polygon (" + name + ")");
        return false;
    }
    // The unit scale of the rings as read: repairs and vertices added where
    // rings touch must not change it.
    double scale = P.unitScale();
    if (scale == 0) {
        // Either every vertex of the first ring is at one point, or its size
        // leaves the range of single precision, in which the radius and the
        // factor are taken.
        if (!P.firstRingHasExtent()) {
            out.error("first ring has no extent (" + name + ")");
        } else {
            std::ostringstream text;
            text << "first ring cannot be scaled to unit size: its radius " << P.firstRingRadius()
                 << " is out of the range of single precision (" << name << ")";
            out.error(text.str());
        }
        return false;
    }

    // Reported vertex numbers name the vertices as read, whatever the
    // repairs below remove or add.
    if (markIds) markInputIds(P);

    // Repair harmless degeneracies, refuse rings that form no polygon with holes.
    std::string problem;
    c_input_repair repaired;
    repaired.log = &out;
    if (!checkInput(P, problem, &repaired, limit)) {
        out.error("invalid polygon (" + name + "): " + problem);
        return false;
    }
    if (repaired.near_contacts > 0)
        out.warning("! Warning: ", "joined " + std::to_string(repaired.near_contacts) +
                                       " vertices to rings they nearly touched (" + name + ")");
    if (repaired.dropped_holes > 0)
        out.warning("! Warning: ", "dropped " + std::to_string(repaired.dropped_holes) + " holes without area (" +
                                       name + ")");
    if (repaired.duplicates + repaired.spikes > 0)
        out.warning("! Warning: ", "removed " + std::to_string(repaired.duplicates) + " repeated vertices and " +
                                       std::to_string(repaired.spikes) + " zero-width spikes (" + name + ")");

    // Unit size: scaled about the origin by the first ring's radius as read.
    P.normalize(scale);
    if (scaleUsed != nullptr) *scaleUsed = scale;

    // Reflection through the origin.
    if (negate) P.negate();

    // Outer boundary first: swap the first POUT ring to the front.
    if (P.front().getType() != c_ply::POUT) {
        auto out = std::find_if(std::next(P.begin()), P.end(),
                                [](const c_ply& r) { return r.getType() == c_ply::POUT; });
        if (out != P.end()) std::iter_swap(P.begin(), out);
    }
    // Holes alone enclose nothing: there is no piece to make.
    if (P.front().getType() != c_ply::POUT) {
        out.error("no outer boundary in polygon (" + name + ")");
        return false;
    }

    // Tiny holes: twice-area below 0.01 R^2, R the radius of the first ring.
    float R = P.front().getRadius();
    float tiny = 0.01f * R * R;
    for (c_ply& ply : P) {
        if (ply.getType() == c_ply::POUT) continue;
        if (std::fabs((double)ply.getArea()) < (double)tiny) ply.is_tiny = true;
    }
    return true;
}

bool prepareInput(RunContext& run, bool markIds) {
    return prepareInput(run.P, run.draw.negate, run.param.filename, &run.deco.log, markIds, &run.scale,
                        &run.deco.limit);
}

namespace {

// Writes the vertex-index pairs of cuts to "eid.txt"; ids, when given, maps
// vertices to their ids in the input (others keep their own).
bool saveCutIds(RunContext& run, const std::vector<c_diagonal>& cuts,
                const std::vector<std::pair<const ply_vertex*, int>>* ids);

// The numbers eid.txt gives vertices of P: a vertex's position in its ring
// as read, counted over the rings of P in the order the file lists them;
// vertices added since reading (where rings touch) are numbered after all of
// those, in ring order.
// Indexed by the polygon-wide vid of P.
std::vector<int> inputNumbers(c_polygon& P);

// Decomposes an input whose rings touch: split into parts with disjoint
// rings, each decomposed on its own. False (after one error line) when the
// input cannot be split.
bool decomposeTouching(RunContext& run, c_polygon& source, std::vector<c_polygon*>& pieces);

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

void prepare_skeleton(RunContext& run) {
    SE2d& se = run.deco.skeleton;
    delete run.extractor;
    run.extractor = ES_Factory::create_ES("PA");
    se.extractor = run.extractor;
    se.quality = nullptr;
    se.begin();
}

void finish_skeleton(RunContext& run) {
    run.deco.skeleton.extractor = nullptr;
    delete run.extractor;
    run.extractor = nullptr;
}

namespace {

// The first pass of the global decomposer over one polygon: its cuts, and its
// feature points and concavities for the drawings.
void firstPass(RunContext& run, c_polygon& polygon, double tau) {
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    quor.clear();
    quor.cuts.clear();
    quor.build(polygon, tau, true);
    for (ply_vertex* v : quor.pms) draw_decoration.feature_points.push_back(v);
    for (ply_vertex* v : quor.inner_pms) draw_decoration.feature_points.push_back(v);
    updateMINMAXConcavity(quor);
    polygon.build_all();
}

bool decomposeTouching(RunContext& run, c_polygon& source, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.param.tau;
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    c_touch_split split;
    std::string problem;
    const std::vector<int> numbers = inputNumbers(source);
    // The input vertex every vertex of the source stands for, by vid.
    std::vector<std::pair<int, int>> given(numbers.size(), std::make_pair(-1, -1));
    for (const c_ply& ring : source) {
        const ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            if (v->getVID() >= 0 && v->getVID() < (int)given.size()) given[v->getVID()] = {v->input_ring, v->input_id};
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
    }
    bool ok;
    {
        // The parts are made of new vertices while the split runs.
        c_relinking relinking(draw_decoration);
        ok = splitAtTouches(source, split, problem);
    }
    // The split knows the parts' vertices by the source's vids.
    for (auto& known : split.input_id) {
        if (known.second < 0 || known.second >= (int)numbers.size()) continue;
        ply_vertex* v = const_cast<ply_vertex*>(known.first);
        v->input_ring = given[known.second].first;
        v->input_id = given[known.second].second;
        known.second = numbers[known.second];
    }
    if (!ok) {
        run.deco.log.error("invalid polygon (" + run.param.filename + "): " + problem);
        return false;
    }
    // The chords come first in the cut lists: the cuts of the first pass of
    // every part follow them.
    std::vector<c_diagonal> firstCuts = split.chords;
    draw_decoration.cuts.insert(draw_decoration.cuts.end(), split.chords.begin(), split.chords.end());
    if (run.param.iterate) run.deco.log.note("iteratively decomposing...");
    for (size_t k = 0; k < split.parts.size(); ++k) {
        c_polygon* part = split.parts[k];
        // Every part starts a skeleton record of its own.
        std::vector<c_polygon*> mine;
        // Stopped on the way, while the run's polygons are whole (see
        // c_relinking): the part's pieces go with the others, the part
        // itself unless it is one of them and the parts not reached are
        // released.
        auto stopped = [&]() {
            if (draw_decoration.whole()) {
                pieces.insert(pieces.end(), mine.begin(), mine.end());
                for (size_t j = k; j < split.parts.size(); ++j) {
                    if (j == k && std::find(mine.begin(), mine.end(), part) != mine.end()) continue;
                    split.parts[j]->destroy();
                    delete split.parts[j];
                }
            }
            split.parts.clear();
        };
        c_on_unwind<decltype(stopped)> guard(stopped);
        firstPass(run, *part, tau);
        firstCuts.insert(firstCuts.end(), quor.cuts.begin(), quor.cuts.end());
        if (run.param.iterate)
            iterativeDecompose(*part, quor.cuts, tau, mine, draw_decoration.cuts, draw_decoration, true);
        else
            decomposeMoreTimes(*part, quor.cuts, tau, mine, draw_decoration.cuts, draw_decoration, true, 0);
        pieces.insert(pieces.end(), mine.begin(), mine.end());
        // The next part's decomposition ends by extracting the skeletons of
        // all records, this part's too; their polygons are final now, so
        // they are extracted once here and left alone from then on.
        if (k + 1 < split.parts.size()) draw_decoration.skeleton.settle();
        if (std::find(mine.begin(), mine.end(), part) == mine.end()) delete part;
    }
    split.parts.clear();  // now pieces, or released above
    if (run.write_files) saveCutIds(run, firstCuts, &split.input_id);
    return true;
}

}  // namespace

namespace {

// Whether the vertices of P carry the numbers 0, 1, 2, ... ring by ring from
// each head, as in a copy of P.
bool numberedInWalkOrder(const c_polygon& P) {
    int k = 0;
    for (const c_ply& ring : P) {
        const ply_vertex* v = ring.getHead();
        if (v == nullptr) continue;
        do {
            if (v->getVID() != k++) return false;
            v = v->getNext();
        } while (v != nullptr && v != ring.getHead());
    }
    return true;
}

}  // namespace

bool decompose(RunContext& run, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.param.tau;
    c_quor& quor = run.quor;
    Draw_Decoration& draw_decoration = run.deco;
    if (hasTouchingRings(run.P)) {
        // The split reads its source and builds parts of its own; a copy of
        // the input is made only where it would number the vertices
        // differently (a copy numbers them ring by ring from each head).
        bool ok;
        if (numberedInWalkOrder(run.P)) {
            ok = decomposeTouching(run, run.P, pieces);
        } else {
            c_polygon copy;
            copy.copy(run.P);
            // The split only reads the copy.
            auto stopped = [&copy]() { copy.destroy(); };
            c_on_unwind<decltype(stopped)> guard(stopped);
            ok = decomposeTouching(run, copy, pieces);
            copy.destroy();
        }
        run.deco.log.note("component number " + std::to_string(pieces.size()));
        draw_decoration.pieces = pieces;
        return ok;
    }

    c_polygon* copy = new c_polygon();
    copy->copy(run.P);
    // Stopped on the way, while the run's polygons are whole (see
    // c_relinking): the copy goes with the pieces when it is one of them,
    // otherwise (emptied by a split, or not cut yet) it is released here.
    auto stopped = [&]() {
        if (draw_decoration.whole() && std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) {
            copy->destroy();
            delete copy;
        }
    };
    c_on_unwind<decltype(stopped)> guard(stopped);
    firstPass(run, *copy, tau);
    const std::vector<int> numbers = inputNumbers(*copy);
    // An end shared by several cuts is listed once per cut, always with the
    // same number.
    std::vector<std::pair<const ply_vertex*, int>> ids;
    for (const c_diagonal& cut : quor.cuts)
        for (const ply_vertex* v : {cut.getV1(), cut.getV2()})
            if (v->getVID() >= 0 && v->getVID() < (int)numbers.size()) ids.push_back(std::make_pair(v, numbers[v->getVID()]));
    std::sort(ids.begin(), ids.end(),
              [](const std::pair<const ply_vertex*, int>& a, const std::pair<const ply_vertex*, int>& b) {
                  return std::less<const ply_vertex*>()(a.first, b.first);
              });
    if (run.write_files) saveCutIds(run, quor.cuts, &ids);

    if (run.param.iterate) {
        run.deco.log.note("iteratively decomposing...");
        iterativeDecompose(*copy, quor.cuts, tau, pieces, draw_decoration.cuts, draw_decoration, true);
    } else {
        decomposeMoreTimes(*copy, quor.cuts, tau, pieces, draw_decoration.cuts, draw_decoration, true, 0);
    }
    run.deco.log.note("component number " + std::to_string(pieces.size()));
    draw_decoration.pieces = pieces;

    // A copy that was split is empty now and referred to by nothing.
    if (std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) delete copy;
    return true;
}

int run_quor2d(RunContext& run) {
    run.output_failures = 0;
    prepare_skeleton(run);
    std::vector<c_polygon*> pieces;
    double start = wallClockMs();
    bool split = decompose(run, pieces);
    double end = wallClockMs();
    std::cerr << "- Compute Quor of " << run.param.filename << " with tau " << (double)run.param.tau
              << " takes " << end - start << " ms" << std::endl;
    // A cheap check of the result before it is written: every ring turns the
    // right way, the pieces add up to the input and nothing is nested or
    // covered where it must not be. The files are written
    // either way, but a broken result never ends as a success.
    std::string problem;
    bool valid = split && checkPieces(run.P, pieces, (double)run.param.tau, problem);
    if (split && !valid) run.deco.log.error(problem);
    estimate_COM_R_Box(run);
    export_files(run, pieces);

    releaseDecomposition(pieces, run.deco);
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
    if (run.draw.save_cuts) ok = saveDiagonals(run, run.deco.cuts, run.param.filename + ".seg.quor2d") && ok;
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
    __int128 sum = 0;
    long long px = 0, py = 0;  // the previous vertex, relative to the first
    const ply_vertex* v = h->getNext();
    while (v != nullptr && v != h) {
        long long x = 0, y = 0;
        if (!writtenUnits(v->getPos()[0], x) || !writtenUnits(v->getPos()[1], y)) return true;
        x -= x0;
        y -= y0;
        sum += (__int128)px * y - (__int128)py * x;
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
        if (run.deco.log.last_error.empty()) {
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
        pieces[i]->toSVG(shape);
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
    run.P.toSVG(input);
    bool ok = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string name = pieceFileName(run.param.filename, i, ".svg");
        svg::Polygon shape(svg::Fill(svg::Color(0, 255, 0)), svg::Stroke(m, svg::Color(0, 0, 0)));
        pieces[i]->toSVG(shape);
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
        out << a[0] << " " << a[1] << " " << b[0] << " " << b[1] << " " << "\n";
    }
    if (!writeOutputFile(run, path, out.str())) return false;
    std::cerr << "diagonals saved to " << path << "\n";
    return true;
}

bool save_cut(RunContext& run) { return saveCutIds(run, run.quor.cuts, nullptr); }

namespace {

std::vector<int> inputNumbers(c_polygon& P) {
    auto walk = [](c_ply& ring, const std::function<void(const ply_vertex*)>& f) {
        ply_vertex* v = ring.head;
        if (v == nullptr) return;
        do {
            f(v);
            v = v->next;
        } while (v != nullptr && v != ring.head);
    };
    int total = 0, top = -1;
    for (c_ply& ring : P) {
        total += ring.input_count;
        walk(ring, [&top](const ply_vertex* v) { top = std::max(top, v->getVID()); });
    }
    std::vector<int> numbers(top + 1, -1);
    // Vertices as read are counted over the rings in file order, which the
    // outer-boundary-first swap may have changed: each ring's offset is the
    // count of the rings before it in the file (those still in P).
    std::vector<std::pair<int, c_ply*>> order;  // (ring's place in the file, ring)
    for (c_ply& ring : P) {
        int file = INT_MAX;
        walk(ring, [&file](const ply_vertex* v) {
            if (v->input_id >= 0 && v->input_ring >= 0) file = std::min(file, v->input_ring);
        });
        order.push_back({file, &ring});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<int, c_ply*>& a, const std::pair<int, c_ply*>& b) { return a.first < b.first; });
    std::map<const c_ply*, int> offsetOf;
    int offset = 0;
    for (const auto& entry : order) {
        offsetOf[entry.second] = offset;
        offset += entry.second->input_count;
    }
    // Vertices added since reading follow all of those, in ring order of P.
    int added = 0;
    for (c_ply& ring : P) {
        const int ringOffset = offsetOf[&ring];
        walk(ring, [&](const ply_vertex* v) {
            int n = v->input_id >= 0 ? ringOffset + v->input_id : total + added++;
            if (v->getVID() >= 0) numbers[v->getVID()] = n;
        });
    }
    return numbers;
}

bool saveCutIds(RunContext& run, const std::vector<c_diagonal>& cuts,
                const std::vector<std::pair<const ply_vertex*, int>>* ids) {
    auto id = [ids](const ply_vertex* v) {
        if (ids != nullptr)
            if (const std::pair<const ply_vertex*, int>* e = findInputId(*ids, v)) return e->second;
        return v->getVID();
    };
    std::ostringstream out;
    for (const c_diagonal& cut : cuts) out << (uint32_t)id(cut.getV1()) << " " << (uint32_t)id(cut.getV2()) << "\n";
    return writeOutputFile(run, "eid.txt", out.str());
}

}  // namespace
