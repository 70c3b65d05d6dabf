// Hostile and degenerate input: the reader's bounds on endless or binary
// input, extreme scales, and the whole program on every fixture of
// tests/data/hostile with a time limit. Whatever the input, the program ends
// with status 0 and pieces that tile the input, or with status 1 and one
// "! Error:" line; never with a signal, an assertion or a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "src/main.h"
#include "src/poly_format.h"
#include "src/polygon.h"
#include "tests/random_polygon.h"

using namespace quor2d::cli;

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(QUOR2D_SOURCE_DIR) + "/tests/data/hostile/";

std::string slurp(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh scratch directory, removed when the object goes.
struct Scratch {
    std::string dir;
    Scratch() {
        std::string tmpl = ::testing::TempDir() + "quor2d_hostile_XXXXXX";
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

struct RunResult {
    bool ended = false;  // false: killed at the time limit
    int status = -1;     // exit status when it exited
    int signal = 0;      // signal when it was killed by one
    double seconds = 0;
    std::string out, err;
};

// Runs the program with args in cwd, stdin from /dev/null, with a time limit.
RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd, double timeoutSeconds) {
    RunResult r;
    const std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        std::string prog = QUOR2D_BINARY;
        argv.push_back(&prog[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    for (;;) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (w == pid) {
            r.ended = true;
            r.seconds = secs;
            break;
        }
        if (secs > timeoutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            r.seconds = secs;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (r.ended) {
        if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
        if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    }
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string tail(const std::string& text, size_t n = 8) {
    std::vector<std::string> v = lines(text);
    std::string t;
    for (size_t i = v.size() > n ? v.size() - n : 0; i < v.size(); ++i) t += "\n    " + v[i];
    return t;
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Problems of a run that was refused: status 1 and exactly one
// "! Error:" line, no assertion. Empty when fine.
std::string refusalProblem(const RunResult& r) {
    int errors = 0;
    for (const std::string& l : lines(r.err)) {
        if (startsWith(l, "! Error:")) ++errors;
        if (l.find("Assertion") != std::string::npos || l.find("ERROR") != std::string::npos)
            return "unexpected line: " + l;
    }
    if (errors != 1) return std::to_string(errors) + " \"! Error:\" lines instead of one:" + tail(r.err);
    return "";
}

// The input as the program prepares it, for the tiling check.
bool preparedInput(const std::string& path, rpoly::Shape& shape, std::string& error) {
    c_polygon P;
    std::ifstream in(path.c_str());
    bool ok = readPolyStream(in, P, error);
    if (ok) {
        testing::internal::CaptureStderr();
        ok = prepareInput(P, false);
        std::string msg = testing::internal::GetCapturedStderr();
        if (!ok) error = msg;
    }
    if (ok) shape = rpoly::fromPolygon(P);
    P.destroy();
    return ok;
}

// Problems of a run that succeeded: status 0, no error line, and the piece
// files tile the prepared input. Empty when fine.
std::string successProblem(const RunResult& r, const std::string& input, const std::string& cwd, double tau) {
    for (const std::string& l : lines(r.err))
        if (startsWith(l, "! Error") || startsWith(l, "! ERROR") || l.find("Assertion") != std::string::npos)
            return "status 0 with an error line: " + l;
    rpoly::Shape in;
    std::string why;
    if (!preparedInput(input, in, why)) return "the program accepted input that the reader refuses: " + why;
    std::vector<rpoly::Shape> pieces;
    const std::string base = fs::path(input).filename().string() + "_";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(cwd)) {
        std::string name = e.path().filename().string();
        if (startsWith(name, base) && e.path().extension() == ".poly") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        rpoly::Shape p;
        if (!rpoly::parsePolyText(slurp(f), p, &why)) return "unreadable piece " + f + ": " + why;
        pieces.push_back(p);
    }
    // Piece files are rounded to 7 decimals: areas are compared with a
    // tolerance relative to the input area.
    rpoly::TilingResult t = rpoly::checkTiling(in, pieces, tau, 1e-5);
    if (!t.ok) return "the " + std::to_string(pieces.size()) + " pieces do not tile the input: " + t.problem;
    return "";
}

// Streams that never end, as a device would be.
class EndlessBuf : public std::streambuf {
public:
    explicit EndlessBuf(const std::string& unit) {
        while (buf_.size() < 65536) buf_ += unit;
    }

protected:
    int_type underflow() override {
        setg(&buf_[0], &buf_[0], &buf_[0] + buf_.size());
        return traits_type::to_int_type(buf_[0]);
    }

private:
    std::string buf_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The reader

// Endless input without a break, binary garbage and non-finite numbers end
// the reading at once with a one-line description.
TEST(HostileRead, BadContentEndsWithOneLineError) {
    struct Case {
        const char* what;
        std::string content;  // fixture name, or text after "text:"
        const char* expect;   // part of the message
    };
    const Case cases[] = {
        {"empty file", "empty.poly", "no ring"},
        {"binary garbage", "garbage.poly", "is not a non-negative integer"},
        {"NaN coordinate", "nan.poly", "is not finite (nan)"},
        {"infinite coordinate", "inf.poly", "is not finite (inf)"},
        {"2000-digit number", "long-token.poly", "a token is longer than 512 characters"},
        {"NUL bytes", std::string("text:1\n3 out\n0 0\n1 0\0\0\0 0\n0 1\n1 2 3\n", 36), "is not a number"},
        {"vertex count beyond the limit", "text:1\n99999999999 out\n0 0\n", "exceeds the limit"},
    };
    for (const Case& c : cases) {
        std::string content = startsWith(c.content, "text:") ? c.content.substr(5) : slurp(kFixtures + c.content);
        std::istringstream in(content);
        c_polygon P;
        std::string err;
        EXPECT_FALSE(readPolyStream(in, P, err)) << c.what;
        EXPECT_TRUE(P.empty()) << c.what;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << c.what;
        for (char ch : err) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c.what << ": unprintable character in " << err;
    }
}

// Input that never ends: a device full of zeros, endless numbers, endless
// blanks. Each read ends with an error (the last two at the byte bound,
// lowered here to 4 MiB to keep the test quick).
TEST(HostileRead, EndlessStreamsEnd) {
    struct Case {
        const char* what;
        std::string unit;
        const char* expect;
    };
    const Case cases[] = {
        {"zeros", std::string(1, '\0'), "a token is longer than 512 characters"},
        {"digits", "7", "a token is longer than 512 characters"},
        {"blanks", " \n", "input is larger than 4194304 bytes"},
        {"comment lines", "# comment\n", "input is larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        EndlessBuf buf(c.unit);
        std::istream in(&buf);
        c_polygon P;
        std::string err;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(readPolyStream(in, P, err, 4u << 20)) << c.what;
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << ": " << err;
        EXPECT_LT(secs, 30.0) << c.what;
    }
}

// The same L with a hole, given at unit size, at 1e12 and at 1e-12, reads
// and normalizes to the same polygon (within float scaling).
TEST(HostileRead, ExtremeScalesNormalizeAlike) {
    auto load = [](const std::string& text) {
        c_polygon P;
        std::istringstream in(text);
        std::string err;
        EXPECT_TRUE(readPolyStream(in, P, err)) << err;
        EXPECT_TRUE(prepareInput(P, false));
        rpoly::Shape s = rpoly::fromPolygon(P);
        P.destroy();
        return s;
    };
    std::string unitText = slurp(kFixtures + "scale-1e12.poly");
    rpoly::Shape big = load(unitText);
    rpoly::Shape small = load(slurp(kFixtures + "scale-1e-12.poly"));
    rpoly::Shape unit;
    {
        rpoly::Shape raw;
        ASSERT_TRUE(rpoly::parsePolyText(unitText.substr(unitText.find("\n2\n") + 1), raw));
        for (auto& r : raw.rings)
            for (auto& p : r.pts) {
                p.x /= 1e12;
                p.y /= 1e12;
            }
        unit = load(rpoly::toPolyText(raw));
    }
    for (const rpoly::Shape* s : {&big, &small}) {
        ASSERT_EQ(s->rings.size(), unit.rings.size());
        for (size_t i = 0; i < unit.rings.size(); ++i) {
            ASSERT_EQ(s->rings[i].pts.size(), unit.rings[i].pts.size());
            for (size_t k = 0; k < unit.rings[i].pts.size(); ++k) {
                EXPECT_NEAR(s->rings[i].pts[k].x, unit.rings[i].pts[k].x, 1e-6);
                EXPECT_NEAR(s->rings[i].pts[k].y, unit.rings[i].pts[k].y, 1e-6);
            }
        }
        std::string why;
        EXPECT_TRUE(rpoly::isValidShape(*s, &why)) << why;
    }
}

// Degenerate but readable rings keep their vertices as given: the reader
// only drops a vertex equal to the one before it.
TEST(HostileRead, DegenerateRingsReadAsGiven) {
    struct Case {
        const char* file;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {"repeated-vertex.poly", {7}}, {"repeated-index.poly", {6}}, {"collinear-runs.poly", {40, 10}},
        {"spike-out.poly", {7}},       {"spike-hole.poly", {4, 7}},  {"closed-ring.poly", {7}},
        {"near-duplicates.poly", {5}},
    };
    for (const Case& c : cases) {
        c_polygon P;
        std::ifstream in((kFixtures + c.file).c_str());
        std::string err;
        ASSERT_TRUE(readPolyStream(in, P, err)) << c.file << ": " << err;
        rpoly::Shape s = rpoly::fromPolygon(P);
        ASSERT_EQ(s.rings.size(), c.sizes.size()) << c.file;
        for (size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(s.rings[i].pts.size(), c.sizes[i]) << c.file;
        P.destroy();
    }
}

// ---------------------------------------------------------------------------
// The whole program

// Not a file: a directory and a device full of zeros are refused at once;
// so is a file beyond the size bound (a sparse file: nothing is written).
TEST(HostileRun, NonRegularAndHugeFilesAreRefused) {
    Scratch s;
    {
        const std::string huge = s.dir + "/huge.poly";
        std::ofstream(huge.c_str()) << "1\n";
        fs::resize_file(huge, POLY_MAX_BYTES + 1);
        RunResult r = runProgram({huge}, s.dir, 20);
        ASSERT_TRUE(r.ended) << "huge file: no end within 20 s";
        EXPECT_EQ(r.status, 1) << tail(r.err);
        EXPECT_EQ(refusalProblem(r), "");
        EXPECT_NE(r.err.find("file is larger than " + std::to_string(POLY_MAX_BYTES) + " bytes"), std::string::npos)
            << tail(r.err);
    }
    for (const std::string& path : {s.dir, std::string("/dev/zero"), std::string("/dev/null")}) {
        RunResult r = runProgram({path}, s.dir, 20);
        ASSERT_TRUE(r.ended) << path << ": no end within 20 s";
        EXPECT_EQ(r.signal, 0) << path;
        EXPECT_EQ(r.status, 1) << path << tail(r.err);
        EXPECT_EQ(refusalProblem(r), "") << path;
        EXPECT_NE(r.err.find("! Error: bad polygon file (" + path + "): "), std::string::npos) << path << tail(r.err);
    }
}

namespace {

enum Expect {
    TILES,    // a valid polygon, however degenerate: status 0 and a tiling
    REFUSED,  // no valid polygon with holes: status 1 and one error line
    EITHER,   // degenerate enough that refusing it is as sound as decomposing it
};

struct HostileCase {
    const char* file;
    Expect expect;
    const char* skip;            // why the case cannot pass yet; nullptr when it must pass
    const char* says = nullptr;  // part of the error line of a refusal
};

// A case that waits for a missing piece of the program carries the reason,
// saying what the program does now; such cases are skipped unless
// QUOR2D_HOSTILE_ALL=1. Rings that touch at a point (a hole touching the
// boundary at a vertex or on an edge, holes touching each other) form a valid
// polygon and are tiled.
const HostileCase kHostileCases[] = {
    {"empty.poly", REFUSED, nullptr},
    {"garbage.poly", REFUSED, nullptr},
    {"nan.poly", REFUSED, nullptr},
    {"inf.poly", REFUSED, nullptr},
    {"long-token.poly", REFUSED, nullptr},
    {"scale-1e12.poly", TILES, nullptr},
    {"scale-1e-12.poly", TILES, nullptr},
    {"scale-1e12-far.poly", TILES, nullptr},
    {"repeated-vertex.poly", REFUSED, nullptr, "ring 1 passes the point (1, 1) twice"},
    {"repeated-index.poly", REFUSED, nullptr, "ring 1 passes the point (2, 0) twice"},
    {"collinear-runs.poly", TILES, nullptr},
    {"collinear-ring.poly", REFUSED, nullptr, "ring 1 has no area"},
    {"spike-out.poly", TILES, nullptr},
    {"spike-in.poly", TILES, nullptr},
    {"spike-hole.poly", TILES, nullptr},
    {"hole-touch-vertex.poly", TILES, nullptr},
    {"hole-touch-edge.poly", TILES, nullptr},
    {"holes-touch.poly", TILES, nullptr},
    {"holes-touch-chain.poly", TILES, nullptr},
    // A hole's vertex on another hole's edge, exactly and a hair off it.
    {"holes-tee-contact.poly", TILES, nullptr},
    // Two holes meeting at one point a hair off an edge of a third ring (the
    // outer ring, another hole): both are joined to the edge by one vertex.
    {"holes-meet-on-outer-edge.poly", TILES, nullptr},
    {"holes-meet-on-hole-edge.poly", TILES, nullptr},
    // Two holes touching each other near the outer ring, behind the chords
    // that join a third hole to it: the short side of the touch point sees
    // only ends of those chords.
    {"holes-touch-behind-chords.poly", TILES, nullptr},
    {"hole-near-edge.poly", TILES, nullptr},
    {"hole-touch-twice.poly", REFUSED, nullptr, "ring 2 touches ring 1 at (10, 5), closing a loop of touching rings"},
    {"hole-outside.poly", REFUSED, nullptr, "ring 2 (a hole) lies outside the outer ring (ring 1)"},
    {"hole-crossing.poly", REFUSED, nullptr, "ring 2 crosses ring 1 near (10, "},
    {"holes-overlap.poly", REFUSED, nullptr, "ring 3 crosses ring 2 near ("},
    {"hole-in-hole.poly", REFUSED, nullptr, "ring 3 (a hole) lies inside ring 2, another hole"},
    {"self-intersecting.poly", REFUSED, nullptr, "ring 1 crosses itself near (2, 2)"},
    {"self-intersecting-hole.poly", REFUSED, nullptr, "ring 2 crosses itself near (4, 4)"},
    {"two-outer.poly", REFUSED, nullptr, "ring 2 is a second outer ring"},
    {"hole-first.poly", TILES, nullptr},
    {"closed-ring.poly", TILES, nullptr},
    {"tiny-hole.poly", TILES, nullptr},
    {"huge-coords.poly", EITHER, nullptr},
    {"near-duplicates.poly", TILES, nullptr},
    {"near-self-touch.poly", REFUSED, nullptr, "ring 1 nearly touches itself near (5, 1e-12)"},
    // A hole reaching ten billion times farther than the outer ring is wide:
    // the join distance of near contacts comes from the outer ring, so the
    // outer ring is not pulled onto the hole, and the hole is refused.
    {"hole-far-out-of-tiny-ring.poly", REFUSED, nullptr, "ring 2 (a hole) lies outside the outer ring (ring 1)"},
};

const char* expectName(Expect e) { return e == TILES ? "tiles" : e == REFUSED ? "refused" : "either"; }

class HostileRunFixture : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

TEST_P(HostileRunFixture, EndsWithTilingOrOneError) {
    const HostileCase& c = GetParam();
    const char* all = std::getenv("QUOR2D_HOSTILE_ALL");
    if (c.skip != nullptr && !(all && *all && std::string(all) != "0")) GTEST_SKIP() << c.skip;
    Scratch s;
    const std::string input = s.dir + "/" + c.file;
    fs::copy_file(kFixtures + c.file, input);
    RunResult r = runProgram({"-polys", c.file}, s.dir, 60);
    ASSERT_TRUE(r.ended) << c.file << ": no end within 60 s";
    ASSERT_EQ(r.signal, 0) << c.file << ": killed by signal " << r.signal << tail(r.err);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << c.file << ": status " << r.status << tail(r.err);
    if (r.status == 0) {
        EXPECT_NE(c.expect, REFUSED) << c.file << ": decomposed, expected a refusal";
        EXPECT_EQ(successProblem(r, input, s.dir, 0.05), "") << c.file;
    } else {
        EXPECT_NE(c.expect, TILES) << c.file << ": refused, expected a decomposition:" << tail(r.err);
        EXPECT_EQ(refusalProblem(r), "") << c.file;
        if (c.says != nullptr) {
            EXPECT_NE(r.err.find(std::string("! Error: invalid polygon (") + c.file + "): " + c.says),
                      std::string::npos)
                << c.file << tail(r.err);
        }
    }
    std::printf("  %s: %s, status %d in %.2f s (%s)\n", c.file, r.status == 0 ? "decomposed" : "refused", r.status,
                r.seconds, expectName(c.expect));
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileRunFixture, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& c) {
                             std::string n = c.param.file;
                             n = n.substr(0, n.find(".poly"));
                             for (char& ch : n)
                                 if (!std::isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// Rings that touch, next to holes small enough for the input step's
// small-hole mark (doubled area below 0.01 R^2, R the outer ring's radius
// with the contact vertices inserted). That mark must not reach the
// decomposition: it dropped a concave hole after its notches were taken
// (an abort on "other_v" in src/polygon), and filled holes wider than tau.
// Each fixture at its tau (both modes) ends with status 0 and pieces that
// tile the input with every hole kept.
TEST(HostileRun, TouchingRingsKeepSmallHoles) {
    struct Case {
        const char* file;
        const char* tau;
    };
    const Case cases[] = {
        // A triangular hole on the bottom edge at a vertex, a small arrow hole.
        {"touch-small-concave-hole.poly", "0.05"},
        // The outer ring clockwise, a hole on its edge, a small concave hole.
        {"touch-clockwise-outer.poly", "0.001"},
        // Two holes sharing a vertex, a small arrow hole.
        {"touch-shared-vertex.poly", "0"},
        // A strip, ten triangles on its bottom edge near one end (which moves
        // the mean of the outer ring's vertices), a 0.5 x 0.5 square hole.
        {"touch-strip-square-hole.poly", "0"},
    };
    for (const Case& c : cases)
        for (bool ite : {false, true}) {
            Scratch s;
            const std::string input = s.dir + "/" + c.file;
            fs::copy_file(kFixtures + c.file, input);
            std::vector<std::string> args = {"-tau", c.tau, "-polys", c.file};
            if (ite) args.insert(args.begin(), "-ite");
            RunResult r = runProgram(args, s.dir, 60);
            const std::string what = std::string(c.file) + " at tau " + c.tau + (ite ? " -ite" : "");
            ASSERT_TRUE(r.ended) << what;
            EXPECT_EQ(r.signal, 0) << what << tail(r.err);
            EXPECT_EQ(r.status, 0) << what << tail(r.err);
            EXPECT_EQ(successProblem(r, input, s.dir, std::atof(c.tau)), "") << what;
        }
}

// A ring of a million vertices (a wavy circle) reads, and the program ends
// within the time limit with a tiling or one error line. The decomposition
// of such a ring takes minutes of CPU time; the case runs when
// QUOR2D_HOSTILE_MILLION=1. QUOR2D_HOSTILE_VERTICES=N takes N vertices
// instead of a million (a quicker run of the same path).
TEST(HostileRun, MillionVertexRing) {
    const char* env = std::getenv("QUOR2D_HOSTILE_MILLION");
    if (!(env && *env && std::string(env) != "0"))
        GTEST_SKIP() << "a million-vertex decomposition is slow; set QUOR2D_HOSTILE_MILLION=1";
    Scratch s;
    const char* count = std::getenv("QUOR2D_HOSTILE_VERTICES");
    const int n = (count && std::atoi(count) >= 1000) ? std::atoi(count) : 1000000;
    const std::string input = s.dir + "/million.poly";
    {
        std::ofstream out(input.c_str());
        out << "1\n" << n << " out\n";
        char buf[80];
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            double r = 1 + 0.05 * std::sin(200 * a);
            std::snprintf(buf, sizeof buf, "%.10f %.10f\n", r * std::cos(a), r * std::sin(a));
            out << buf;
        }
        for (int i = 1; i <= n; ++i) out << i << (i % 20 == 0 ? "\n" : " ");
        out << "\n";
    }
    RunResult r = runProgram({"-polys", "million.poly"}, s.dir, 1800);
    ASSERT_TRUE(r.ended) << "no end within 1800 s";
    ASSERT_EQ(r.signal, 0) << tail(r.err);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << tail(r.err);
    if (r.status == 0) EXPECT_EQ(successProblem(r, input, s.dir, 0.05), "");
    else EXPECT_EQ(refusalProblem(r), "");
    std::printf("  million.poly (%d vertices): status %d in %.1f s\n", n, r.status, r.seconds);
}
