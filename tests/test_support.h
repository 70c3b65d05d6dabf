// Helpers shared by the unit tests: rings and polygons that own their
// vertices, reading whole files, and running the built program with its
// output captured, and whole decompositions of test shapes as text.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "src/quor_use.h"
#include "src/run.h"

using namespace quor2d::cli;

namespace testsupport {

typedef std::vector<Point2d> Pts;

// A closed ring built the way the reader builds one (orientation repaired).
inline c_ply makeRing(c_ply::POLYTYPE type, const Pts& pts) {
    c_ply ply(type);
    ply.beginPoly();
    for (const Point2d& p : pts) ply.addVertex(p[0], p[1]);
    ply.endPoly();
    return ply;
}

// A polygon that frees the vertices of its rings (and what was hung on them)
// when it goes out of scope.
struct OwnedPolygon : c_polygon {
    ~OwnedPolygon() { destroy(); }
    OwnedPolygon& add(c_ply::POLYTYPE type, const Pts& pts) {
        push_back(makeRing(type, pts));
        return *this;
    }
};

inline std::vector<Point2d> ringPositions(const c_ply& ply) {
    std::vector<Point2d> out;
    ply_vertex* v = ply.head;
    do {
        out.push_back(v->pos);
        v = v->next;
    } while (v != ply.head);
    return out;
}

// A ring block of the polygon text format from plain coordinates: "out" or
// "in", then x y pairs; the indices visit the pairs in order.
inline std::string ringBlock(const std::string& type, const std::vector<double>& xy) {
    std::ostringstream s;
    s.precision(17);
    size_t n = xy.size() / 2;
    s << n << " " << type << "\n";
    for (size_t i = 0; i < n; ++i) s << xy[2 * i] << " " << xy[2 * i + 1] << "\n";
    for (size_t i = 1; i <= n; ++i) s << i << " ";
    return s.str() + "\n";
}

// A polygon file's text from ring blocks.
inline std::string polyText(const std::vector<std::string>& rings) {
    std::string s = std::to_string(rings.size()) + "\n";
    for (const std::string& r : rings) s += r;
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path.c_str());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `dir`; its standard output and error go
// through the files `capture`.out and `capture`.err, removed afterwards.
inline RunResult runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                            const std::string& capture) {
    const std::string outPath = capture + ".out", errPath = capture + ".err";
    std::string cmd = "cd " + shellQuote(dir) + " && " + shellQuote(program);
    for (const std::string& a : args) cmd += " " + shellQuote(a);
    cmd += " >" + shellQuote(outPath) + " 2>" + shellQuote(errPath) + " </dev/null";
    RunResult r;
    int rc = std::system(cmd.c_str());
    r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

// A polygon file as the reader reads it, as a library polygon: the rings in
// file order (the outer ring first in every corpus file), oriented as the
// reader leaves them. unitScale receives the factor the command line scales
// the shape by. False when the file cannot be read.
inline bool readCorpusShape(const std::string& path, quor2d::Polygon& out, double& unitScale) {
    std::ifstream in(path);
    c_polygon P;
    std::string error;
    if (!readPolyStream(in, P, error)) return false;
    bool first = true;
    for (const c_ply& ring : P) {
        quor2d::Ring r;
        ply_vertex* v = ring.getHead();
        do {
            r.push_back({v->getPos()[0], v->getPos()[1]});
            v = v->getNext();
        } while (v != ring.getHead());
        if (first) out.outer = r;
        else out.holes.push_back(r);
        first = false;
    }
    unitScale = P.unitScale();
    P.destroy();
    return true;
}

// A comb of n teeth 1 wide standing on a base 5 high, every tooth tip on the
// line y = 5 + depth: the pocket under the hull's top edge nests about one
// level per tooth, each level holding almost the whole comb.
inline std::vector<double> combRing(int n, double depth) {
    std::vector<double> xy = {0, 0, 2.0 * n - 1, 0};
    for (int i = n - 1; i >= 0; --i) {
        double x0 = 2.0 * i, x1 = x0 + 1;
        if (i != n - 1) xy.insert(xy.end(), {x1, 5});
        xy.insert(xy.end(), {x1, 5 + depth, x0, 5 + depth});
        if (i != 0) xy.insert(xy.end(), {x0, 5});
    }
    return xy;
}

// Box whose top is a zigzag of n vertices.
inline std::vector<double> zigzagBox(int n) {
    std::vector<double> xy = {0, 0, 100, 0};
    for (int k = 0; k < n; ++k) xy.insert(xy.end(), {100.0 - 100.0 * k / (n - 1), (k % 2 == 0) ? 10.0 : 9.0});
    return xy;
}

// Everything a whole decomposition of a shape gives, as text: the status,
// the cuts in order and the pieces' rings. `setup` adjusts the run's
// settings before it starts; `after` reads the run before it is released.
// Messages to the standard error stream are swallowed.
inline std::string decompositionText(const std::string& polyText, bool iterate,
                                     const std::function<void(RunContext&)>& setup,
                                     const std::function<void(const RunContext&)>& after = nullptr) {
    // One file per process: CTest runs test cases of this helper's users in
    // parallel processes.
    std::string path = testing::TempDir() + "decomposition_text_" + std::to_string((long)getpid()) + ".poly";
    {
        std::ofstream f(path.c_str());
        f << polyText;
    }
    RunContext run;
    run.write_files = false;
    run.param.filename = path;
    run.param.iterate = iterate ? 1 : 0;
    if (setup) setup(run);
    std::ostringstream text;
    std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
    std::vector<c_polygon*> pieces;
    bool ok = readPoly(path, run.P) && prepareInput(run);
    if (ok) {
        prepare_skeleton(run);
        ok = decompose(run, pieces);
    }
    std::cerr.rdbuf(old);
    std::ostringstream out;
    out.precision(17);
    out << (ok ? "ok" : "failed") << "\n";
    for (const c_diagonal& d : run.state.drawing.cuts)
        out << "cut " << d.getV1()->getPos()[0] << " " << d.getV1()->getPos()[1] << " " << d.getV2()->getPos()[0] << " "
            << d.getV2()->getPos()[1] << "\n";
    for (c_polygon* p : pieces) {
        out << "piece\n";
        for (const c_ply& r : *p)
            for (const Point2d& q : ringPositions(r)) out << q[0] << " " << q[1] << "\n";
    }
    if (after) after(run);
    releaseDecomposition(pieces, run.state);
    if (ok) finish_skeleton(run);
    return out.str();
}

// What differs between two library results ("" when nothing does): exact
// equality of every coordinate, concavity, skeleton, cut end and warning.
inline std::string resultDifference(const quor2d::Result& a, const quor2d::Result& b) {
    if (a.pieces.size() != b.pieces.size()) return "piece count";
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        const quor2d::Piece& p = a.pieces[i];
        const quor2d::Piece& q = b.pieces[i];
        if (p.polygon.outer != q.polygon.outer || p.polygon.holes != q.polygon.holes)
            return "piece " + std::to_string(i) + " rings";
        if (p.concavity != q.concavity) return "piece " + std::to_string(i) + " concavity";
        if (p.skeleton.nodes != q.skeleton.nodes || p.skeleton.edges != q.skeleton.edges)
            return "piece " + std::to_string(i) + " skeleton";
    }
    if (a.cuts.size() != b.cuts.size()) return "cut count";
    for (size_t i = 0; i < a.cuts.size(); ++i) {
        const quor2d::Cut& c = a.cuts[i];
        const quor2d::Cut& d = b.cuts[i];
        if (c.a.ring != d.a.ring || c.a.index != d.a.index || c.b.ring != d.b.ring || c.b.index != d.b.index ||
            c.from != d.from || c.to != d.to)
            return "cut " + std::to_string(i);
    }
    if (a.warnings != b.warnings) return "warnings";
    return "";
}

}  // namespace testsupport
