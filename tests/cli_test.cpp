// Command line and input preparation: the built program's exit status and
// messages for good and bad command lines and files, and parseArg in-process
// for the settings and the prepared input polygon.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/main.h"
#include "src/poly_format.h"
#include "tests/test_support.h"

using namespace quor2d::cli;

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::RunResult;

// A scratch directory for one test program run, removed at exit.
const std::string& scratchDir() {
    // The lambda runs once, on the first call, so every helper and test in the process works in
    // the same directory and can find files written earlier.
    static std::string dir = [] {
        std::string tmpl = ::testing::TempDir() + "quor2d_cli_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // buffer; the bytes of tmpl are copied for that and the zero is added by hand.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        std::string d = made ? std::string(made) : ::testing::TempDir();
        // A static object is used for its destructor, which runs at normal process exit. It holds
        // its own copy of the path because dir finishes construction later and is therefore
        // destroyed first.
        static struct Cleanup {
            std::string d;
            ~Cleanup() {
                // The overload with an error code reports a failed removal through ec. The
                // throwing form could let an exception leave a destructor, which ends the program.
                std::error_code ec;
                fs::remove_all(d, ec);
            }
        } cleanup{d};
        return d;
    }();
    return dir;
}

// Writes the content under the scratch directory and returns the full path. A name used again
// replaces the earlier file. The stream closes when the function returns, so the content is on
// disk before a child process or parseArg opens it.
std::string writeFile(const std::string& name, const std::string& content) {
    std::string path = scratchDir() + "/" + name;
    std::ofstream out(path.c_str());
    out << content;
    return path;
}

// Runs the built program in the scratch directory with the given arguments.
RunResult runQuor(const std::vector<std::string>& args) {
    return testsupport::runProgram(QUOR2D_BINARY, scratchDir(), args, scratchDir() + "/run");
}

// Expected usage text with the program name filled in. Tests compare it byte for byte, so
// spelling, blank lines and the two spaces after the options have to change together with what
// printUsage writes.
std::string usageText(const std::string& prog) {
    return "Usage: " + prog +
           " [options] P.poly\n"
           "options:\n"
           "\n"
           "-o file         dump decomposition to file\n"
           "-k [value]      create k-number of decomposition\n"
           "-tau [value]    tolerable concavity\n"
           "-ite            decompse once\n"
           "-ske            build skeleton after decomposition\n"
           "-polys          export decomposed polygons into poly files\n"
           "-svg            export decomposed polygons into svg files\n";
}

// A counter-clockwise square with a clockwise triangular hole.
const char* const kGoodPoly =
    "# a square with a hole\n"
    "2\n"
    "4 out\n"
    "0 0\n10 0\n10 10\n0 10\n"
    "1 2 3 4\n"
    "3 in\n"
    "4 4\n5 6\n6 4\n"
    "1 2 3\n";

// Parses a command line in-process into run (the program name is added in front).
bool parse(RunContext& run, const std::vector<std::string>& args) {
    // The argument strings are all in place before pointers to them are taken, since growing the
    // vector afterwards could move them. They live only until this function returns, so run must
    // not keep pointers into argv.
    std::vector<std::string> all{"quor2d"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    // Mirrors the layout main receives: a null pointer follows the last argument and is not
    // counted in argc, which is why the count comes from all and not from argv.
    argv.push_back(nullptr);
    return parseArg((int)all.size(), argv.data(), run);
}

// Copies the vertex positions ring by ring, starting at each head. The do-while is needed because
// a ring is circular: its start is also its end, so a test before the first step would skip
// everything. Each ring must have a head.
std::vector<std::vector<Point2d>> ringPositions(const c_polygon& P) {
    std::vector<std::vector<Point2d>> rings;
    for (const c_ply& ply : P) {
        rings.emplace_back();
        ply_vertex* v = ply.getHead();
        do {
            rings.back().push_back(v->getPos());
            v = v->getNext();
        } while (v != ply.getHead());
    }
    return rings;
}

}  // namespace

// ---------------------------------------------------------------------------
// The built program

TEST(AppCli, UsageFailures) {
    // A readable polygon is passed in most cases so that the failure can come only from the
    // options. The second path is never written, which makes it the one case where opening fails.
    const std::string good = writeFile("good.poly", kGoodPoly);
    const std::string missing = scratchDir() + "/no-such-file.poly";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string errorLine;  // exact line before the usage text; empty: none
    };
    // The -tau values cover each way out of the allowed range: negative, not a number, both
    // infinities, and 1e39, which is finite as a double but above the largest float, about 3.4e38.
    const std::vector<Case> cases = {
        {"no arguments", {}, ""},
        {"unknown option", {"-x", good}, ""},
        {"-o with a file", {"-o", "file", good}, ""},
        {"-k with a value", {"-k", "3", good}, ""},
        {"lone dash", {"-", good}, ""},
        {"options are case-sensitive", {"-TAU", "0.1", good}, ""},
        {"double dash", {"--tau", "0.1", good}, ""},
        {"no file name", {"-tau", "0.1", "-ite"}, ""},
        {"missing file", {missing}, "! Error: Cannot open file (" + missing + ")"},
        {"-tau last", {good, "-tau"}, "! Error: option -tau needs a value"},
        {"-viz last", {good, "-viz"}, "! Error: option -viz needs a value"},
        {"-tau negative", {"-tau", "-0.1", good}, "! Error: -tau must be a finite number >= 0 (got \"-0.1\")"},
        {"-tau NaN", {"-tau", "nan", good}, "! Error: -tau must be a finite number >= 0 (got \"nan\")"},
        {"-tau inf", {"-tau", "inf", good}, "! Error: -tau must be a finite number >= 0 (got \"inf\")"},
        {"-tau -inf", {"-tau", "-inf", good}, "! Error: -tau must be a finite number >= 0 (got \"-inf\")"},
        {"-tau beyond float", {"-tau", "1e39", good}, "! Error: -tau must be a finite number >= 0 (got \"1e39\")"},
    };
    // The usage text repeats the program name, so the expectation is built from the same path that
    // runQuor starts.
    const std::string usage = usageText(QUOR2D_BINARY);
    for (const Case& c : cases) {
        RunResult r = runQuor(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        // The whole of stderr is compared, so an extra message before or after the expected text
        // fails the case as well.
        std::string want = c.errorLine.empty() ? usage : c.errorLine + "\n" + usage;
        EXPECT_EQ(r.err, want) << c.what;
    }
}

// Files that are no polygon: one error line naming the file, then the usage
// text, status 1 (never a crash, a hang or a polygon made of zeros).
TEST(AppCli, MalformedPolyFilesAreRejected) {
    struct Case {
        const char* name;
        const char* content;
    };
    // Vertex indices in the files count from 1: with three vertices both 0 and 4 are out of range.
    // Comments are accepted only ahead of the ring count, hence the late one fails. Rings are also
    // judged by distinct points: (0,0), (1,0), (0,0) has three vertices but only two positions.
    // The last case shows that a collapsed outer ring rejects the whole file, even after a good
    // first ring.
    const Case cases[] = {
        {"empty.poly", ""},
        {"only-comments.poly", "# nothing\n# here\n"},
        {"no-ring.poly", "0\n"},
        {"not-a-count.poly", "abc\n"},
        {"zero-vertices.poly", "1\n0 out\n"},
        {"negative-count.poly", "1\n-3 out\n0 0\n1 0\n0 1\n1 2 3\n"},
        {"index-zero.poly", "1\n3 out\n0 0\n1 0\n0 1\n0 1 2\n"},
        {"index-too-big.poly", "1\n3 out\n0 0\n1 0\n0 1\n1 2 4\n"},
        {"word-as-number.poly", "1\n3 out\n0 0\n1 x\n0 1\n1 2 3\n"},
        {"ends-in-coordinates.poly", "1\n4 out\n0 0\n1 0\n1 1\n"},
        {"ends-in-indices.poly", "1\n3 out\n0 0\n1 0\n0 1\n1 2\n"},
        {"missing-ring.poly", "2\n3 out\n0 0\n1 0\n0 1\n1 2 3\n"},
        {"late-comment.poly", "1\n# late\n3 out\n0 0\n1 0\n0 1\n1 2 3\n"},
        {"two-distinct.poly", "1\n3 out\n0 0\n1 0\n0 0\n1 2 3\n"},
        {"repeat-leaves-two.poly", "1\n3 out\n0 0\n1 0\n1 0\n1 2 3\n"},
        {"holes-only.poly", "1\n3 in\n0 0\n0 1\n1 0\n1 2 3\n"},
        {"bad-second-ring.poly", "2\n3 out\n0 0\n4 0\n0 4\n1 2 3\n3 out\n1 1\n1 1\n1 1\n1 2 3\n"},
    };
    const std::string usage = usageText(QUOR2D_BINARY);
    for (const Case& c : cases) {
        const std::string path = writeFile(c.name, c.content);
        RunResult r = runQuor({path});
        EXPECT_EQ(r.status, 1) << c.name;
        // Guards the subtractions below: with a shorter output the unsigned difference would wrap
        // round to a huge position and substr would throw.
        ASSERT_GE(r.err.size(), usage.size()) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - usage.size()), usage) << c.name;
        std::string before = r.err.substr(0, r.err.size() - usage.size());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(before.rfind("! Error", 0), 0u) << c.name << ": " << before;
        EXPECT_NE(before.find(path), std::string::npos) << c.name << ": " << before;
        // One newline in the part before the usage text means exactly one error line.
        EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 1) << c.name << ": " << before;
    }
}

TEST(AppCli, GoodRunsEndWithStatusZero) {
    const std::string good = writeFile("good.poly", kGoodPoly);
    const std::string example = std::string(QUOR2D_SOURCE_DIR) + "/examples/glyph-A.poly";
    // Some of these look like mistakes but are accepted: "abc" as a tau reads as 0, the -svg after
    // -viz is taken as its value, and a file name that does not exist does no harm when a later
    // name replaces it.
    const std::vector<std::vector<std::string>> cases = {
        {good},
        {example},
        {"-tau", "0.1", "-ite", good},
        {"-tau", "abc", good},
        {"-tau", "0", good},
        {"-P", good},
        {"-viz", "-svg", good},
        {"-g", "-ps", "-ske", "-pp", "-pske", "-viz", "name", good},
        {"missing-first.poly", good},
    };
    for (const auto& args : cases) {
        RunResult r = runQuor(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << line;
        EXPECT_EQ(r.err.find("! Error"), std::string::npos) << line;
    }
}

// The piece of a square of side 2 centred at (3, 3) is the square scaled by
// the float reciprocal of its float radius: 2 x 0.70710677 is written as
// 1.4142135 (the exact 1/sqrt(2) would give 1.4142136).
TEST(AppCli, PieceOfTheSquareIsScaledInSinglePrecision) {
    // The file is written by full path but passed by its bare name, which works because the
    // program runs in the scratch directory. The piece appears beside the input, with a suffix
    // added to the complete input name.
    const std::string path = writeFile("square-33.poly", "1\n4 out\n2 2\n4 2\n4 4\n2 4\n1 2 3 4\n");
    RunResult r = runQuor({"-polys", "square-33.poly"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string piece = readFile(path + "_00000.poly");
    // A convex square is not cut, so the single piece has all four corners: 2 x 0.70710677 gives
    // 1.4142135 and 4 x 0.70710677 gives 2.8284271. The blank after the last index is part of the
    // expected output.
    EXPECT_EQ(piece,
              "1\n4 out\n1.4142135 1.4142135\n2.8284271 1.4142135\n2.8284271 2.8284271\n"
              "1.4142135 2.8284271\n1 2 3 4 \n");
    // The directory outlives this test, so a piece left behind could satisfy a repeated run in the
    // same process that wrote nothing.
    std::remove((path + "_00000.poly").c_str());
}

// A hole without area (collapsed to a point, or every vertex on one line) is
// dropped with one warning naming the file; the run goes on and succeeds.
TEST(AppCli, HolesWithoutAreaAreDroppedWithAWarning) {
    // The first hole has all its vertices at (1, 1), the second has them on the line y = x. Both
    // are counted in one warning, and the square that remains is a single component.
    const std::string path = writeFile("collapsed-holes.poly",
                                       "3\n4 out\n0 0\n10 0\n10 10\n0 10\n1 2 3 4\n"
                                       "3 in\n1 1\n1 1\n1 1\n1 2 3\n"
                                       "3 in\n2 2\n3 3\n4 4\n1 2 3\n");
    RunResult r = runQuor({path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("! Warning: dropped 2 holes without area (" + path + ")\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("! Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("component number 1\n"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// parseArg in-process

class AppParseArg : public ::testing::Test {
protected:
    // The member hides the free function of the same name, so the leading :: is needed to reach
    // it. GoogleTest builds a new fixture for each test, but a test that parses several times
    // shares one ctx and has to reset it in between.
    bool parse(const std::vector<std::string>& args) { return ::parse(ctx, args); }
    RunContext ctx;
};

TEST_F(AppParseArg, SettingsFromOptions) {
    const std::string f = writeFile("good.poly", kGoodPoly);
    struct Case {
        std::vector<std::string> args;
        float tau;
        int iterate;
        bool polys, svg;
        int save_cuts;
        bool negate;
        std::string view;
    };
    // Defaults are tau 0.05 and iterate 1; -ite sets iterate to 0. A tau value is read as far as
    // it is a number, so "0.05abc" gives 0.05. In "-tau -ite" the second word is used up as the
    // value: tau becomes 0 and iterate stays 1. In the same way "-viz -svg" names the view and
    // leaves the svg export off. A repeated -tau keeps the last value, and options may follow the
    // file name.
    const std::vector<Case> cases = {
        {{f}, 0.05f, 1, false, false, 0, false, "internal"},
        {{"-tau", "0.1", "-ite", f}, 0.1f, 0, false, false, 0, false, "internal"},
        {{"-tau", "abc", f}, 0.0f, 1, false, false, 0, false, "internal"},
        {{"-tau", "0.05abc", f}, 0.05f, 1, false, false, 0, false, "internal"},
        {{"-tau", "-ite", f}, 0.0f, 1, false, false, 0, false, "internal"},  // the value is consumed
        {{"-viz", "-svg", f}, 0.05f, 1, false, false, 0, false, "-svg"},
        {{"-polys", "-svg", "-os", "-P", f}, 0.05f, 1, true, true, 1, true, "internal"},
        {{f, "-tau", "0.2", "-tau", "0.3"}, 0.3f, 1, false, false, 0, false, "internal"},
    };
    for (const Case& c : cases) {
        // Without the reset, settings would carry over: the case with -polys, -svg, -os and -P is
        // followed by one that expects all four at their defaults.
        ctx.reset();
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        ASSERT_TRUE(parse(c.args)) << line;
        EXPECT_EQ(ctx.param.filename, f) << line;
        EXPECT_EQ(ctx.param.tau, c.tau) << line;
        EXPECT_EQ(ctx.param.iterate, c.iterate) << line;
        EXPECT_EQ(ctx.param.export_polys, c.polys) << line;
        EXPECT_EQ(ctx.param.export_svg, c.svg) << line;
        EXPECT_EQ(ctx.draw.save_cuts, c.save_cuts) << line;
        EXPECT_EQ(ctx.draw.negate, c.negate) << line;
        EXPECT_EQ(ctx.draw.view_name, c.view) << line;
    }

    ctx.reset();
    ASSERT_TRUE(parse({"-g", "-ps", "-ske", "-pp", "-pske", f}));
    EXPECT_TRUE(ctx.draw.opt_g && ctx.draw.opt_ps && ctx.draw.opt_ske && ctx.draw.opt_pp && ctx.draw.opt_pske);

    ctx.reset();
    // Negative zero passes the >= 0 check and compares equal to 0, so only signbit can show
    // whether the sign was dropped.
    ASSERT_TRUE(parse({"-tau", "-0", f}));
    EXPECT_FALSE(std::signbit(ctx.param.tau));
}

TEST_F(AppParseArg, FailuresLeaveNoHalfRead) {
    const std::string f = writeFile("good.poly", kGoodPoly);
    // Several cases name a readable file before or after the bad option, so they check that no
    // ring of it is left in P when the command line is refused.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-o", f}, {"-", f}, {f, "-tau"}, {f, "-viz"}, {"-tau", "-1", f}, {"-ite"},
    };
    for (const auto& args : cases) {
        ctx.reset();
        EXPECT_FALSE(parse(args));
        EXPECT_TRUE(ctx.P.empty());
    }
}

TEST_F(AppParseArg, LastFileNameWins) {
    const std::string a = writeFile("first.poly", "1\n3 out\n0 0\n1 0\n0 1\n1 2 3\n");
    const std::string b = writeFile("second.poly", kGoodPoly);
    ASSERT_TRUE(parse({a, b}));
    EXPECT_EQ(ctx.param.filename, b);
    // The first file has one ring and the second has two, so a size of 2 shows that the second
    // replaced the first; reading both would give 3.
    EXPECT_EQ(ctx.P.size(), 2u);
    EXPECT_TRUE(ctx.Q.empty());
}

// The radius and the scale are taken in single precision: a first ring whose
// squared radius is a normal float is scaled to radius 1; one whose radius
// leaves the float range is refused with one line that says so.
TEST_F(AppParseArg, ScalesRingsOfExtremeSize) {
    // Only the common start of the message is matched; what it goes on to say about the radius is
    // left open.
    const char* range = "! Error: first ring cannot be scaled to unit size: its radius ";
    // For a square of side a the squared radius is a*a/2. Side 1e18 gives 5e35, within float
    // range, and 1e-15 gives 5e-31, still a normal float. Side 1e20 gives 5e39, above the largest
    // float, and 1e-25 gives 5e-51, which rounds to zero. The squares for 1e200 and 1e-170 leave
    // even the range of a double.
    struct {
        const char* what;
        const char* poly;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"near 1e18", "1\n4 out\n1e18 0\n2e18 0\n2e18 1e18\n1e18 1e18\n1 2 3 4\n", nullptr},
        {"extent 1e-15", "1\n4 out\n0 0\n1e-15 0\n1e-15 1e-15\n0 1e-15\n1 2 3 4\n", nullptr},
        {"near 1e20", "1\n4 out\n1e20 0\n2e20 0\n2e20 1e20\n1e20 1e20\n1 2 3 4\n", range},
        {"near 1e200", "1\n4 out\n1e200 0\n2e200 0\n2e200 1e200\n1e200 1e200\n1 2 3 4\n", range},
        {"extent 1e-25", "1\n4 out\n0 0\n1e-25 0\n1e-25 1e-25\n0 1e-25\n1 2 3 4\n", range},
        {"extent 1e-170", "1\n4 out\n0 0\n1e-170 0\n1e-170 1e-170\n0 1e-170\n1 2 3 4\n", range},
    };
    for (const auto& c : cases) {
        const std::string f = writeFile("extreme.poly", c.poly);
        // Capturing ends before the checks, so their own output is not swallowed and the text can
        // be shown in a failure message.
        testing::internal::CaptureStderr();
        bool ok = parse({f});
        std::string err = testing::internal::GetCapturedStderr();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << err;
            // EXPECT_TRUE does not stop the test, and front() on an empty polygon would be
            // undefined, hence the second look at ok.
            if (ok) {
                EXPECT_NEAR(ctx.P.front().getRadius(), 1.0f, 1e-6) << c.what;
            }
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(err.find(c.refusal), std::string::npos) << c.what << ": " << err;
        }
        ctx.reset();
    }
}

TEST_F(AppParseArg, NormalizesAboutTheOrigin) {
    // A square of side 2 centred at (3, 3): radius sqrt(2) in float
    // (1.4142135), scale its float reciprocal 0.70710677, not moved.
    const std::string f = writeFile("square.poly", "1\n4 out\n2 2\n4 2\n4 4\n2 4\n1 2 3 4\n");
    ASSERT_TRUE(parse({f}));
    // The division is done in float and only the result is widened. Dividing in double would give
    // 0.70710678..., and the expected coordinates would differ by far more than EXPECT_DOUBLE_EQ
    // allows.
    const double s = (double)(1.0f / std::sqrt(2.0f));
    EXPECT_EQ(s, (double)0.70710677f);
    auto rings = ringPositions(ctx.P);
    ASSERT_EQ(rings.size(), 1u);
    const double want[4][2] = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
    ASSERT_EQ(rings[0].size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(rings[0][i][0], want[i][0] * s);
        EXPECT_DOUBLE_EQ(rings[0][i][1], want[i][1] * s);
    }
    EXPECT_NEAR(ctx.P.front().getRadius(), 1.0f, 1e-6);
}

TEST_F(AppParseArg, HoleFirstIsSwappedAfterScalingByTheHoleRadius) {
    // The hole comes first, so its radius sets the scale.
    const std::string f = writeFile("hole-first.poly",
                                    "2\n"
                                    "3 in\n9 9\n9 10\n10 9\n1 2 3\n"
                                    "4 out\n0 0\n20 0\n20 20\n0 20\n1 2 3 4\n");
    // The file is read a second time without parseArg to get the hole's radius before scaling and
    // before the rings are swapped. The value is copied out before destroy().
    c_polygon raw;
    ASSERT_TRUE(readPoly(f, raw));
    const float holeRadius = raw.front().getRadius();
    raw.destroy();
    const double s = (double)(1.0f / holeRadius);

    ASSERT_TRUE(parse({f}));
    ASSERT_EQ(ctx.P.size(), 2u);
    EXPECT_EQ(ctx.P.front().getType(), c_ply::POUT);
    EXPECT_EQ(ctx.P.back().getType(), c_ply::PIN);
    auto rings = ringPositions(ctx.P);
    ASSERT_EQ(rings[0].size(), 4u);
    // Vertex 2 of the outer ring is (20, 20) in the file, so both coordinates become 20 * s if the
    // swap keeps the vertex order and the scale comes from the hole.
    EXPECT_NEAR(rings[0][2][0], 20 * s, 1e-5);
    EXPECT_NEAR(rings[0][2][1], 20 * s, 1e-5);
    // Scaled by its own radius, about 14.1, the outer ring would end at radius 1.
    EXPECT_GT(ctx.P.front().getRadius(), 10.0f);  // not unit: the hole's radius was used
    // Twice the hole's area is (1 * s)^2, below 0.01 R^2 of the outer ring.
    EXPECT_TRUE(ctx.P.back().is_tiny);
    EXPECT_FALSE(ctx.P.front().is_tiny);
}

TEST_F(AppParseArg, NegateReflectsThroughTheOrigin) {
    const std::string f = writeFile("good.poly", kGoodPoly);
    ASSERT_TRUE(parse({f}));
    auto plain = ringPositions(ctx.P);
    // Normals are stored in one flat list over all rings, areas one per ring. They are copied here
    // because the reset below clears the polygon they come from.
    std::vector<Vector2d> normals;
    std::vector<float> areas;
    for (c_ply& ply : ctx.P) {
        areas.push_back(ply.getArea());
        ply_vertex* v = ply.getHead();
        do {
            normals.push_back(v->getNormal());
            v = v->getNext();
        } while (v != ply.getHead());
    }

    ctx.reset();
    ASSERT_TRUE(parse({"-P", f}));
    auto negated = ringPositions(ctx.P);
    ASSERT_EQ(negated.size(), plain.size());
    size_t k = 0;
    size_t r = 0;
    for (c_ply& ply : ctx.P) {
        ASSERT_EQ(negated[r].size(), plain[r].size());
        // Negating both coordinates is a half turn, not a mirror image: (0,0), (10,0), (10,10)
        // becomes (0,0), (-10,0), (-10,-10) and still turns left. The signed area, and with it the
        // roles of outer ring and hole, must stay the same.
        EXPECT_FLOAT_EQ(ply.getArea(), areas[r]);  // orientation is kept
        ply_vertex* v = ply.getHead();
        // Three positions advance together: i within the ring, k through the flat list of normals
        // and v along the vertices. k is not set back between rings.
        for (size_t i = 0; i < plain[r].size(); ++i, ++k, v = v->getNext()) {
            // Changing the sign of a floating-point number is exact, so equality is required here,
            // not closeness.
            EXPECT_EQ(negated[r][i][0], -plain[r][i][0]);
            EXPECT_EQ(negated[r][i][1], -plain[r][i][1]);
            EXPECT_EQ(v->getNormal()[0], -normals[k][0]);
            EXPECT_EQ(v->getNormal()[1], -normals[k][1]);
        }
        ++r;
    }
}

TEST_F(AppParseArg, TinyHolesAreMarked) {
    // Outer square (+-1, +-1): after scaling by 1/sqrt(2) a raw hole of side a
    // has twice-area a^2, compared against 0.01 (R = 1).
    auto square = [](double cx, double cy, double a, const char* type) {
        // Writes one ring of side a around (cx, cy), corners in clockwise order as holes need. The
        // indices 1 to 4 keep that order.
        std::ostringstream s;
        double h = a / 2;
        s << "4 " << type << "\n"
          << cx - h << " " << cy - h << "\n"
          << cx - h << " " << cy + h << "\n"
          << cx + h << " " << cy + h << "\n"
          << cx + h << " " << cy - h << "\n1 2 3 4\n";
        return s.str();
    };
    // The leading 5 counts the outer square and the four holes added below, and has to change with
    // them. Sides 0.09 and 0.11 lie just on either side of the limit, which falls at side 0.1;
    // that value itself is avoided because rounding could tip it either way.
    std::string text = "5\n4 out\n-1 -1\n1 -1\n1 1\n-1 1\n1 2 3 4\n";
    text += square(-0.5, -0.5, 0.05, "in");  // 0.0025: tiny
    text += square(0.5, -0.5, 0.09, "in");   // 0.0081: tiny
    text += square(-0.5, 0.5, 0.11, "in");   // 0.0121: kept
    text += square(0.3, 0.3, 0.5, "in");     // 0.25: kept
    const std::string f = writeFile("tiny.poly", text);
    ASSERT_TRUE(parse({f}));
    // Expected flags in file order, the outer square first.
    const bool want[5] = {false, true, true, false, false};
    int i = 0;
    for (const c_ply& ply : ctx.P) {
        EXPECT_EQ(ply.is_tiny, want[i]) << "ring " << i;
        ++i;
    }
    // The loop alone would also pass with fewer rings than expected.
    EXPECT_EQ(i, 5);
}

TEST(AppMain, ConstantsAndUsageText) {
    EXPECT_EQ(TauRatio, 0.9f);
    EXPECT_EQ(MinRatio, 1.0f);
    // Calls printUsage directly with a short program name, which shows that the name is inserted
    // from the argument and that the text goes to stderr.
    testing::internal::CaptureStderr();
    printUsage("./quor2d");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), usageText("./quor2d"));
}
