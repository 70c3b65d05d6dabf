// quor2d._quor2d: the compiled part of the Python package quor2d. It takes
// plain arrays and returns plain arrays, lists and dicts; quor2d/__init__.py
// turns shapely geometry into these and back.
//
// The input is copied into C++ values first; decompose() then runs without
// the GIL, so that threads decomposing different polygons run at once. On
// the main thread the call takes the GIL about every 50 ms to run the
// signal handlers: Ctrl-C (KeyboardInterrupt) or any exception of a handler
// stops the call and is raised as it is.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <Python.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "quor2d/quor2d.h"
#include "src/api_hooks.h"

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// An (n, 2) array of points, n >= 0; anything else raises ValueError.
quor2d::Ring toRing(const py::handle& obj, const std::string& what) {
    DoubleArray a;
    try {
        // The cast goes through NumPy's conversion, so nested lists and integer arrays are
        // accepted as well as double arrays.
        a = py::cast<DoubleArray>(obj);
    } catch (const py::cast_error&) {
        throw py::value_error(what + " must be an array of (x, y) points");
    }
    // Emptiness has to be tested before the shape: an empty Python list converts to a
    // one-dimensional array of shape (0,), which the next check would reject. An empty ring is
    // passed on for the library to judge.
    if (a.size() == 0) return {};
    if (a.ndim() != 2 || a.shape(1) != 2)
        throw py::value_error(what + " must be an array of (x, y) points (shape (n, 2))");
    // Element access through this view does no bounds checks, so the loop relies on the shape
    // check above for its two columns.
    auto v = a.unchecked<2>();
    quor2d::Ring ring(static_cast<std::size_t>(v.shape(0)));
    for (py::ssize_t i = 0; i < v.shape(0); ++i) ring[i] = {v(i, 0), v(i, 1)};
    return ring;
}

// Copies the points into a new (n, 2) array. No points give shape (0, 2) rather than (0,), so
// callers can index columns without a special case.
py::array_t<double> pointArray(const std::vector<quor2d::Point>& pts) {
    py::array_t<double> a({static_cast<py::ssize_t>(pts.size()), py::ssize_t(2)});
    auto m = a.mutable_unchecked<2>();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        m(i, 0) = pts[i][0];
        m(i, 1) = pts[i][1];
    }
    return a;
}

// Every key is present for every piece: with the skeleton switched off, both skeleton arrays
// simply have zero rows. Each edge row holds two row numbers of skeleton_nodes.
py::dict pieceDict(const quor2d::Piece& piece) {
    py::list holes;
    for (const quor2d::Ring& h : piece.polygon.holes) holes.append(pointArray(h));
    const auto& edges = piece.skeleton.edges;
    py::array_t<std::int64_t> e({static_cast<py::ssize_t>(edges.size()), py::ssize_t(2)});
    auto m = e.mutable_unchecked<2>();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        m(i, 0) = static_cast<std::int64_t>(edges[i][0]);
        m(i, 1) = static_cast<std::int64_t>(edges[i][1]);
    }
    py::dict d;
    d["outer"] = pointArray(piece.polygon.outer);
    d["holes"] = holes;
    d["concavity"] = piece.concavity;
    d["skeleton_nodes"] = pointArray(piece.skeleton.nodes);
    d["skeleton_edges"] = e;
    return d;
}

py::dict resultDict(const quor2d::Result& r) {
    py::list pieces;
    for (const quor2d::Piece& p : r.pieces) pieces.append(pieceDict(p));
    const py::ssize_t n = static_cast<py::ssize_t>(r.cuts.size());
    py::array_t<double> ends({n, py::ssize_t(2), py::ssize_t(2)});
    py::array_t<std::int64_t> refs({n, py::ssize_t(2), py::ssize_t(2)});
    auto me = ends.mutable_unchecked<3>();
    auto mr = refs.mutable_unchecked<3>();
    for (py::ssize_t i = 0; i < n; ++i) {
        const quor2d::Cut& c = r.cuts[i];
        for (int k = 0; k < 2; ++k) {
            me(i, 0, k) = c.from[k];
            me(i, 1, k) = c.to[k];
        }
        mr(i, 0, 0) = c.a.ring;
        mr(i, 0, 1) = c.a.index;
        mr(i, 1, 0) = c.b.ring;
        mr(i, 1, 1) = c.b.index;
    }
    py::list warnings;
    for (const std::string& w : r.warnings) warnings.append(py::str(w));
    py::dict d;
    d["pieces"] = pieces;
    d["cut_ends"] = ends;
    d["cut_vertices"] = refs;
    d["warnings"] = warnings;
    py::list filled;
    for (int k : r.filled_holes) filled.append(k);
    d["filled_holes"] = filled;
    return d;
}

// Whether the calling thread is the interpreter's main thread, the only one
// that runs signal handlers.
bool onMainThread() {
    py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

py::dict decompose(const py::handle& outer, const py::iterable& holes, double tau, bool iterate, bool skeleton,
                   bool keep_holes, const py::object& timeout, unsigned long failAtCheck) {
    quor2d::Polygon polygon;
    polygon.outer = toRing(outer, "the outer ring");
    std::size_t k = 0;
    for (const py::handle h : holes) {
        ++k;
        polygon.holes.push_back(toRing(h, "hole " + std::to_string(k)));
    }
    quor2d::Options options;
    options.tau = tau;
    options.iterate = iterate;
    options.skeleton = skeleton;
    options.keep_holes = keep_holes;
    if (!timeout.is_none()) {
        double seconds = timeout.cast<double>();
        if (!(seconds > 0)) throw py::value_error("timeout must be a number of seconds > 0, or None");
        options.time_budget = seconds;
    }
    // The signal handlers run (and may raise) with the GIL taken for a
    // moment; their exception is left set and raised once the call is over.
    bool signalled = false;
    if (onMainThread()) {
        options.interrupt = [&signalled]() {
            py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() == 0) return false;
            signalled = true;
            return true;
        };
    }

    quor2d::Result result;
    try {
        py::gil_scoped_release unlocked;
        quor2d::detail::TestHooks hooks;
        hooks.fail_at_check = failAtCheck;
        result = quor2d::detail::decompose(polygon, options, hooks);
    } catch (const quor2d::Cancelled&) {
        if (signalled) throw py::error_already_set();
        throw;
    }
    return resultDict(result);
}

// quor2d.InvalidInput, made once when the module is imported and held by it
// for the life of the process.
PyObject* invalidInputType = nullptr;

// Raises quor2d::InvalidInput as quor2d.InvalidInput (a ValueError with the
// same message) with the refusal's fields: code (the code's name), rings
// (a list of ring numbers, 0 the outer ring) and where ((x, y) or None).
void translateInvalidInput(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const quor2d::InvalidInput& e) {
        py::object err = py::reinterpret_borrow<py::object>(invalidInputType)(py::str(e.what()));
        err.attr("code") = py::str(quor2d::codeName(e.code()));
        py::list rings;
        for (int r : e.rings()) rings.append(r);
        err.attr("rings") = rings;
        if (e.where()) err.attr("where") = py::make_tuple((*e.where())[0], (*e.where())[1]);
        else err.attr("where") = py::none();
        PyErr_SetObject(invalidInputType, err.ptr());
    }
}

}  // namespace

PYBIND11_MODULE(_quor2d, m) {
    m.doc() = "Compiled core of the quor2d package; use quor2d.decompose instead.";
    m.attr("version") = QUOR2D_VERSION;
    // Bad input is InvalidInput (a ValueError, see translateInvalidInput); a
    // broken invariant is InternalError (a RuntimeError), a reached time
    // budget Cancelled (a TimeoutError); the final check's failure is
    // std::runtime_error (RuntimeError) and std::bad_alloc is MemoryError.
    invalidInputType = PyErr_NewExceptionWithDoc(
        "quor2d._quor2d.InvalidInput",
        "Input that forms no polygon with holes, or an option out of range; the message is the command "
        "line's. code: the kind of problem (a name such as 'RingsCross'); rings: the rings it names (0 the "
        "outer ring, k the k-th hole); where: the point it names, (x, y) in the input's coordinates, or None.",
        PyExc_ValueError, nullptr);
    if (invalidInputType == nullptr) throw py::error_already_set();
    m.attr("InvalidInput") = py::reinterpret_borrow<py::object>(invalidInputType);
    py::register_exception_translator(&translateInvalidInput);
    py::register_exception<quor2d::InternalError>(m, "InternalError", PyExc_RuntimeError);
    py::register_exception<quor2d::Cancelled>(m, "Cancelled", PyExc_TimeoutError);
    m.def("decompose", &decompose, py::arg("outer"), py::arg("holes"), py::arg("tau"), py::arg("iterate"),
          py::arg("skeleton"), py::arg("keep_holes") = false, py::arg("timeout") = py::none(), py::kw_only(),
          py::arg("_fail_at_check") = 0ul,
          R"(decompose(outer, holes, tau, iterate, skeleton, keep_holes=False, timeout=None) -> dict

outer: (n, 2) float array; holes: iterable of (m, 2) float arrays.
timeout: seconds the call may take (Cancelled when it runs out), or None.
_fail_at_check: for tests, the check point (from 1) of the run at which an
internal assertion fails (InternalError); 0: none.
Runs without the GIL; on the main thread, Ctrl-C stops the call with
KeyboardInterrupt. Returns {"pieces": [{"outer", "holes", "concavity",
"skeleton_nodes", "skeleton_edges"}], "cut_ends": (c, 2, 2) float array,
"cut_vertices": (c, 2, 2) int array of (ring, index) pairs,
"warnings": [str], "filled_holes": [int] (ring numbers of the holes the
pieces cover)}. Bad input raises InvalidInput (a ValueError) with the
fields code, rings and where.)");
}
