// Helpers shared by the unit tests: rings and polygons that own their
// vertices, reading whole files, and running the built program with its
// output captured.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"
#include "src/polygon.h"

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

}  // namespace testsupport
