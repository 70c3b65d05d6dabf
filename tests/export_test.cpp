// Run driver and exporters: file names and formats of the pieces, drawings,
// cut list and index pairs, the drawing frame and palette, the messages of a
// run, and output files that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/main.h"
#include "src/polygon.h"
#include "src/run.h"
#include "tests/test_support.h"

using namespace quor2d::cli;

namespace fs = std::filesystem;

namespace {

using testsupport::makeRing;
using testsupport::readFile;
using testsupport::RunResult;

std::string makeScratch() {
    std::string tmpl = ::testing::TempDir() + "quor2d_export_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    return made ? std::string(made) : ::testing::TempDir();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path.c_str());
    out << content;
}

// Runs the built program in dir.
RunResult runQuor(const std::string& dir, const std::vector<std::string>& args) {
    return testsupport::runProgram(QUOR2D_BINARY, dir, args, dir + "/../run." + std::to_string(getpid()));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : lines(text))
        if (l == line) return true;
    return false;
}

c_polygon* square(double x0, double y0, double side) {
    c_polygon* P = new c_polygon();
    P->push_back(makeRing(c_ply::POUT, {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}));
    P->build_all();
    return P;
}

// The fill colors of the path elements of an SVG text, in order.
std::vector<std::string> fills(const std::string& svg) {
    std::vector<std::string> out;
    std::regex re("fill=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::vector<std::string> strokeWidths(const std::string& svg) {
    std::vector<std::string> out;
    std::regex re("stroke-width=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// In-process exporters: settings, the input polygon and the pieces are set
// up by each test and released afterwards.
class Export : public ::testing::Test {
protected:
    void SetUp() override { dir = makeScratch(); }
    void TearDown() override {
        for (c_polygon* p : pieces) {
            p->destroy();
            delete p;
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The run's input becomes a copy of the given polygon (box built).
    void setInput(c_polygon* P) {
        run.P.copy(*P);
        estimate_COM_R_Box(run);
        P->destroy();
        delete P;
    }
    std::string dir;
    std::vector<c_polygon*> pieces;
    RunContext run;
};

}  // namespace

TEST(ExportNames, PieceFileNamesArePaddedToFiveDigits) {
    struct Case {
        size_t index;
        const char* ext;
        const char* name;
    } cases[] = {
        {0, ".poly", "data/shape.poly_00000.poly"},       {2, ".poly", "data/shape.poly_00002.poly"},
        {15, ".svg", "data/shape.poly_00015.svg"},        {99999, ".svg", "data/shape.poly_99999.svg"},
        {100000, ".poly", "data/shape.poly_100000.poly"},
    };
    for (const Case& c : cases) EXPECT_EQ(pieceFileName("data/shape.poly", c.index, c.ext), c.name);
}

TEST_F(Export, PieceFilesInOrderWithSavedLines) {
    for (int i = 0; i < 3; ++i) pieces.push_back(square(i, 0, 1));
    run.param.filename = dir + "/shape.poly";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(export_individual_files(run, pieces));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "- Saved: " + dir + "/shape.poly_00000.poly\n- Saved: " + dir +
                       "/shape.poly_00001.poly\n- Saved: " + dir + "/shape.poly_00002.poly\n");
    EXPECT_EQ(readFile(dir + "/shape.poly_00001.poly"),
              "1\n4 out\n1.0000000 0.0000000\n2.0000000 0.0000000\n2.0000000 1.0000000\n"
              "1.0000000 1.0000000\n1 2 3 4 \n");
    EXPECT_EQ(run.output_failures, 0);
}

// A piece narrower than the 7 decimals of its file is written flat or turned
// over: the files are written, but the export fails with one error line
// naming the first such file. Pieces thin but still visible at 7 decimals, and
// holes, are judged by the area they keep as written.
TEST_F(Export, PiecesThinnerThanTheWrittenDecimalsAreErrors) {
    typedef std::vector<std::vector<Point2d>> Rings;
    struct Case {
        const char* what;
        std::vector<Rings> pieces;  // per piece: outer ring, then holes
        int thin;                   // pieces whose file loses a ring's area; 0: none
        size_t first;               // the first of them
    };
    const Rings unit = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    const Case cases[] = {
        {"plain squares", {unit, unit}, 0, 0},
        {"triangle 1e-6 high", {{{{0, 0}, {1, 0}, {0.5, 1e-6}}}}, 0, 0},
        {"triangle 2e-8 high", {{{{0, 0}, {1, 0}, {0.5, 2e-8}}}}, 1, 0},
        // (0, 0.45e-7) and (0.1, 0.47e-7) are written as y = 0, (1, 0.55e-7) as y = 1e-7.
        {"triangle turned over by the rounding", {{{{0, 0.45e-7}, {1, 0.55e-7}, {0.1, 0.47e-7}}}}, 1, 0},
        {"rectangle 1e-9 wide far from the origin",
         {{{{1000, 1000}, {1001, 1000}, {1001, 1000 + 1e-9}, {1000, 1000 + 1e-9}}}},
         1,
         0},
        {"hole 2e-8 wide", {{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 2}, {1, 2 + 2e-8}, {3, 2 + 2e-8}, {3, 2}}}}, 1, 0},
        {"hole 1e-6 wide", {{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 2}, {1, 2 + 1e-6}, {3, 2 + 1e-6}, {3, 2}}}}, 0, 0},
        {"two thin pieces after a good one",
         {unit, {{{0, 0}, {1, 0}, {0.5, 1e-9}}}, {{{0, 0}, {1, 0}, {0.5, 1e-9}}}},
         2,
         1},
    };
    for (const Case& c : cases) {
        for (c_polygon* p : pieces) {
            p->destroy();
            delete p;
        }
        pieces.clear();
        for (const Rings& rings : c.pieces) {
            c_polygon* P = new c_polygon();
            bool first = true;
            for (const std::vector<Point2d>& r : rings) {
                P->push_back(makeRing(first ? c_ply::POUT : c_ply::PIN, r));
                first = false;
            }
            P->build_all();
            pieces.push_back(P);
        }
        run.output_failures = 0;
        run.param.filename = dir + "/thin.poly";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = export_individual_files(run, pieces);
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.thin == 0) << c.what;
        EXPECT_EQ(run.output_failures, c.thin == 0 ? 0 : 1) << c.what;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(fs::exists(pieceFileName(run.param.filename, i, ".poly"))) << c.what << " " << i;
        if (c.thin == 0) {
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
            EXPECT_EQ(err.rfind("! Error: ", 0), 0u) << c.what << ": " << err;
            std::string count = c.thin == 1 ? "the piece in " : std::to_string(c.thin) + " pieces are";
            EXPECT_NE(err.find(count), std::string::npos) << c.what << ": " << err;
            EXPECT_NE(err.find(pieceFileName(run.param.filename, c.first, ".poly")), std::string::npos)
                << c.what << ": " << err;
        }
    }
    // A run that has already ended in an error keeps that one line; the
    // export still fails.
    run.output_failures = 0;
    run.state.log.last_error = "the pieces do not tile the input";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(export_individual_files(run, pieces));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.output_failures, 1);
}

TEST_F(Export, CutListAndIndexPairs) {
    c_polygon* P = square(0, 0, 2);
    pieces.push_back(P);
    std::string seg = dir + "/shape.poly.seg.quor2d";
    // No cut at all: just the two header lines.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(saveDiagonals(run, {}, seg));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "diagonals saved to " + seg + "\n");
    EXPECT_EQ(readFile(seg), "1\n0 3\n");
    // Two cuts; every cut line ends with a blank.
    ply_vertex* a = P->front().getHead();
    ply_vertex* c = a->getNext()->getNext();
    a->setPos(Point2d(0.5, 0.125));
    std::vector<c_diagonal> cuts = {c_diagonal(a, c), c_diagonal(c->getNext(), a->getNext())};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(saveDiagonals(run, cuts, seg));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(seg), "1\n2 3\n0.5 0.125 2 2 \n0 2 2 0 \n");
}

TEST_F(Export, DrawingFrameAndStrokeWidths) {
    // min x = 0, max x = 200: the margin is 1.
    c_polygon* in = new c_polygon();
    in->push_back(makeRing(c_ply::POUT, {{0, 10}, {200, 10}, {200, 110}, {0, 110}}));
    in->build_all();
    setInput(in);
    pieces.push_back(square(0, 10, 100));
    run.param.filename = dir + "/shape.poly";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(export_individual_svg_files(run, pieces));
    EXPECT_TRUE(export_all_svg_files(run, pieces));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "- Saved: " + dir + "/shape.poly_00000.svg\n- Saved: " + dir + "/shape.poly_quor2d.svg\n");
    std::string one = readFile(dir + "/shape.poly_00000.svg");
    // View box: origin (min x - m, m - min y), size (w + 2m, h + 2m).
    EXPECT_NE(one.find("viewBox=\"-1 -9 202 102\""), std::string::npos) << one;
    EXPECT_NE(one.find("width=\"800px\" height=\"800px\""), std::string::npos) << one;
    // The input polygon first (stroke m/2, yellow), then the piece (stroke m, green).
    EXPECT_EQ(strokeWidths(one), (std::vector<std::string>{"0.5", "1"}));
    EXPECT_EQ(fills(one), (std::vector<std::string>{"rgb(255,255,0)", "rgb(0,255,0)"}));
    // Lower-left origin: (0, 10) is drawn at (0, h + 2m - 10) = (0, 92).
    EXPECT_NE(one.find("M0,92 "), std::string::npos) << one;
    std::string all = readFile(dir + "/shape.poly_quor2d.svg");
    EXPECT_EQ(strokeWidths(all), (std::vector<std::string>{"1"}));
}

TEST_F(Export, PaletteRepeatsEveryFifteenPieces) {
    c_polygon* in = square(0, 0, 16);
    setInput(in);
    for (int i = 0; i < 16; ++i) pieces.push_back(square(i, 0, 1));
    run.param.filename = dir + "/shape.poly";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(export_all_svg_files(run, pieces));
    testing::internal::GetCapturedStdout();
    std::vector<std::string> f = fills(readFile(dir + "/shape.poly_quor2d.svg"));
    const std::vector<std::string> palette = {
        "rgb(0,255,255)", "rgb(0,0,0)",   "rgb(0,0,255)",     "rgb(165,42,42)",   "rgb(0,255,255)",
        "rgb(255,0,255)", "rgb(0,128,0)", "rgb(0,255,0)",     "rgb(255,0,255)",   "rgb(255,165,0)",
        "rgb(128,0,128)", "rgb(255,0,0)", "rgb(192,192,192)", "rgb(255,255,255)", "rgb(255,255,0)"};
    ASSERT_EQ(f.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], palette[i % 15]) << i;
}

TEST_F(Export, UnwritableFilesAreErrorsNotSuccesses) {
    // A path through a regular file: opening fails whoever runs the test.
    writeFile(dir + "/plain", "x");
    std::string bad = dir + "/plain/shape.poly";
    pieces.push_back(square(0, 0, 1));
    pieces.push_back(square(1, 0, 1));
    c_polygon* in = square(0, 0, 2);
    setInput(in);
    run.param.filename = bad;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(export_individual_files(run, pieces));
    EXPECT_FALSE(export_all_svg_files(run, pieces));
    EXPECT_FALSE(saveDiagonals(run, {}, bad + ".seg.quor2d"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "! Error: cannot write " + bad +
                       "_00000.poly: Not a directory\n"
                       "! Error: cannot write " +
                       bad +
                       "_00001.poly: Not a directory\n"
                       "! Error: cannot write " +
                       bad +
                       "_quor2d.svg: Not a directory\n"
                       "! Error: cannot write " +
                       bad + ".seg.quor2d: Not a directory\n");
    EXPECT_EQ(run.output_failures, 4);

    // A write that cannot complete (no space left) is a failure too.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeOutputFile(run, "/dev/full", std::string(100000, 'x')));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "! Error: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(run.output_failures, 5);
}

// ---------------------------------------------------------------------------
// The built program

namespace {

const char* const kLShape = "1\n6 out\n0 0\n2 0\n2 1\n1 1\n1 2\n0 2\n1 2 3 4 5 6\n";

class ExportRun : public ::testing::Test {
protected:
    void SetUp() override { dir = makeScratch(); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

}  // namespace

TEST_F(ExportRun, FullRunWritesEveryFileWithItsMessages) {
    writeFile(dir + "/L.poly", kLShape);
    RunResult r = runQuor(dir, {"-polys", "-svg", "-os", "L.poly"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "- Saved: L.poly_00000.poly\n- Saved: L.poly_00001.poly\n"
              "- Saved: L.poly_quor2d.svg\n"
              "- Saved: L.poly_00000.svg\n- Saved: L.poly_00001.svg\n");
    EXPECT_TRUE(hasLine(r.err, "iteratively decomposing...")) << r.err;
    EXPECT_TRUE(hasLine(r.err, "component number 2")) << r.err;
    EXPECT_TRUE(hasLine(r.err, "diagonals saved to L.poly.seg.quor2d")) << r.err;
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("\n- Compute Quor of L\\.poly with tau 0\\.05 takes [-0-9.e+]+ ms\n")))
        << r.err;
    EXPECT_EQ(r.err.find("! Error"), std::string::npos) << r.err;
    for (const char* f : {"L.poly_00000.poly", "L.poly_00001.poly", "L.poly_quor2d.svg", "L.poly_00000.svg",
                          "L.poly_00001.svg", "L.poly.seg.quor2d", "eid.txt"})
        EXPECT_TRUE(fs::exists(dir + "/" + f)) << f;
    // One cut from the notch; vertex indices of the input.
    std::string eid = readFile(dir + "/eid.txt");
    EXPECT_TRUE(eid == "3 0\n" || eid == "0 3\n" || eid == "3 1\n" || eid == "1 3\n" || eid == "3 5\n" ||
                eid == "5 3\n")
        << eid;
    std::vector<std::string> seg = lines(readFile(dir + "/L.poly.seg.quor2d"));
    ASSERT_EQ(seg.size(), 3u);
    EXPECT_EQ(seg[0], "1");
    EXPECT_EQ(seg[1], "1 3");
    EXPECT_EQ(seg[2].back(), ' ');

    // The same input gives the same files, byte for byte.
    std::string again = dir + "/again";
    fs::create_directory(again);
    writeFile(again + "/L.poly", kLShape);
    RunResult r2 = runQuor(again, {"-polys", "-svg", "-os", "L.poly"});
    EXPECT_EQ(r2.status, 0);
    EXPECT_EQ(r2.out, r.out);
    for (const char* f : {"L.poly_00000.poly", "L.poly_00001.poly", "L.poly_quor2d.svg", "L.poly_00000.svg",
                          "L.poly_00001.svg", "L.poly.seg.quor2d", "eid.txt"})
        EXPECT_EQ(readFile(again + "/" + f), readFile(dir + "/" + f)) << f;
}

TEST_F(ExportRun, FilesThatCannotBeWrittenEndTheRunWithStatusOne) {
    writeFile(dir + "/L.poly", kLShape);
    writeFile(dir + "/plain", "x");
    // The first piece file and the cut list lead through a regular file;
    // "eid.txt" is a folder. Opening fails even for root.
    fs::create_symlink("plain/x", dir + "/L.poly_00000.poly");
    fs::create_symlink("plain/x", dir + "/L.poly.seg.quor2d");
    fs::create_directory(dir + "/eid.txt");
    RunResult r = runQuor(dir, {"-polys", "-os", "L.poly"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "- Saved: L.poly_00001.poly\n");
    EXPECT_TRUE(hasLine(r.err, "! Error: cannot write L.poly_00000.poly: Not a directory")) << r.err;
    EXPECT_TRUE(hasLine(r.err, "! Error: cannot write L.poly.seg.quor2d: Not a directory")) << r.err;
    EXPECT_TRUE(hasLine(r.err, "! Error: cannot write eid.txt: Is a directory")) << r.err;
    EXPECT_EQ(r.err.find("diagonals saved to"), std::string::npos) << r.err;
    // The run went on: the decomposition and the second piece are there.
    EXPECT_TRUE(hasLine(r.err, "component number 2")) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/L.poly_00001.poly"));
}

TEST_F(ExportRun, FixedDepthModeAndConvexInput) {
    writeFile(dir + "/L.poly", kLShape);
    RunResult r = runQuor(dir, {"-tau", "0.1", "-ite", "L.poly"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(hasLine(r.err, "iteratively decomposing...")) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("- Compute Quor of L\\.poly with tau 0\\.1 takes "))) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/eid.txt"));

    writeFile(dir + "/sq.poly", "1\n4 out\n0 0\n1 0\n1 1\n0 1\n1 2 3 4\n");
    RunResult c = runQuor(dir, {"-polys", "sq.poly"});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_TRUE(hasLine(c.err, "component number 1")) << c.err;
    EXPECT_EQ(c.out, "- Saved: sq.poly_00000.poly\n");
    EXPECT_EQ(readFile(dir + "/eid.txt"), "");
}

// eid.txt names the vertices as read: repairs (a last vertex repeating the
// first) do not shift the numbers, and the rings are counted in file order
// even when holes come before the outer ring (which the run moves to the
// front): with two holes first, the cuts join the same vertices as in the
// file that lists the outer ring first, under the file's own numbers.
TEST_F(ExportRun, CutIdsNameTheVerticesAsRead) {
    struct {
        const char* what;
        const char* poly;
        const char* eid;
    } cases[] = {
        {"L", "1\n6 out\n0 0\n2 0\n2 1\n1 1\n1 2\n0 2\n1 2 3 4 5 6\n", "0 3\n"},
        {"L closed by a repeat of its first vertex", "1\n7 out\n0 0\n2 0\n2 1\n1 1\n1 2\n0 2\n0 0\n1 2 3 4 5 6 7\n",
         "0 3\n"},
        {"L closed, starting at the notch", "1\n7 out\n1 1\n1 2\n0 2\n0 0\n2 0\n2 1\n1 1\n1 2 3 4 5 6 7\n", "0 3\n"},
        {"hole given first", "2\n4 in\n4 4\n4 6\n6 6\n6 4\n1 2 3 4\n4 out\n0 0\n10 0\n10 10\n0 10\n1 2 3 4\n",
         "4 0\n5 3\n6 2\n7 1\n"},
        {"two holes given first",
         "3\n4 in\n2 2\n2 4\n4 4\n4 2\n1 2 3 4\n4 in\n6 6\n6 8\n8 8\n8 6\n1 2 3 4\n"
         "4 out\n0 0\n10 0\n10 10\n0 10\n1 2 3 4\n",
         "8 0\n9 7\n9 3\n10 6\n11 5\n11 1\n4 2\n"},
    };
    for (const auto& c : cases) {
        writeFile(dir + "/in.poly", c.poly);
        RunResult r = runQuor(dir, {"in.poly"});
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(readFile(dir + "/eid.txt"), c.eid) << c.what;
    }
}
