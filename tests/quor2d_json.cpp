// quor2d_json: decomposes .poly files with the library (quor2d::decompose)
// and prints one JSON line per file with everything the call returns, every
// number with 17 significant digits (which reads back as the same double).
// The JavaScript package's tests compare its results with these lines.
//
// Usage: quor2d_json [--tau T] [--once] [--skeleton] [--keep-holes] [--time] FILE...
//
// --time adds "ms": the wall time of the library call alone, in
// milliseconds (for the benchmarks).
//
// A file's rings are taken in the order of their vertex indices; the ring
// whose type word contains "out" is the outer ring, the others are its
// holes in file order. A file that cannot be read, or that the library
// refuses, gives {"file": ..., "error": ...}.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quor2d/quor2d.h"

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string point(const quor2d::Point& p) { return "[" + num(p[0]) + "," + num(p[1]) + "]"; }

std::string ring(const quor2d::Ring& r) {
    std::string out = "[";
    for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + point(r[i]);
    return out + "]";
}

// The rings of a .poly file, outer ring first.
quor2d::Polygon readPoly(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line, text;
    // Comment lines before the ring count.
    std::stringstream all;
    all << in.rdbuf();
    std::istringstream is(all.str());
    while (is >> std::ws && is.peek() == '#') std::getline(is, line);
    std::size_t count = 0;
    if (!(is >> count)) throw std::runtime_error("no ring count");
    quor2d::Polygon polygon;
    bool haveOuter = false;
    std::vector<quor2d::Ring> holes;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t n = 0;
        std::string type;
        if (!(is >> n >> type)) throw std::runtime_error("bad ring header");
        std::vector<quor2d::Point> pts(n);
        for (auto& p : pts)
            if (!(is >> p[0] >> p[1])) throw std::runtime_error("bad coordinates");
        quor2d::Ring r;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t idx = 0;
            if (!(is >> idx) || idx < 1 || idx > n) throw std::runtime_error("bad vertex index");
            r.push_back(pts[idx - 1]);
        }
        if (type.find("out") != std::string::npos && !haveOuter) {
            polygon.outer = r;
            haveOuter = true;
        } else {
            holes.push_back(r);
        }
    }
    if (!haveOuter) throw std::runtime_error("no outer ring");
    polygon.holes = holes;
    return polygon;
}

std::string resultJson(const quor2d::Result& r) {
    std::string out = "\"pieces\":[";
    for (std::size_t i = 0; i < r.pieces.size(); ++i) {
        const quor2d::Piece& p = r.pieces[i];
        out += i ? "," : "";
        out += "{\"outer\":" + ring(p.polygon.outer) + ",\"holes\":[";
        for (std::size_t h = 0; h < p.polygon.holes.size(); ++h) out += (h ? "," : "") + ring(p.polygon.holes[h]);
        out += "],\"concavity\":" + num(p.concavity) + ",\"skeletonNodes\":" + ring(p.skeleton.nodes) +
               ",\"skeletonEdges\":[";
        for (std::size_t e = 0; e < p.skeleton.edges.size(); ++e)
            out += std::string(e ? "," : "") + "[" + std::to_string(p.skeleton.edges[e][0]) + "," +
                   std::to_string(p.skeleton.edges[e][1]) + "]";
        out += "]}";
    }
    out += "],\"cuts\":[";
    for (std::size_t i = 0; i < r.cuts.size(); ++i) {
        const quor2d::Cut& c = r.cuts[i];
        out += std::string(i ? "," : "") + "{\"a\":[" + std::to_string(c.a.ring) + "," + std::to_string(c.a.index) +
               "],\"b\":[" + std::to_string(c.b.ring) + "," + std::to_string(c.b.index) +
               "],\"from\":" + point(c.from) + ",\"to\":" + point(c.to) + "}";
    }
    out += "],\"warnings\":[";
    for (std::size_t i = 0; i < r.warnings.size(); ++i) out += (i ? "," : "") + jsonString(r.warnings[i]);
    out += "],\"filledHoles\":[";
    for (std::size_t i = 0; i < r.filled_holes.size(); ++i) out += (i ? "," : "") + std::to_string(r.filled_holes[i]);
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    quor2d::Options options;
    options.skeleton = false;
    bool timed = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--tau" && i + 1 < argc) options.tau = std::strtod(argv[++i], nullptr);
        else if (a == "--once") options.iterate = false;
        else if (a == "--skeleton") options.skeleton = true;
        else if (a == "--keep-holes") options.keep_holes = true;
        else if (a == "--time") timed = true;
        else files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: quor2d_json [--tau T] [--once] [--skeleton] [--keep-holes] [--time] FILE...\n");
        return 2;
    }
    for (const std::string& f : files) {
        std::string line = "{\"file\":" + jsonString(f) + ",";
        try {
            const quor2d::Polygon polygon = readPoly(f);
            const auto t0 = std::chrono::steady_clock::now();
            const quor2d::Result result = quor2d::decompose(polygon, options);
            const auto t1 = std::chrono::steady_clock::now();
            if (timed) line += "\"ms\":" + num(std::chrono::duration<double, std::milli>(t1 - t0).count()) + ",";
            line += resultJson(result);
        } catch (const std::exception& e) {
            line += "\"error\":" + jsonString(e.what());
        }
        std::printf("%s}\n", line.c_str());
    }
    return 0;
}
