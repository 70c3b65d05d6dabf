#include "src/decompose_run.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "src/SE2d.h"
#include "src/SE2d_skeleton.h"
#include "src/input_check.h"
#include "src/run_log.h"
#include "src/touch_split.h"
#include "src/triangle_locator.h"

namespace quor2d::detail {

DecompositionRun::DecompositionRun() : quor(state) {}

DecompositionRun::~DecompositionRun() {
    P.destroy();
    state.skeleton.extractor = nullptr;
    delete extractor;
    releaseThreadCaches();
}

void releaseThreadCaches() {
    clearTriangulationMemo();
    clearTriangleLocatorCache();
}

size_t threadCacheEntries() { return triangulationMemoEntries() + triangleLocatorCacheEntries(); }

bool acceptTau(float& tau) {
    if (std::isnan(tau) || std::isinf(tau) || tau < 0) return false;
    if (tau == 0) tau = 0;  // no negative zero
    return true;
}

std::string tauProblem(const std::string& got) { return "-tau must be a finite number >= 0 (got \"" + got + "\")"; }

bool prepareInput(c_polygon& P, bool negate, const std::string& name, c_run_log* log, bool markIds, double* scaleUsed,
                  c_run_limit* limit, c_input_problem* refusal) {
    c_run_log echo;
    c_run_log& out = log != nullptr ? *log : echo;
    c_input_problem problem;
    // One error line; the refusal goes to the caller.
    auto refuse = [&](quor2d::InvalidInput::Code code, const std::string& text, std::vector<int> rings) {
        out.error(text);
        problem.code = code;
        problem.text = text;
        problem.rings = std::move(rings);
        if (refusal != nullptr) *refusal = problem;
        return false;
    };
    using Code = quor2d::InvalidInput::Code;
    if (P.empty()) return refuse(Code::NoRing, "no ring in polygon (" + name + ")", {});
    // The unit scale of the rings as read: repairs and vertices added where
    // rings touch must not change it.
    double scale = P.unitScale();
    if (scale == 0) {
        // Either every vertex of the first ring is at one point, or its size
        // leaves the range of single precision, in which the radius and the
        // factor are taken.
        if (!P.firstRingHasExtent()) return refuse(Code::NoExtent, "first ring has no extent (" + name + ")", {0});
        std::ostringstream text;
        text << "first ring cannot be scaled to unit size: its radius " << P.firstRingRadius()
             << " is out of the range of single precision (" << name << ")";
        return refuse(Code::ScaleOutOfRange, text.str(), {0});
    }

    // Reported vertex numbers name the vertices as read, whatever the
    // repairs below remove or add.
    if (markIds) markInputIds(P);

    // Repair harmless degeneracies, refuse rings that form no polygon with holes.
    c_input_repair repaired;
    repaired.log = &out;
    if (!checkInput(P, problem, &repaired, limit)) {
        out.error("invalid polygon (" + name + "): " + problem.text);
        if (refusal != nullptr) *refusal = problem;
        return false;
    }
    if (repaired.near_contacts > 0)
        out.warning("! Warning: ", "joined " + std::to_string(repaired.near_contacts) +
                                       " vertices to rings they nearly touched (" + name + ")");
    if (repaired.dropped_holes > 0)
        out.warning("! Warning: ",
                    "dropped " + std::to_string(repaired.dropped_holes) + " holes without area (" + name + ")");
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
        auto outer =
            std::find_if(std::next(P.begin()), P.end(), [](const c_ply& r) { return r.getType() == c_ply::POUT; });
        if (outer != P.end()) std::iter_swap(P.begin(), outer);
    }
    // Holes alone enclose nothing: there is no piece to make.
    if (P.front().getType() != c_ply::POUT)
        return refuse(Code::NoOuterRing, "no outer boundary in polygon (" + name + ")", {});

    // Tiny holes: twice-area below 0.01 R^2, R the radius of the first ring.
    float R = P.front().getRadius();
    float tiny = 0.01f * R * R;
    for (c_ply& ply : P) {
        if (ply.getType() == c_ply::POUT) continue;
        if (std::fabs((double)ply.getArea()) < (double)tiny) ply.is_tiny = true;
    }
    return true;
}

bool prepareInput(DecompositionRun& run, bool markIds) {
    return prepareInput(run.P, run.negate, run.name, &run.state.log, markIds, &run.scale, &run.state.limit,
                        &run.refusal);
}

void prepare_skeleton(DecompositionRun& run) {
    SE2d& se = run.state.skeleton;
    delete run.extractor;
    run.extractor = ES_Factory::create_ES("PA");
    se.extractor = run.extractor;
    se.quality = nullptr;
    se.begin();
}

void finish_skeleton(DecompositionRun& run) {
    run.state.skeleton.extractor = nullptr;
    delete run.extractor;
    run.extractor = nullptr;
}

namespace {

// The numbers the first cuts give vertices of P: a vertex's position in its
// ring as read, counted over the rings of P in the order the file lists them;
// vertices added since reading (where rings touch) are numbered after all of
// those, in ring order.
// Indexed by the polygon-wide vid of P.
std::vector<int> inputNumbers(c_polygon& P);

// The ends of cuts as numbers; ids, when given, maps vertices to their
// numbers in the input (others keep their own vids).
cut_id_list cutIds(const std::vector<c_diagonal>& cuts, const std::vector<std::pair<const ply_vertex*, int>>* ids) {
    auto id = [ids](const ply_vertex* v) {
        if (ids != nullptr)
            if (const std::pair<const ply_vertex*, int>* e = findInputId(*ids, v)) return e->second;
        return v->getVID();
    };
    cut_id_list out;
    for (const c_diagonal& cut : cuts) out.push_back(std::make_pair(id(cut.getV1()), id(cut.getV2())));
    return out;
}

// The first pass of the global decomposer over one polygon: its cuts, and its
// feature points and concavities for the drawings.
void firstPass(DecompositionRun& run, c_polygon& polygon, double tau) {
    c_quor& quor = run.quor;
    DriverState& driver = run.state;
    quor.clear();
    quor.cuts.clear();
    quor.build(polygon, tau, true);
    for (ply_vertex* v : quor.pms) driver.drawing.feature_points.push_back(v);
    for (ply_vertex* v : quor.inner_pms) driver.drawing.feature_points.push_back(v);
    updateMINMAXConcavity(quor, driver);
    polygon.build_all();
}

bool decomposeTouching(DecompositionRun& run, c_polygon& source, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.tau;
    c_quor& quor = run.quor;
    DriverState& driver = run.state;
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
        c_relinking relinking(driver);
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
        run.state.log.error("invalid polygon (" + run.name + "): " + problem);
        // The input check leaves only touches that one cut separates: the
        // split refuses what it cannot separate and rings it finds crossing.
        run.refusal = c_input_problem();
        run.refusal.code = problem.rfind("no cut separates", 0) == 0 ? quor2d::InvalidInput::Code::TouchNotSeparable
                                                                     : quor2d::InvalidInput::Code::RingsCross;
        run.refusal.text = problem;
        return false;
    }
    // The chords come first in the cut lists: the cuts of the first pass of
    // every part follow them.
    std::vector<c_diagonal> firstCuts = split.chords;
    driver.drawing.cuts.insert(driver.drawing.cuts.end(), split.chords.begin(), split.chords.end());
    if (run.iterate) run.state.log.note("iteratively decomposing...");
    for (size_t k = 0; k < split.parts.size(); ++k) {
        c_polygon* part = split.parts[k];
        // Every part starts a skeleton record of its own.
        std::vector<c_polygon*> mine;
        // Stopped on the way, while the run's polygons are whole (see
        // c_relinking): the part's pieces go with the others, the part
        // itself unless it is one of them and the parts not reached are
        // released.
        auto stopped = [&]() {
            if (driver.whole()) {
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
        if (run.iterate) iterativeDecompose(*part, quor.cuts, tau, mine, driver.drawing.cuts, driver, true);
        else decomposeMoreTimes(*part, quor.cuts, tau, mine, driver.drawing.cuts, driver, true, 0);
        pieces.insert(pieces.end(), mine.begin(), mine.end());
        // The next part's decomposition ends by extracting the skeletons of
        // all records, this part's too; their polygons are final now, so
        // they are extracted once here and left alone from then on.
        if (k + 1 < split.parts.size()) driver.skeleton.settle();
        if (std::find(mine.begin(), mine.end(), part) == mine.end()) delete part;
    }
    split.parts.clear();  // now pieces, or released above
    if (run.first_cuts) run.first_cuts(cutIds(firstCuts, &split.input_id));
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

bool decompose(DecompositionRun& run, std::vector<c_polygon*>& pieces) {
    double tau = (double)run.tau;
    c_quor& quor = run.quor;
    DriverState& driver = run.state;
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
        run.state.log.note("component number " + std::to_string(pieces.size()));
        driver.drawing.pieces = pieces;
        return ok;
    }

    c_polygon* copy = new c_polygon();
    copy->copy(run.P);
    // Stopped on the way, while the run's polygons are whole (see
    // c_relinking): the copy goes with the pieces when it is one of them,
    // otherwise (emptied by a split, or not cut yet) it is released here.
    auto stopped = [&]() {
        if (driver.whole() && std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) {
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
            if (v->getVID() >= 0 && v->getVID() < (int)numbers.size())
                ids.push_back(std::make_pair(v, numbers[v->getVID()]));
    std::sort(ids.begin(), ids.end(),
              [](const std::pair<const ply_vertex*, int>& a, const std::pair<const ply_vertex*, int>& b) {
                  return std::less<const ply_vertex*>()(a.first, b.first);
              });
    if (run.first_cuts) run.first_cuts(cutIds(quor.cuts, &ids));

    if (run.iterate) {
        run.state.log.note("iteratively decomposing...");
        iterativeDecompose(*copy, quor.cuts, tau, pieces, driver.drawing.cuts, driver, true);
    } else {
        decomposeMoreTimes(*copy, quor.cuts, tau, pieces, driver.drawing.cuts, driver, true, 0);
    }
    run.state.log.note("component number " + std::to_string(pieces.size()));
    driver.drawing.pieces = pieces;

    // A copy that was split is empty now and referred to by nothing.
    if (std::find(pieces.begin(), pieces.end(), copy) == pieces.end()) delete copy;
    return true;
}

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
    std::stable_sort(order.begin(), order.end(), [](const std::pair<int, c_ply*>& a, const std::pair<int, c_ply*>& b) {
        return a.first < b.first;
    });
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

}  // namespace

}  // namespace quor2d::detail
