// quor2d_bench: decomposes the same shapes with quor2d's decomposition and
// with CGAL's two approximate convex partitions of the outer ring
// (Hertel-Mehlhorn and Greene), side by side in one run, and prints per
// shape and in total the vertices, holes, pieces and CPU milliseconds of
// each and quor2d's time ratio to each peer.
//
// quor2d runs exactly as the command line does: the input is read with
// readPoly, prepared with prepareInput, and decompose() runs the first pass
// and the iterative driver on a copy (the timed part is the one the program's
// timing line reports). The peers get the outer ring of the prepared
// polygon; they take no holes, and a ring that is not simple is skipped.
//
// Inputs: the shapes of a corpus folder and a scaling series of generated
// wavy rings. Every measurement is repeated and the median is reported, the
// three methods taking turns so that they share the machine's state.
//
//   quor2d_bench [--corpus DIR] [--no-corpus] [--sizes N,N,...] [--no-series]
//                [--repeat K] [--repeat-large K] [--only TEXT] [--no-peers]
//                [--peers-max N] [--peers-pool] [--tmp DIR] [--csv FILE]
//   quor2d_bench --write-wavy N FILE     (writes one ring of the series)
//
// quor2d allocates small blocks from its own free lists (src/small_alloc);
// the peers run on the plain allocator, as in a program of their own, unless
// --peers-pool gives them the free lists too.
//
// --peers-max N runs the peers only on series rings of at most N vertices
// (Hertel-Mehlhorn's time grows about quadratically on the wavy rings: some
// 50 s at 100,000 vertices here, which makes a million out of reach).
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/partition_2.h>

#include "src/main.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "src/quor.h"
#include "src/quor_use.h"
#include "src/run.h"
#include "src/small_alloc.h"

#include "bench/bench_support.h"

using namespace quor2d::cli;

#ifndef QUOR2D_CORPUS_DIR
#define QUOR2D_CORPUS_DIR "tests/data/corpus"
#endif

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Partition_traits_2<K> Traits;
typedef Traits::Point_2 CPoint;
typedef Traits::Polygon_2 CPolygon;

// ---------------------------------------------------------------------------
// The scaling series: a circle with two waves (7 and 23 per turn) and a small
// deterministic jitter of the radius, n vertices evenly spaced in angle.
void writeWavy(long n, const std::string& path) {
    std::ofstream out(path.c_str());
    out << "1\n" << n << " out\n";
    unsigned long long seed = 12345;
    char buf[96];
    for (long i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        double jitter = (double)(seed >> 11) / (double)(1ULL << 53) - 0.5;
        double t = 2 * M_PI * (double)i / (double)n;
        double r = 1 + 0.15 * std::sin(7 * t) + 0.08 * std::sin(23 * t) + 0.01 * jitter;
        std::snprintf(buf, sizeof buf, "%.17g %.17g\n", r * std::cos(t), r * std::sin(t));
        out << buf;
    }
    for (long i = 1; i <= n; ++i) out << i << (i % 20 == 0 || i == n ? "\n" : " ");
}

// ---------------------------------------------------------------------------
using bench::cpuMs;
using bench::median;
using bench::NullBuf;

// Reads and prepares a shape as the command line does, into `loaded`.
// False when the program would refuse it.
bool loadShape(RunContext& loaded, const std::string& path) {
    loaded.reset();
    loaded.param.filename = path;
    NullBuf nb;
    std::streambuf* old = std::cerr.rdbuf(&nb);
    bool ok = readPoly(path, loaded.P) && prepareInput(loaded);
    std::cerr.rdbuf(old);
    return ok;
}

// One decomposition of the loaded shape in a fresh run (as every run of the
// command line starts), timed as the program's timing line times it.
// Returns the number of pieces.
size_t runQuor(const RunContext& loaded, double& ms) {
    RunContext run;
    run.param = loaded.param;
    run.P.copy(loaded.P);
    NullBuf nb;
    std::streambuf* old = std::cerr.rdbuf(&nb);
    prepare_skeleton(run);
    std::vector<c_polygon*> pieces;
    double t0 = cpuMs();
    decompose(run, pieces);
    ms = cpuMs() - t0;
    size_t n = pieces.size();
    releaseDecomposition(pieces, run.state);
    finish_skeleton(run);
    std::cerr.rdbuf(old);
    return n;
}

// The outer ring of P as a CGAL polygon, counter-clockwise. Empty (with a
// reason) when the ring is not simple.
bool outerRing(const c_polygon& P, CPolygon& poly, std::string& why) {
    poly.clear();
    if (P.empty()) {
        why = "no ring";
        return false;
    }
    const c_ply& ring = P.front();
    ply_vertex* h = ring.getHead();
    ply_vertex* v = h;
    do {
        poly.push_back(CPoint(v->getPos()[0], v->getPos()[1]));
        v = v->getNext();
    } while (v != nullptr && v != h);
    if (poly.size() < 3) {
        why = "fewer than 3 vertices";
        return false;
    }
    if (!poly.is_simple()) {
        why = "outer ring not simple";
        return false;
    }
    if (poly.orientation() == CGAL::CLOCKWISE) poly.reverse_orientation();
    if (poly.orientation() != CGAL::COUNTERCLOCKWISE) {
        why = "outer ring degenerate";
        return false;
    }
    return true;
}

size_t runHM(const CPolygon& poly, double& ms) {
    std::list<CPolygon> parts;
    Traits traits;
    double t0 = cpuMs();
    CGAL::approx_convex_partition_2(poly.vertices_begin(), poly.vertices_end(), std::back_inserter(parts), traits);
    ms = cpuMs() - t0;
    return parts.size();
}

size_t runGreene(const CPolygon& poly, double& ms) {
    std::list<CPolygon> parts;
    Traits traits;
    double t0 = cpuMs();
    CGAL::greene_approx_convex_partition_2(poly.vertices_begin(), poly.vertices_end(), std::back_inserter(parts),
                                           traits);
    ms = cpuMs() - t0;
    return parts.size();
}

// ---------------------------------------------------------------------------
struct Row {
    std::string name;
    std::string kind;  // glyphs, countries, synthetic, series
    long vertices = 0;
    int holes = 0;
    bool quor_ok = false;
    size_t quor_pieces = 0;
    double quor_ms = 0;
    bool peers_ok = false;
    std::string skip;
    size_t hm_pieces = 0, gr_pieces = 0;
    double hm_ms = 0, gr_ms = 0;
};

std::string kindOf(const std::string& name) {
    if (name.rfind("glyph", 0) == 0) return "glyphs";
    if (name.rfind("world", 0) == 0) return "countries";
    return "synthetic";
}

std::string fmt(double x, int prec = 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", prec, x);
    return buf;
}

std::string ratio(double a, double b) { return b > 0 ? fmt(a / b, 2) : "-"; }

// peersPool: the peers allocate from quor2d's small-block free lists too
// (by default they run on the plain allocator, as a program using them
// would).
Row measure(const std::string& path, const std::string& name, const std::string& kind, int repeat, bool peers,
            bool peersPool) {
    Row row;
    row.name = name;
    row.kind = kind;
    RunContext loaded;
    if (!loadShape(loaded, path)) {
        row.skip = "refused by quor2d";
        return row;
    }
    row.vertices = loaded.P.getSize();
    for (const c_ply& r : loaded.P)
        if (r.getType() != c_ply::POUT) ++row.holes;

    CPolygon poly;
    row.peers_ok = peers && outerRing(loaded.P, poly, row.skip);
    if (!peers) row.skip = "peers not run";

    std::vector<double> tq, th, tg;
    for (int k = 0; k < repeat; ++k) {
        double ms = 0;
        row.quor_pieces = runQuor(loaded, ms);
        tq.push_back(ms);
        if (row.peers_ok) {
            if (!peersPool) smallAllocatorSetEnabled(false);
            row.hm_pieces = runHM(poly, ms);
            th.push_back(ms);
            row.gr_pieces = runGreene(poly, ms);
            tg.push_back(ms);
            smallAllocatorSetEnabled(true);
        }
    }
    row.quor_ok = true;
    row.quor_ms = median(tq);
    row.hm_ms = median(th);
    row.gr_ms = median(tg);
    return row;
}

void printHeader() {
    std::printf(
        "| shape | vertices | holes | quor2d pieces | quor2d ms | HM pieces | HM ms | Greene pieces | Greene ms "
        "| quor2d/HM time | quor2d/Greene time |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

void printRow(const Row& r) {
    if (!r.quor_ok) {
        std::printf("| %s | - | - | %s | | | | | | | |\n", r.name.c_str(), r.skip.c_str());
        std::fflush(stdout);
        return;
    }
    if (r.peers_ok) {
        std::printf("| %s | %ld | %d | %zu | %s | %zu | %s | %zu | %s | %s | %s |\n", r.name.c_str(), r.vertices,
                    r.holes, r.quor_pieces, fmt(r.quor_ms, 2).c_str(), r.hm_pieces, fmt(r.hm_ms, 2).c_str(),
                    r.gr_pieces, fmt(r.gr_ms, 2).c_str(), ratio(r.quor_ms, r.hm_ms).c_str(),
                    ratio(r.quor_ms, r.gr_ms).c_str());
    } else {
        std::printf("| %s | %ld | %d | %zu | %s | (%s) | | | | | |\n", r.name.c_str(), r.vertices, r.holes,
                    r.quor_pieces, fmt(r.quor_ms, 2).c_str(), r.skip.c_str());
    }
    std::fflush(stdout);
}

struct Totals {
    long vertices = 0;
    int shapes = 0, compared = 0;
    size_t qp = 0, hp = 0, gp = 0;
    double qms = 0, hms = 0, gms = 0;  // every shape quor2d ran on
    double qms_c = 0;                  // the shapes the peers ran on too
    size_t qp_c = 0;
};

void addTo(Totals& t, const Row& r) {
    if (!r.quor_ok) return;
    ++t.shapes;
    t.vertices += r.vertices;
    t.qp += r.quor_pieces;
    t.qms += r.quor_ms;
    if (r.peers_ok) {
        ++t.compared;
        t.qms_c += r.quor_ms;
        t.qp_c += r.quor_pieces;
        t.hp += r.hm_pieces;
        t.gp += r.gr_pieces;
        t.hms += r.hm_ms;
        t.gms += r.gr_ms;
    }
}

void printTotals(const char* label, const Totals& t) {
    std::printf("| **%s** (%d shapes, %d compared) | %ld | | %zu | %s | %zu | %s | %zu | %s | %s | %s |\n", label,
                t.shapes, t.compared, t.vertices, t.qp, fmt(t.qms, 1).c_str(), t.hp, fmt(t.hms, 1).c_str(), t.gp,
                fmt(t.gms, 1).c_str(), ratio(t.qms_c, t.hms).c_str(), ratio(t.qms_c, t.gms).c_str());
}

std::vector<long> parseSizes(const std::string& s) {
    std::vector<long> out;
    std::stringstream in(s);
    std::string tok;
    while (std::getline(in, tok, ','))
        if (!tok.empty()) out.push_back(std::atol(tok.c_str()));
    return out;
}

int usage(const char* prog) {
    std::fprintf(stderr,
                 "usage: %s [--corpus DIR] [--no-corpus] [--sizes N,N,...] [--no-series] [--repeat K]\n"
                 "          [--repeat-large K] [--only TEXT] [--no-peers] [--peers-max N] [--peers-pool]\n"
                 "          [--tmp DIR] [--csv FILE]\n"
                 "       %s --write-wavy N FILE\n",
                 prog, prog);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus = QUOR2D_CORPUS_DIR;
    std::string sizes = "1000,3000,10000,30000,100000,300000,1000000";
    std::string only, tmp, csv;
    bool doCorpus = true, doSeries = true, peers = true, peersPool = false;
    int repeat = 3, repeatLarge = 1;
    long peersMax = -1;  // no bound

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(usage(argv[0]));
            }
            return argv[++i];
        };
        if (a == "--write-wavy") {
            long n = std::atol(value().c_str());
            std::string f = value();
            if (n < 3) return usage(argv[0]);
            writeWavy(n, f);
            return 0;
        } else if (a == "--corpus") {
            corpus = value();
        } else if (a == "--no-corpus") {
            doCorpus = false;
        } else if (a == "--sizes") {
            sizes = value();
        } else if (a == "--no-series") {
            doSeries = false;
        } else if (a == "--repeat") {
            repeat = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--repeat-large") {
            repeatLarge = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--only") {
            only = value();
        } else if (a == "--no-peers") {
            peers = false;
        } else if (a == "--peers-pool") {
            peersPool = true;
        } else if (a == "--peers-max") {
            peersMax = std::atol(value().c_str());
        } else if (a == "--tmp") {
            tmp = value();
        } else if (a == "--csv") {
            csv = value();
        } else {
            return usage(argv[0]);
        }
    }

    // The corpus path is taken before leaving the current folder.
    std::string corpusAbs = corpus;
    if (char* real = realpath(corpus.c_str(), nullptr)) {
        corpusAbs = real;
        std::free(real);
    }

    // Work in a scratch folder: the decomposition writes eid.txt into the
    // current folder, and the series' rings are generated there.
    if (tmp.empty()) {
        char templ[] = "/tmp/quor2d_bench.XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        tmp = templ;
    } else {
        mkdir(tmp.c_str(), 0755);
    }
    if (chdir(tmp.c_str()) != 0) {
        std::perror(tmp.c_str());
        return 1;
    }

    std::vector<Row> rows;
    const long largeAt = 200000;  // rings at least this big are repeated --repeat-large times

    if (doCorpus) {
        std::vector<std::string> names;
        if (DIR* d = opendir(corpusAbs.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 5 && n.compare(n.size() - 5, 5, ".poly") == 0) names.push_back(n);
            }
            closedir(d);
        } else {
            std::fprintf(stderr, "cannot read corpus folder %s\n", corpusAbs.c_str());
            return 1;
        }
        std::sort(names.begin(), names.end());
        std::printf("## Corpus (%s)\n\n", corpusAbs.c_str());
        printHeader();
        for (const std::string& n : names) {
            if (!only.empty() && n.find(only) == std::string::npos) continue;
            std::string path = corpusAbs + "/" + n;
            Row r = measure(path, n, kindOf(n), repeat, peers, peersPool);
            printRow(r);
            rows.push_back(r);
        }
        Totals all;
        std::map<std::string, Totals> byKind;
        for (const Row& r : rows) {
            addTo(all, r);
            addTo(byKind[r.kind], r);
        }
        for (auto& k : byKind) printTotals(k.first.c_str(), k.second);
        printTotals("corpus total", all);

        // Pieces: quor2d's count over the fewest of the peers', per kind.
        std::printf("\nPieces at the default tau, quor2d over the fewer of the two peers' (shapes both ran on):\n\n");
        std::printf("| kind | shapes | quor2d pieces | fewest peer pieces | ratio of sums | median ratio |\n");
        std::printf("|---|---:|---:|---:|---:|---:|\n");
        for (auto& k : byKind) {
            std::vector<double> ratios;
            size_t q = 0, p = 0;
            for (const Row& r : rows) {
                if (r.kind != k.first || !r.quor_ok || !r.peers_ok) continue;
                size_t fewest = std::min(r.hm_pieces, r.gr_pieces);
                q += r.quor_pieces;
                p += fewest;
                if (fewest > 0) ratios.push_back((double)r.quor_pieces / (double)fewest);
            }
            std::printf("| %s | %zu | %zu | %zu | %s | %s |\n", k.first.c_str(), ratios.size(), q, p,
                        ratio((double)q, (double)p).c_str(), fmt(median(ratios), 2).c_str());
        }
        std::printf("\n");
    }

    if (doSeries) {
        std::vector<long> ns = parseSizes(sizes);
        std::printf("## Scaling series (generated wavy rings)\n\n");
        printHeader();
        std::vector<Row> series;
        for (long n : ns) {
            if (n < 3) continue;
            std::string name = "wavy-" + std::to_string(n) + ".poly";
            writeWavy(n, name);
            bool runPeers = peers && (peersMax < 0 || n <= peersMax);
            Row r = measure(name, name, "series", n >= largeAt ? repeatLarge : repeat, runPeers, peersPool);
            if (peers && !runPeers) r.skip = "peers not run: above --peers-max";
            printRow(r);
            series.push_back(r);
            rows.push_back(r);
            std::remove(name.c_str());
        }
        std::printf(
            "\nGrowth from the smallest ring of at least 10,000 vertices (time ratio over n log n ratio; "
            "at most 1.2 is near-linear):\n\n");
        std::printf("| n | quor2d ms | time ratio | n log n ratio | quotient |\n|---:|---:|---:|---:|---:|\n");
        const Row* base = nullptr;
        for (const Row& r : series)
            if (r.quor_ok && r.vertices >= 10000) {
                base = &r;
                break;
            }
        if (base) {
            for (const Row& r : series) {
                if (!r.quor_ok || r.vertices < base->vertices) continue;
                double tr = r.quor_ms / base->quor_ms;
                double nr = ((double)r.vertices * std::log((double)r.vertices)) /
                            ((double)base->vertices * std::log((double)base->vertices));
                std::printf("| %ld | %s | %s | %s | %s |\n", r.vertices, fmt(r.quor_ms, 1).c_str(), fmt(tr, 2).c_str(),
                            fmt(nr, 2).c_str(), fmt(tr / nr, 2).c_str());
            }
        }
        std::printf("\n");
    }

    if (!csv.empty()) {
        std::ofstream out(csv.c_str());
        out << "shape,kind,vertices,holes,quor_pieces,quor_ms,hm_pieces,hm_ms,greene_pieces,greene_ms,note\n";
        for (const Row& r : rows)
            out << r.name << "," << r.kind << "," << r.vertices << "," << r.holes << "," << r.quor_pieces << ","
                << r.quor_ms << "," << (r.peers_ok ? std::to_string(r.hm_pieces) : "") << ","
                << (r.peers_ok ? fmt(r.hm_ms, 3) : "") << "," << (r.peers_ok ? std::to_string(r.gr_pieces) : "") << ","
                << (r.peers_ok ? fmt(r.gr_ms, 3) : "") << "," << r.skip << "\n";
    }
    return 0;
}
