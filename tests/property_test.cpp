// Random polygons with holes: the generator gives valid, reproducible
// shapes; the tiling check catches overlaps, gaps, covered holes and invalid
// pieces; and the whole decomposition of many random shapes across tau
// values ends and tiles its input exactly. Each decomposition runs in a
// child process with a time limit, so a crash or a hang is reported with its
// seed instead of taking the test program down.
//
// Environment:
//   QUOR2D_PROPERTY_CASES=N    number of random decompositions (default 2000)
//   QUOR2D_PROPERTY_FIRST=S    first seed (default 1)
//   QUOR2D_PROPERTY_TIMEOUT=T  seconds per case (default 120)
//   QUOR2D_PROPERTY_KEEP=DIR   write every failing shape to DIR/seed-S-tau-T.poly
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/random_polygon.h"

using namespace quor2d::detail;

namespace fs = std::filesystem;
using rpoly::Pt;
using rpoly::Ring;
using rpoly::Shape;

namespace {

long envLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    long x = std::strtol(v, &end, 10);
    return (end != v && x > 0) ? x : fallback;
}

Ring ring(bool outer, std::vector<Pt> pts) { return Ring{outer, pts}; }

Shape shape(std::vector<Ring> rings) {
    Shape s;
    s.rings = rings;
    return s;
}

// ---------------------------------------------------------------------------
// Child processes

struct ChildResult {
    bool ended = false;
    int status = -1;
    int signal = 0;
    double seconds = 0;
    std::string message;  // what the child reported
    std::string log;      // the child's standard output and error
};

// Runs body in a forked child whose working directory is dir and whose
// standard streams go to dir/log; body returns "" for success or a problem.
ChildResult runInChild(const std::function<std::string()>& body, const std::string& dir, double timeoutSeconds) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) {
        r.message = "pipe failed";
        return r;
    }
    const std::string logPath = dir + "/log";
    std::fflush(stdout);
    std::fflush(stderr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(log, 1);
        dup2(log, 2);
        std::string msg = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ssize_t ignored = write(fds[1], msg.data(), msg.size());
        (void)ignored;
        close(fds[1]);
        _exit(msg.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string msg;
    char buf[4096];
    bool killed = false;
    for (;;) {
        double left = timeoutSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        struct pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, (int)std::min(left * 1000, 1000.0) + 1);
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        msg.append(buf, (size_t)n);
    }
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ended = !killed;
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.message = msg;
    std::ifstream in(logPath.c_str());
    std::ostringstream s;
    s << in.rdbuf();
    r.log = s.str();
    return r;
}

std::string tail(const std::string& text, size_t n = 6) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    std::string t;
    for (size_t i = v.size() > n ? v.size() - n : 0; i < v.size(); ++i) t += "\n      " + v[i];
    return t;
}

struct Scratch {
    std::string dir;
    Scratch() {
        std::string tmpl = ::testing::TempDir() + "quor2d_property_XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        dir = made ? made : ::testing::TempDir();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The generator

// Every seed gives a valid polygon with holes, the same one every time, and
// the seeds together cover what the generator promises: holes, several
// holes, thin parts and long rings.
TEST(PropertyGenerator, ValidReproducibleAndVaried) {
    int withHoles = 0, severalHoles = 0, tinyHoles = 0, long_ = 0;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        Shape s = rpoly::randomShape(seed);
        std::string why;
        ASSERT_TRUE(rpoly::isValidShape(s, &why)) << "seed " << seed << ": " << why;
        ASSERT_EQ(rpoly::toPolyText(s), rpoly::toPolyText(rpoly::randomShape(seed))) << "seed " << seed;
        Shape back;
        ASSERT_TRUE(rpoly::parsePolyText(rpoly::toPolyText(s), back));
        ASSERT_EQ(rpoly::toPolyText(back), rpoly::toPolyText(s)) << "seed " << seed << ": text does not read back";
        if (s.rings.size() > 1) ++withHoles;
        if (s.rings.size() > 3) ++severalHoles;
        if (s.rings[0].pts.size() > 45) ++long_;
        double R = 0;
        for (const Pt& p : s.rings[0].pts) R = std::max(R, std::hypot(p.x, p.y));
        for (size_t i = 1; i < s.rings.size(); ++i) {
            double a = 0;
            const auto& h = s.rings[i].pts;
            for (size_t k = 0; k < h.size(); ++k)
                a += h[k].x * h[(k + 1) % h.size()].y - h[(k + 1) % h.size()].x * h[k].y;
            if (std::fabs(a) < 0.01 * R * R) ++tinyHoles;
        }
    }
    EXPECT_GT(withHoles, 200);
    EXPECT_GT(severalHoles, 40);
    EXPECT_GT(tinyHoles, 10);
    EXPECT_GT(long_, 20);
}

// The validity test itself: the invalid polygons with holes it must refuse.
TEST(PropertyGenerator, ValidityTestRefusesInvalidShapes) {
    const Ring square = ring(true, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        const char* what;
        Shape s;
        const char* expect;
    };
    const Case cases[] = {
        {"bow tie", shape({ring(true, {{0, 0}, {4, 4}, {4, 0}, {0, 4}})}), "not simple"},
        {"clockwise outer", shape({ring(true, {{0, 0}, {0, 10}, {10, 10}, {10, 0}})}), "not counter-clockwise"},
        {"hole outside", shape({square, ring(false, {{12, 2}, {12, 4}, {14, 4}, {14, 2}})}), "outside"},
        {"hole crossing", shape({square, ring(false, {{8, 4}, {8, 6}, {12, 6}, {12, 4}})}),
         "touches or crosses the outer"},
        {"hole touching", shape({square, ring(false, {{10, 10}, {8, 7}, {7, 8}})}), "touches or crosses the outer"},
        {"holes overlap",
         shape({square, ring(false, {{2, 2}, {2, 6}, {6, 6}, {6, 2}}), ring(false, {{4, 4}, {4, 8}, {8, 8}, {8, 4}})}),
         "touch or cross"},
        {"nested holes",
         shape({square, ring(false, {{1, 1}, {1, 9}, {9, 9}, {9, 1}}), ring(false, {{4, 4}, {4, 6}, {6, 6}, {6, 4}})}),
         "nested"},
        {"zero-width spike", shape({ring(true, {{0, 0}, {4, 0}, {4, 2}, {8, 2}, {4, 2}, {4, 4}, {0, 4}})}),
         "not simple"},
        {"two vertices", shape({ring(true, {{0, 0}, {4, 0}})}), "fewer than 3"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(rpoly::isValidShape(c.s, &why)) << c.what;
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
    }
}

// ---------------------------------------------------------------------------
// The tiling check

// Pieces of a 4x4 square with a 2x2 hole (doubled area 8 of the hole in a
// shape of radius about 2.83: not small) and the faults the check must see.
TEST(PropertyTiling, CatchesOverlapsGapsAndBadPieces) {
    const Shape input =
        shape({ring(true, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}), ring(false, {{1, 1}, {1, 3}, {3, 3}, {3, 1}})});
    // Four trapezoids around the hole.
    const Shape bottom = shape({ring(true, {{0, 0}, {4, 0}, {3, 1}, {1, 1}})});
    const Shape right = shape({ring(true, {{4, 0}, {4, 4}, {3, 3}, {3, 1}})});
    const Shape top = shape({ring(true, {{4, 4}, {0, 4}, {1, 3}, {3, 3}})});
    const Shape left = shape({ring(true, {{0, 4}, {0, 0}, {1, 1}, {1, 3}})});
    const Shape holeFilled = shape({ring(true, {{1, 1}, {3, 1}, {3, 3}, {1, 3}})});
    const Shape bigLeft = shape({ring(true, {{0, 4}, {0, 0}, {2, 1}, {2, 3}})});  // reaches into the hole
    const Shape clockwise = shape({ring(true, {{0, 0}, {1, 1}, {3, 1}, {4, 0}})});
    const Shape outside = shape({ring(true, {{4, 0}, {5, 0}, {5, 1}, {4, 1}})});

    struct Case {
        const char* what;
        std::vector<Shape> pieces;
        const char* problem;  // nullptr: tiles
    };
    const Case cases[] = {
        {"four trapezoids", {bottom, right, top, left}, nullptr},
        {"whole input as one piece", {input}, nullptr},
        {"a piece missing", {bottom, right, top}, "uncovered"},
        {"a piece twice", {bottom, right, top, left, left}, "overlap"},
        {"the hole filled", {bottom, right, top, left, holeFilled}, "inside hole 1"},
        {"a piece reaching into the hole", {bottom, right, top, bigLeft}, "overlap"},
        {"a clockwise piece", {clockwise, right, top, left}, "not counter-clockwise"},
        {"a piece outside", {bottom, right, top, left, outside}, "outside the input"},
        {"no pieces", {}, "no pieces"},
    };
    // Exact areas (tolerance 0) and areas in doubles with a tolerance, as
    // for pieces read back from files.
    for (double tolerance : {0.0, 1e-5})
        for (const Case& c : cases) {
            rpoly::TilingResult t = rpoly::checkTiling(input, c.pieces, 0.05, tolerance);
            if (c.problem == nullptr) {
                EXPECT_TRUE(t.ok) << c.what << " (tolerance " << tolerance << "): " << t.problem;
            } else {
                EXPECT_FALSE(t.ok) << c.what << " (tolerance " << tolerance << ")";
                EXPECT_NE(t.problem.find(c.problem), std::string::npos)
                    << c.what << " (tolerance " << tolerance << "): " << t.problem;
            }
        }
}

// Holes that the decomposition may drop may be covered: one narrower than
// tau that touches no other ring. A hole of small area that is wider than
// tau may not, nor a narrow one touching the outer ring.
TEST(PropertyTiling, OnlyNarrowHolesMayBeFilled) {
    const Ring outer = ring(true, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});                   // radius sqrt 2
    const Ring thin = ring(false, {{-0.5, 0}, {-0.5, 0.012}, {0.5, 0.012}, {0.5, 0}});     // 1 x 0.012
    const Ring small = ring(false, {{0.2, 0.2}, {0.2, 0.25}, {0.25, 0.25}, {0.25, 0.2}});  // doubled area 0.005
    const Ring thinTouching = ring(false, {{-1, 0}, {-1, 0.012}, {0, 0.012}, {0, 0}});
    const Ring outerSplit = ring(true, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, 0.012}, {-1, 0}});
    {
        rpoly::TilingResult t = rpoly::checkTiling(shape({outer, thin}), {shape({outer})}, 0.05);
        EXPECT_TRUE(t.ok) << t.problem;
        EXPECT_EQ(t.filledHoles, 1);
    }
    struct Case {
        const char* what;
        Shape input;
        double tau;
    };
    const Case refused[] = {
        {"the thin hole at tau 0.005, wider than tau", shape({outer, thin}), 0.005},
        {"a square of small area, wider than tau", shape({outer, small}), 0.05},
        {"the thin hole touching the outer ring", shape({outerSplit, thinTouching}), 0.05},
    };
    for (const Case& c : refused) {
        rpoly::TilingResult t = rpoly::checkTiling(c.input, {shape({c.input.rings[0]})}, c.tau);
        EXPECT_FALSE(t.ok) << c.what;
        EXPECT_NE(t.problem.find("not small enough to be dropped"), std::string::npos) << c.what << ": " << t.problem;
    }
    // Rounded pieces pass with a tolerance and fail without.
    Shape rounded = shape({ring(true, {{-1, -1}, {1, -1}, {1, 1.0000001}, {-1, 1}})});
    EXPECT_FALSE(rpoly::checkTiling(shape({outer}), {rounded}, 0.05).ok);
    EXPECT_TRUE(rpoly::checkTiling(shape({outer}), {rounded}, 0.05, 1e-5).ok);
}

// ---------------------------------------------------------------------------
// The whole decomposition

namespace {

const double kTaus[] = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3};

// Decomposes one random shape at tau and checks the tiling; "" when fine.
std::string decomposeAndCheck(const Shape& s, double tau, bool iterate) {
    rpoly::Decomposition d = rpoly::decomposeText(rpoly::toPolyText(s), tau, iterate);
    if (!d.read) return "a valid polygon was refused: " + d.error;
    rpoly::TilingResult t = rpoly::checkTiling(d.input, d.pieces, tau);
    if (!t.ok) return std::to_string(d.pieces.size()) + " pieces do not tile: " + t.problem;
    return "";
}

}  // namespace

// Random shapes, one tau each in turn, both modes now and then: every case
// ends within the time limit and its pieces tile the input exactly.
TEST(PropertyDecomposition, RandomShapesEndAndTile) {
    const long cases = envLong("QUOR2D_PROPERTY_CASES", 2000);
    const long first = envLong("QUOR2D_PROPERTY_FIRST", 1);
    const double timeout = (double)envLong("QUOR2D_PROPERTY_TIMEOUT", 120);
    const char* keep = std::getenv("QUOR2D_PROPERTY_KEEP");
    Scratch scratch;
    std::vector<std::string> failures;
    double slowest = 0;
    long slowestSeed = 0;
    for (long i = 0; i < cases; ++i) {
        const long seed = first + i;
        const double tau = kTaus[(size_t)seed % (sizeof kTaus / sizeof kTaus[0])];
        const bool iterate = seed % 5 != 0;
        const Shape s = rpoly::randomShape((uint64_t)seed);
        ChildResult r = runInChild([&] { return decomposeAndCheck(s, tau, iterate); }, scratch.dir, timeout);
        if (r.seconds > slowest) {
            slowest = r.seconds;
            slowestSeed = seed;
        }
        std::string problem;
        if (!r.ended) problem = "no end within " + std::to_string((int)timeout) + " s";
        else if (r.signal != 0) problem = "killed by signal " + std::to_string(r.signal) + tail(r.log);
        else if (r.status != 0)
            problem = r.message.empty() ? "status " + std::to_string(r.status) + tail(r.log) : r.message;
        if (problem.empty()) continue;
        std::ostringstream f;
        f << "seed " << seed << ", tau " << tau << (iterate ? "" : ", -ite") << " (" << rpoly::describe(s)
          << "): " << problem;
        failures.push_back(f.str());
        if (keep && *keep) {
            std::ostringstream name;
            name << keep << "/seed-" << seed << "-tau-" << tau << (iterate ? "" : "-ite") << ".poly";
            std::ofstream out(name.str().c_str());
            out << rpoly::toPolyText(s);
        }
    }
    std::printf("  %ld random shapes from seed %ld, tau %g..%g: %zu failing; slowest seed %ld, %.2f s\n", cases, first,
                kTaus[0], kTaus[sizeof kTaus / sizeof kTaus[0] - 1], failures.size(), slowestSeed, slowest);
    std::string all;
    for (const std::string& f : failures) all += "\n  " + f;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases failed:" << all;
}

namespace {

// A random shape with one hole moved so that one of its vertices lands
// exactly on a vertex of the outer ring, on a vertex of another hole, or on
// the middle of an outer edge (as rounded: on it or just off it), shrunk
// about that vertex until the rings no longer cross. touches says whether
// rings now really touch. False when no such shape was found.
bool touchingShape(uint64_t seed, Shape& out, bool& touches) {
    rpoly::GenParams params;
    params.maxHoles = 5;
    const Shape base = rpoly::randomShape(seed, params);
    if (base.rings.size() < 2) return false;
    const size_t holes = base.rings.size() - 1;
    for (int attempt = 0; attempt < 12; ++attempt) {
        const uint64_t k = seed * 31 + (uint64_t)attempt * 7;
        const size_t hi = 1 + (size_t)(k % holes);
        const int kind = (int)((seed + (uint64_t)attempt) % 3);
        Pt target;
        if (kind == 1 && holes >= 2) {
            const std::vector<Pt>& other = base.rings[1 + (hi % holes)].pts;
            target = other[(size_t)(k / 3) % other.size()];
        } else {
            const std::vector<Pt>& o = base.rings[0].pts;
            const size_t at = (size_t)(k / 5) % o.size();
            target = o[at];
            if (kind == 2) {
                const Pt& n = o[(at + 1) % o.size()];
                target.x = (target.x + n.x) / 2;
                target.y = (target.y + n.y) / 2;
            }
        }
        const std::vector<Pt>& h = base.rings[hi].pts;
        const size_t vi = (size_t)(k / 11) % h.size();
        for (double f = 1.0; f > 1e-3; f *= 0.5) {
            Shape t = base;
            std::vector<Pt>& moved = t.rings[hi].pts;
            for (size_t i = 0; i < moved.size(); ++i) {
                moved[i].x = target.x + f * (h[i].x - h[vi].x);
                moved[i].y = target.y + f * (h[i].y - h[vi].y);
            }
            moved[vi] = target;
            if (!rpoly::isValidShapeWithTouches(t)) continue;
            out = t;
            touches = !rpoly::isValidShape(t);
            return true;
        }
    }
    return false;
}

}  // namespace

// Random shapes whose rings touch at points (a hole on a vertex or an edge of
// the outer ring, or on a vertex of another hole): valid polygons, which must
// tile exactly like any other.
TEST(PropertyDecomposition, TouchingRingsTile) {
    const long cases = std::max(10L, envLong("QUOR2D_PROPERTY_CASES", 2000) / 5);
    const long first = envLong("QUOR2D_PROPERTY_FIRST", 1);
    Scratch scratch;
    std::vector<std::string> failures;
    long touching = 0, made = 0;
    for (long i = 0; i < cases; ++i) {
        const long seed = first + i;
        Shape s;
        bool touches = false;
        if (!touchingShape((uint64_t)seed, s, touches)) continue;
        ++made;
        if (touches) ++touching;
        const double tau = kTaus[(size_t)seed % (sizeof kTaus / sizeof kTaus[0])];
        const bool iterate = seed % 4 != 0;
        ChildResult r = runInChild([&] { return decomposeAndCheck(s, tau, iterate); }, scratch.dir, 120);
        std::string problem;
        if (!r.ended) problem = "no end within 120 s";
        else if (r.signal != 0) problem = "killed by signal " + std::to_string(r.signal) + tail(r.log);
        else if (r.status != 0)
            problem = r.message.empty() ? "status " + std::to_string(r.status) + tail(r.log) : r.message;
        if (problem.empty()) continue;
        std::ostringstream f;
        f << "seed " << seed << ", tau " << tau << (iterate ? "" : ", -ite") << " (" << rpoly::describe(s)
          << (touches ? ", touching" : "") << "): " << problem;
        failures.push_back(f.str());
        const char* keep = std::getenv("QUOR2D_PROPERTY_KEEP");
        if (keep && *keep) {
            std::ostringstream name;
            name << keep << "/touching-" << seed << "-tau-" << tau << (iterate ? "" : "-ite") << ".poly";
            std::ofstream out(name.str().c_str());
            out << rpoly::toPolyText(s);
        }
    }
    std::printf("  %ld shapes with a hole moved onto another ring, %ld of them touching: %zu failing\n", made, touching,
                failures.size());
    EXPECT_GT(touching, made / 3);
    std::string all;
    for (const std::string& f : failures) all += "\n  " + f;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << made << " cases failed:" << all;
}

// Random shapes with many small holes touching the outer ring and each
// other (randomTouchingShape), at tau values from 0 up: every case ends
// without an abort, the run's own final check passes, and an exact tiling
// check agrees with it. Each outcome is counted: aborts, refusals of the
// input, pieces the run's own check refuses, and pieces it passes although
// they do not tile the input (a silently wrong result).
// QUOR2D_TOUCH_CASES=N sets the number of shapes (default 150, fewer when
// QUOR2D_PROPERTY_CASES is lowered).
TEST(PropertyDecomposition, TouchingHolesTile) {
    const long cases = envLong("QUOR2D_TOUCH_CASES", std::max(10L, envLong("QUOR2D_PROPERTY_CASES", 2000) * 3 / 40));
    const long first = envLong("QUOR2D_PROPERTY_FIRST", 1);
    const double taus[] = {0, 0.001, 0.005, 0.011, 0.05, 0.1};
    const char* keep = std::getenv("QUOR2D_PROPERTY_KEEP");
    Scratch scratch;
    long touching = 0, aborted = 0, refused = 0, checkFailed = 0, wrong = 0, fine = 0;
    std::vector<std::string> failures;
    for (long i = 0; i < cases; ++i) {
        const long seed = first + i;
        int touches = 0;
        const Shape s = rpoly::randomTouchingShape((uint64_t)seed, &touches);
        touching += touches;
        const double tau = taus[(size_t)seed % (sizeof taus / sizeof taus[0])];
        const bool iterate = seed % 4 != 0;
        ChildResult r = runInChild(
            [&]() -> std::string {
                rpoly::Decomposition d = rpoly::decomposeText(rpoly::toPolyText(s), tau, iterate);
                if (!d.read || !d.decomposed) return "refused: " + d.error;
                rpoly::TilingResult t = rpoly::checkTiling(d.input, d.pieces, tau);
                if (!d.check.empty()) return "check: " + d.check + (t.ok ? " (the exact check passes)" : "");
                if (!t.ok) return "wrong: " + t.problem;
                return "";
            },
            scratch.dir, 120);
        std::string what;
        if (!r.ended || r.signal != 0) {
            ++aborted;
            what = !r.ended ? "no end within 120 s" : "killed by signal " + std::to_string(r.signal) + tail(r.log);
        } else if (r.status == 0) {
            ++fine;
            continue;
        } else {
            what = r.message;
            if (what.rfind("refused", 0) == 0) ++refused;
            else if (what.rfind("check", 0) == 0) ++checkFailed;
            else ++wrong;
        }
        std::ostringstream f;
        f << "seed " << seed << ", tau " << tau << (iterate ? "" : ", -ite") << " (" << rpoly::describe(s)
          << "): " << what;
        failures.push_back(f.str());
        if (keep && *keep) {
            std::ostringstream name;
            name << keep << "/touch-" << seed << "-tau-" << tau << (iterate ? "" : "-ite") << ".poly";
            std::ofstream out(name.str().c_str());
            out << rpoly::toPolyText(s);
        }
    }
    std::printf(
        "  %ld shapes (%ld with touching rings): %ld tiled, %ld aborted, %ld refused, %ld refused by "
        "the run's check, %ld wrong with status 0\n",
        cases, touching, fine, aborted, refused, checkFailed, wrong);
    EXPECT_GT(touching, cases / 2);
    std::string all;
    for (const std::string& f : failures) all += "\n  " + f;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases failed:" << all;
}

// Touching shapes that once failed (seed of touchingShape; tau and mode as
// TouchingRingsTile takes them): a hole vertex a hair off an edge that left
// a piece touching itself (105); no chord between the two sides of a touch
// point, a hole in the way (345); holes merged at one vertex by two cuts
// (1124); a hole made of touching holes dropped as tiny over the part cut
// off between them (1546).
TEST(PropertyDecomposition, TouchingSeedsThatFailedOnce) {
    Scratch scratch;
    for (long seed : {105L, 345L, 1124L, 1546L}) {
        Shape s;
        bool touches = false;
        ASSERT_TRUE(touchingShape((uint64_t)seed, s, touches)) << "seed " << seed;
        const double tau = kTaus[(size_t)seed % (sizeof kTaus / sizeof kTaus[0])];
        const bool iterate = seed % 4 != 0;
        ChildResult r = runInChild([&] { return decomposeAndCheck(s, tau, iterate); }, scratch.dir, 120);
        EXPECT_TRUE(r.ended && r.signal == 0 && r.status == 0) << "seed " << seed << ": " << r.message << tail(r.log);
    }
}

// Shapes that once failed, kept as they were found (generator seed, tau,
// mode). A reason marks a case that still fails, with what it does now; set
// QUOR2D_PROPERTY_ALL=1 to run those too.
namespace {

struct SeedCase {
    long seed;
    double tau;
    bool iterate;
    const char* skip;
};

const SeedCase kSeedCases[] = {
    // A stale face hint in the triangulation adapter after constraint insertion: segmentation fault.
    {42, 0.005, true, nullptr},
    // A hole merged into the boundary by the first pass (-ite) and cut no
    // further: the piece ran along the zero-width bridge to the hole and back.
    {305, 0.1, false, nullptr},
    {2260, 0.3, false, nullptr},
    {2525, 0.2, false, nullptr},
    {4345, 0.2, false, nullptr},
    // Two cuts from one boundary vertex to the same small hole: the second
    // left a piece that touched itself at that vertex.
    {2760, 0.02, false, nullptr},
    {3090, 0.05, false, nullptr},
    {3684, 0.02, true, nullptr},
};

class PropertySeeds : public ::testing::TestWithParam<SeedCase> {};

}  // namespace

TEST_P(PropertySeeds, EndsAndTiles) {
    const SeedCase& c = GetParam();
    const char* all = std::getenv("QUOR2D_PROPERTY_ALL");
    if (c.skip != nullptr && !(all && *all && std::string(all) != "0")) GTEST_SKIP() << c.skip;
    Scratch scratch;
    const Shape s = rpoly::randomShape((uint64_t)c.seed);
    ChildResult r = runInChild([&] { return decomposeAndCheck(s, c.tau, c.iterate); }, scratch.dir, 120);
    ASSERT_TRUE(r.ended) << "no end within 120 s";
    ASSERT_EQ(r.signal, 0) << "killed by signal " << r.signal << tail(r.log);
    EXPECT_EQ(r.status, 0) << r.message << tail(r.log);
}

INSTANTIATE_TEST_SUITE_P(Property, PropertySeeds, ::testing::ValuesIn(kSeedCases),
                         [](const ::testing::TestParamInfo<SeedCase>& c) {
                             return "seed" + std::to_string(c.param.seed) + (c.param.iterate ? "" : "_ite");
                         });
