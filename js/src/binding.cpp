// The WebAssembly entry point of the JavaScript package: one function that
// takes the rings as flat arrays and returns plain JavaScript values; the
// ES module (index.js) turns rings or GeoJSON into these and back.
//
// Errors do not cross into JavaScript as C++ exceptions: the library's
// exceptions are caught here and returned as {error, kind} (with code, rings
// and where for bad input), which index.js throws as an Error with the same
// text.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"

using emscripten::val;

namespace {

// A copy of n values at p as a new typed array of the given type.
template <typename T>
val typedArray(const T* p, std::size_t n) {
    return val(emscripten::typed_memory_view(n, p)).call<val>("slice");
}

// A ring as a flat Float64Array x0, y0, x1, y1, ...
val flatRing(const quor2d::Ring& ring) {
    std::vector<double> xy;
    xy.reserve(ring.size() * 2);
    for (const quor2d::Point& p : ring) {
        xy.push_back(p[0]);
        xy.push_back(p[1]);
    }
    return typedArray(xy.data(), xy.size());
}

val pieceValue(const quor2d::Piece& piece) {
    val holes = val::array();
    for (const quor2d::Ring& h : piece.polygon.holes) holes.call<void>("push", flatRing(h));
    std::vector<std::uint32_t> edges;
    for (const auto& e : piece.skeleton.edges) {
        edges.push_back(static_cast<std::uint32_t>(e[0]));
        edges.push_back(static_cast<std::uint32_t>(e[1]));
    }
    val v = val::object();
    v.set("outer", flatRing(piece.polygon.outer));
    v.set("holes", holes);
    v.set("concavity", piece.concavity);
    v.set("skeletonNodes", flatRing(piece.skeleton.nodes));
    v.set("skeletonEdges", typedArray(edges.data(), edges.size()));
    return v;
}

val resultValue(const quor2d::Result& r) {
    val pieces = val::array();
    for (const quor2d::Piece& p : r.pieces) pieces.call<void>("push", pieceValue(p));
    std::vector<double> ends;
    std::vector<std::int32_t> refs;
    for (const quor2d::Cut& c : r.cuts) {
        ends.insert(ends.end(), {c.from[0], c.from[1], c.to[0], c.to[1]});
        refs.insert(refs.end(),
                    {c.a.ring, static_cast<std::int32_t>(c.a.index), c.b.ring, static_cast<std::int32_t>(c.b.index)});
    }
    val warnings = val::array();
    for (const std::string& w : r.warnings) warnings.call<void>("push", val(w));
    std::vector<std::int32_t> filled(r.filled_holes.begin(), r.filled_holes.end());
    val v = val::object();
    v.set("filledHoles", typedArray(filled.data(), filled.size()));
    v.set("pieces", pieces);
    v.set("cutEnds", typedArray(ends.data(), ends.size()));
    v.set("cutVertices", typedArray(refs.data(), refs.size()));
    v.set("warnings", warnings);
    return v;
}

val failure(const char* kind, const std::string& text) {
    val v = val::object();
    v.set("kind", val(kind));
    v.set("error", val(text));
    return v;
}

// coords: Float64Array of x, y pairs of all rings, outer ring first;
// sizes: the number of points of each ring (the first is the outer ring).
val decompose(val coords, val sizes, double tau, bool iterate, bool skeleton, bool keepHoles) {
    try {
        const std::vector<double> xy = emscripten::convertJSArrayToNumberVector<double>(coords);
        const std::vector<double> counts = emscripten::convertJSArrayToNumberVector<double>(sizes);
        quor2d::Polygon polygon;
        std::size_t at = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const std::size_t n = static_cast<std::size_t>(counts[k]);
            if (n > (xy.size() - at) / 2) return failure("TypeError", "ring sizes exceed the coordinates");
            quor2d::Ring ring(n);
            for (std::size_t i = 0; i < n; ++i, at += 2) ring[i] = {xy[at], xy[at + 1]};
            if (k == 0) polygon.outer = std::move(ring);
            else polygon.holes.push_back(std::move(ring));
        }
        quor2d::Options options;
        options.tau = tau;
        options.iterate = iterate;
        options.skeleton = skeleton;
        options.keep_holes = keepHoles;
        return resultValue(quor2d::decompose(polygon, options));
    } catch (const quor2d::InvalidInput& e) {
        val v = failure("InvalidInput", e.what());
        v.set("code", val(quor2d::codeName(e.code())));
        val rings = val::array();
        for (int r : e.rings()) rings.call<void>("push", val(r));
        v.set("rings", rings);
        if (e.where()) {
            val where = val::array();
            where.call<void>("push", val((*e.where())[0]));
            where.call<void>("push", val((*e.where())[1]));
            v.set("where", where);
        } else {
            v.set("where", val::null());
        }
        return v;
    } catch (const std::bad_alloc&) {
        return failure("RangeError", "out of memory");
    } catch (const std::exception& e) {
        return failure("Error", e.what());
    }
}

}  // namespace

EMSCRIPTEN_BINDINGS(quor2d) { emscripten::function("decompose", &decompose); }
