// Fuzz target: the whole decomposition of small polygons given as .poly
// text. Text that does not read, or that is no valid polygon with holes (by
// exact predicates and Boolean operations; rings may touch at points), is
// skipped; every other input is decomposed by the run
// driver at a tau chosen by the data, and its pieces must tile the input
// exactly. A crash, an assertion, a leak or a broken tiling is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "src/decompose_run.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "tests/random_polygon.h"

using namespace quor2d::detail;

namespace {

const double kTaus[] = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3};
const int kMaxVertices = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    rpoly::Shape prepared;
    {
        std::istringstream in(text);
        c_polygon P;
        std::string err;
        if (!readPolyStream(in, P, err)) return 0;
        bool ok = P.getSize() <= kMaxVertices && prepareInput(P, false);
        if (ok) prepared = rpoly::fromPolygon(P);
        P.destroy();
        if (!ok || !rpoly::isValidShapeWithTouches(prepared)) return 0;
    }
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    const double tau = kTaus[h % 7];
    const bool iterate = (h / 7) % 5 != 0;

    rpoly::Decomposition d = rpoly::decomposeText(text, tau, iterate);
    if (!d.read) {
        std::fprintf(stderr, "fuzz_decompose: a valid polygon was refused: %s\n", d.error.c_str());
        std::abort();
    }
    rpoly::TilingResult t = rpoly::checkTiling(d.input, d.pieces, tau);
    if (!t.ok) {
        std::fprintf(stderr, "fuzz_decompose: tau %g%s: %zu pieces do not tile the input: %s\n", tau,
                     iterate ? "" : " (-ite)", d.pieces.size(), t.problem.c_str());
        std::abort();
    }
    return 0;
}
