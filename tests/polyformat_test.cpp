// The .poly text format: reader, writer, validation of bad input.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "src/poly_format.h"
#include "src/polygon.h"
#include "tests/test_support.h"

using namespace quor2d::detail;

namespace {

using testsupport::OwnedPolygon;
using testsupport::ringPositions;

// Reads from memory with the reader's default size bound, as no fourth argument is passed. On
// failure err holds the message without the "! Error" prefix and file name that readPoly prints.
bool readText(const std::string& text, c_polygon& P, std::string& err) {
    std::istringstream in(text);
    return readPolyStream(in, P, err);
}

// Gives full paths, sorted because readdir returns names in no fixed order. A directory that
// cannot be opened gives an empty list, and a loop over that checks nothing, so a test that relies
// on the files has to assert the count or non-emptiness first.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    DIR* d = opendir(QUOR2D_CORPUS_DIR);
    if (d == nullptr) return files;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The size test comes first because size() - 5 is unsigned and would wrap for short names
        // such as "..", making substr throw. It also skips a file named just ".poly"; "a.poly" has
        // size 6 and is compared from position 1.
        if (name.size() > 5 && name.substr(name.size() - 5) == ".poly")
            files.push_back(std::string(QUOR2D_CORPUS_DIR) + "/" + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// A temporary file removed at the end of the scope.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& content) {
        // A writable array, not a pointer to a literal, because mkstemp replaces the six X
        // characters in place. It also creates the file, so the name is already taken when the
        // descriptor is closed.
        char name[] = "/tmp/polyformat_testXXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the content is on disk before the constructor returns.
        std::ofstream(path) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

TEST(PolyFormatRead, CorpusReadsWithoutError) {
    std::vector<std::string> files = corpusFiles();
    // The exact number catches a corpus that is missing or only partly there. It has to change
    // whenever a .poly file is added or removed.
    ASSERT_EQ(files.size(), 167u) << QUOR2D_CORPUS_DIR;
    for (const std::string& f : files) {
        OwnedPolygon P;
        // Both captures end before the asserts below: a failing ASSERT returns from the test and
        // would otherwise leave the streams redirected for later tests. Only "! Error" is searched
        // for in the text, so other messages on stderr are allowed.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        bool ok = readPoly(f, P);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << f << ": " << err;
        EXPECT_EQ(err.find("! Error"), std::string::npos) << f;
        ASSERT_FALSE(P.empty()) << f;
        // Declared outside the ring loop, so the ids have to run on from one ring to the next
        // instead of restarting at 0.
        int count = 0;
        for (c_ply& r : P) {
            EXPECT_GE(r.getSize(), 3) << f;
            EXPECT_TRUE(r.type == c_ply::POUT ? r.getArea() > 0 : r.getArea() < 0) << f;
            // Rings are circular lists without a null end, so the walk stops on returning to head.
            // The test sits at the bottom because v equals head at the start as well.
            for (ply_vertex* v = r.head;;) {
                EXPECT_EQ(v->vid, count) << f;
                ++count;
                v = v->next;
                if (v == r.head) break;
            }
        }
    }
}

// The triangulation of every corpus shape has n + 2h - 2 triangles that
// cover the polygon's area exactly (no overlap, nothing missing).
TEST(PolyFormatRead, CorpusTriangulatesToPolygonArea) {
    for (const std::string& f : corpusFiles()) {
        OwnedPolygon P;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        bool ok = readPoly(f, P);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << f;
        // The triangle count below holds for one outer ring followed by holes. A shape with a
        // different layout, such as two outer rings, is skipped here or by holesOnly.
        if (P.front().type != c_ply::POUT) continue;
        bool holesOnly = true;
        for (auto it = std::next(P.begin()); it != P.end(); ++it) holesOnly &= it->type == c_ply::PIN;
        if (!holesOnly) continue;

        double area2 = 0;  // twice the area, from the rings
        for (c_ply& r : P) {
            std::vector<Point2d> p = ringPositions(r);
            for (size_t i = 0; i < p.size(); ++i) {
                const Point2d& a = p[i];
                const Point2d& b = p[(i + 1) % p.size()];
                // Shoelace sum over each ring. Holes are stored clockwise and so subtract
                // themselves: a 4 by 4 outer square gives 32, a hole (1,1), (1,2), (2,1) gives -1,
                // and the total 31 is twice the net area of 15.5.
                area2 += a[0] * b[1] - b[0] * a[1];
            }
        }
        P.triangulate(P.triangles);
        P.build_all();
        int n = (int)P.all_vertices.size();
        // n counts the vertices of all rings and size() - 1 is the number of holes. A square with
        // one triangular hole has n = 7, so 7 + 2 - 2 = 7 triangles.
        EXPECT_EQ((int)P.triangles.size(), n + 2 * ((int)P.size() - 1) - 2) << f;
        double tri2 = 0;
        for (const triangle& t : P.triangles) {
            const Point2d& a = P.all_vertices[t.v[0]]->pos;
            const Point2d& b = P.all_vertices[t.v[1]]->pos;
            const Point2d& c = P.all_vertices[t.v[2]]->pos;
            // The absolute value keeps a flipped triangle from cancelling another one. With the
            // count already fixed, an overlap would push the sum above area2 and a gap would leave
            // it below. The t.v entries are used as indices into all_vertices, so this has to run
            // after build_all.
            tri2 += std::fabs((b - a) % (c - a));
        }
        EXPECT_NEAR(tri2, area2, 1e-9 * std::fabs(area2)) << f;
    }
}

TEST(PolyFormatWrite, UnitSquareText) {
    OwnedPolygon P;
    std::string err;
    ASSERT_TRUE(readText("1\n4 out\n0 0\n1 0\n1 1\n0 1\n1 2 3 4\n", P, err)) << err;
    std::ostringstream out;
    // The cast selects the list's own output operator. The expected text also fixes the blank
    // after the last index, so a change to the separators shows up here even though the reader
    // would accept it.
    out << std::fixed << std::setprecision(7) << static_cast<c_plylist&>(P);
    EXPECT_EQ(out.str(),
              "1\n4 out\n0.0000000 0.0000000\n1.0000000 0.0000000\n1.0000000 1.0000000\n"
              "0.0000000 1.0000000\n1 2 3 4 \n");
}

TEST(PolyFormatWrite, RoundTripKeepsRingsTypesAndPositions) {
    std::vector<std::string> files = corpusFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        OwnedPolygon P;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(readPoly(f, P)) << f;
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        P.normalize();  // as the pieces are written: unit-size coordinates

        std::ostringstream out;
        out << std::fixed << std::setprecision(7) << static_cast<c_plylist&>(P);
        OwnedPolygon Q;
        std::string err;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        bool ok = readText(out.str(), Q, err);
        std::string warnings = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << f << ": " << err;
        // Written text has to read back silently: a message here would mean that the writer
        // produced a ring that the reader finds something to say about.
        EXPECT_EQ(warnings, "") << f;
        // An ASSERT because q advances together with p below and would run past the end of a
        // shorter Q. The vertex counts are asserted for the same reason before a and b are indexed
        // together.
        ASSERT_EQ(Q.size(), P.size()) << f;
        auto q = Q.begin();
        for (c_ply& p : P) {
            EXPECT_EQ(q->type, p.type) << f;
            std::vector<Point2d> a = ringPositions(p), b = ringPositions(*q);
            ASSERT_EQ(a.size(), b.size()) << f;
            for (size_t i = 0; i < a.size(); ++i) {
                // Seven decimals move a coordinate by at most 0.5e-7, and the extra 0.01e-7 leaves
                // room for double rounding. For example, 0.12345678 is written as 0.1234568, which
                // is off by 0.2e-7.
                EXPECT_NEAR(a[i][0], b[i][0], 0.51e-7) << f << " vertex " << i;
                EXPECT_NEAR(a[i][1], b[i][1], 0.51e-7) << f << " vertex " << i;
            }
            ++q;
        }
    }
}

TEST(PolyFormatRead, CommentsAndBlankLinesBeforeTheCount) {
    // The run of 5000 characters is far beyond the 512 allowed for a token, so this header passes
    // only if comment text is skipped without being measured as one. The empty header in the list
    // is the plain case for comparison.
    std::string longComment = "# " + std::string(5000, 'x') + "\n";
    const std::vector<std::string> headers = {
        "# first\n# second\n\n   \n", "  # indented comment\n\n", longComment, "\n\n", "",
    };
    for (const std::string& h : headers) {
        OwnedPolygon P;
        std::string err;
        ASSERT_TRUE(readText(h + "1\n3 out\n0 0\n1 0\n0 1\n1 2 3\n", P, err)) << err;
        ASSERT_EQ(P.size(), 1u);
        EXPECT_EQ(P.front().getSize(), 3);
    }
}

TEST(PolyFormatRead, TypeWords) {
    struct Case {
        const char* word;
        int type;
    };
    // A word means an outer ring when it contains "out" in lower case, anywhere: "without" counts,
    // "OUT" and "Out" do not. The other words here give a hole.
    const std::vector<Case> cases = {
        {"out", c_ply::POUT}, {"outer", c_ply::POUT}, {"without", c_ply::POUT}, {"OUT", c_ply::PIN},
        {"hole", c_ply::PIN}, {"in", c_ply::PIN},     {"Out", c_ply::PIN},
    };
    for (const Case& c : cases) {
        OwnedPolygon P;
        std::string err;
        // The three points run counter-clockwise, so for the hole words the reader has to reverse
        // the ring to reach the negative area expected below. Stderr is captured but not compared,
        // since this test is about the type and orientation alone.
        std::string text = std::string("1\n3 ") + c.word + "\n0 0\n1 0\n0 1\n1 2 3\n";
        testing::internal::CaptureStderr();
        ASSERT_TRUE(readText(text, P, err)) << c.word << ": " << err;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(P.front().type, c.type) << c.word;
        // stored orientation always matches the type
        EXPECT_EQ(P.front().getArea() > 0, c.type == c_ply::POUT) << c.word;
    }
}

TEST(PolyFormatRead, IndexOrderIsFollowed) {
    OwnedPolygon P;
    std::string err;
    testing::internal::CaptureStderr();
    // Indices are 1-based, so "3 1 2" starts the ring at the third listed point. The type is hole
    // because this order is clockwise: an outer ring would be reversed, and the order could not be
    // compared directly.
    ASSERT_TRUE(readText("1\n3 hole\n0 0\n0 1\n1 0\n3 1 2\n", P, err)) << err;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // (1,0),(0,0),(0,1) is clockwise
    std::vector<Point2d> p = ringPositions(P.front());
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], Point2d(1, 0));
    EXPECT_EQ(p[1], Point2d(0, 0));
    EXPECT_EQ(p[2], Point2d(0, 1));
}

TEST(PolyFormatRead, DuplicatedVertexIsDropped) {
    OwnedPolygon P;
    std::string err;
    testing::internal::CaptureStdout();
    // Index 2 appears twice in a row and its second use is dropped, which leaves (0,0), (1,0),
    // (1,1). The fourth listed point is named by no index and so is not part of the ring.
    ASSERT_TRUE(readText("1\n4 out\n0 0\n1 0\n1 1\n0 1\n1 2 2 3\n", P, err)) << err;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "duplicated vertex\n");
    EXPECT_EQ(P.front().getSize(), 3);

    // a repeat within 1e-10 also counts; a last vertex equal to the first stays
    OwnedPolygon Q;
    testing::internal::CaptureStdout();
    // The third point is 1e-11 from the one before it, within the tolerance, and is dropped. The
    // closing (0,0) is compared with its predecessor (1,1) and not with the head, so 5 - 1 = 4
    // vertices remain.
    ASSERT_TRUE(readText("1\n5 out\n0 0\n1 0\n1.00000000001 0\n1 1\n0 0\n1 2 3 4 5\n", Q, err)) << err;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "duplicated vertex\n");
    EXPECT_EQ(Q.front().getSize(), 4);
}

TEST(PolyFormatRead, VidsNumberAllRingsInFileOrder) {
    OwnedPolygon P;
    std::string err;
    // Both rings are given in the orientation that their type needs, counter-clockwise for the
    // outer ring and clockwise for the hole. Neither is reversed, and walking from each head
    // follows the file: ids 0 to 3 for the square, 4 to 6 for the hole.
    ASSERT_TRUE(readText("2\n4 out\n0 0\n4 0\n4 4\n0 4\n1 2 3 4\n3 in\n1 1\n1 2\n2 1\n1 2 3\n", P, err)) << err;
    ASSERT_EQ(P.size(), 2u);
    std::vector<int> vids;
    for (c_ply& r : P)
        for (ply_vertex* v = r.head;;) {
            vids.push_back(v->vid);
            v = v->next;
            if (v == r.head) break;
        }
    EXPECT_EQ(vids, std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(P.back().type, c_ply::PIN);
}

TEST(PolyFormatRead, RingOperatorReadsOneBlock) {
    // The whole block sits on one line because line breaks mean no more than blanks here. The
    // operator must stop right after the last of the three indices, so that "tail" can still be
    // read from the stream.
    std::istringstream in("3 out 0 0 1 0 0 1 1 2 3 tail");
    c_ply r;
    in >> r;
    ASSERT_TRUE((bool)in);
    EXPECT_EQ(r.type, c_ply::POUT);
    EXPECT_EQ(r.getSize(), 3);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");
    // This ring is a bare c_ply, not held by an OwnedPolygon, so the test releases it itself. The
    // failed read below leaves head null, so there is nothing to release for s.
    r.destroy();

    std::istringstream bad("3 out 0 0 1 0 0 1 1 2 9");
    c_ply s;
    bad >> s;
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(s.head, nullptr);
}

TEST(PolyFormatRead, MalformedContentIsRejected) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string tri = "3 out\n0 0\n1 0\n0 1\n1 2 3\n";
    // Messages name the ring by its 1-based position, except those about the ring count. In "index
    // in second ring" the 7 is above that ring's 5 vertices but below the 8 of both rings
    // together, so the limit has to be per ring. In "two distinct vertices" no neighbours are
    // equal and nothing is dropped, so it is the count of different positions that refuses it.
    // Range errors show the value, spelling errors quote the token.
    const std::vector<Case> cases = {
        {"empty file", "", "no ring (ring count missing)"},
        {"only comments", "# nothing\n# here\n", "no ring (ring count missing)"},
        {"zero rings", "0\n", "no ring (ring count is 0)"},
        {"negative ring count", "-1\n" + tri, "ring count '-1' is not a non-negative integer"},
        {"ring count is a word", "two\n" + tri, "ring count 'two' is not a non-negative integer"},
        {"zero vertices", "1\n0 out\n", "ring 1: vertex count 0 is not positive"},
        {"negative vertices", "1\n-3 out\n0 0\n1 0\n0 1\n1 2 3\n", "ring 1: vertex count -3 is not positive"},
        {"fractional vertex count", "1\n3.5 out\n", "ring 1: vertex count '3.5' is not an integer"},
        {"index too large", "1\n3 out\n0 0\n1 0\n0 1\n1 2 7\n", "ring 1: vertex index 7 outside 1..3"},
        {"index zero", "1\n3 out\n0 0\n1 0\n0 1\n0 1 2\n", "ring 1: vertex index 0 outside 1..3"},
        {"index in second ring", "2\n" + tri + "5 in\n0 0\n1 0\n2 0\n3 0\n4 0\n1 2 3 7 5\n",
         "ring 2: vertex index 7 outside 1..5"},
        {"fractional index", "1\n3 out\n0 0\n1 0\n0 1\n1 2.5 3\n", "ring 1: vertex index '2.5' is not an integer"},
        {"coordinate is a word", "1\n3 out\n0 0\n1 x\n0 1\n1 2 3\n", "ring 1: y of vertex 2: 'x' is not a number"},
        {"comment inside a block", "1\n3 out\n# c\n0 0\n1 0\n0 1\n1 2 3\n",
         "ring 1: x of vertex 1: '#' is not a number"},
        {"number with trailing junk", "1\n3 out\n0 0\n1 0\n0 1abc\n1 2 3\n",
         "ring 1: y of vertex 3: '1abc' is not a number"},
        {"nan coordinate", "1\n3 out\n0 0\nnan 0\n0 1\n1 2 3\n", "ring 1: x of vertex 2 is not finite (nan)"},
        {"infinite coordinate", "1\n3 out\n0 0\n1 0\n0 -inf\n1 2 3\n", "ring 1: y of vertex 3 is not finite (-inf)"},
        {"overflowing coordinate", "1\n3 out\n0 0\n1e999 0\n0 1\n1 2 3\n",
         "ring 1: x of vertex 2 is not finite (1e999)"},
        {"ends in coordinates", "1\n3 out\n0 0\n1 0\n", "ring 1: file ends early (x of vertex 3 of 3 expected)"},
        {"ends in indices", "1\n3 out\n0 0\n1 0\n0 1\n1 2\n", "ring 1: file ends early (vertex index 3 of 3 expected)"},
        {"ends before type", "1\n3", "ring 1: file ends early (ring type expected)"},
        {"missing ring", "2\n" + tri, "ring 2: file ends early (vertex count expected)"},
        {"two distinct vertices", "1\n3 out\n0 0\n1 0\n0 0\n1 2 3\n", "ring 1: fewer than 3 distinct vertices"},
        {"repeat dropped leaves two", "1\n3 out\n0 0\n0 0\n1 1\n1 2 3\n", "ring 1: fewer than 3 distinct vertices"},
        {"alternating two points", "1\n4 out\n0 0\n1 0\n0 0\n1 0\n1 2 3 4\n", "ring 1: fewer than 3 distinct vertices"},
        {"one vertex", "1\n1 out\n5 5\n1\n", "ring 1: fewer than 3 distinct vertices"},
        // A later hole collapsed to a point is read, for the input check to
        // drop; a later outer ring is refused.
        {"second ring out with two vertices", "2\n" + tri + "3 out\n0 0\n1 0\n0 0\n1 2 3\n",
         "ring 2: fewer than 3 distinct vertices"},
    };
    for (const Case& c : cases) {
        OwnedPolygon P;
        std::string err;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = readText(c.text, P, err);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        // Nothing may be left behind, even when earlier rings were good: in "missing ring" the
        // first ring reads completely before the second one fails.
        EXPECT_TRUE(P.empty()) << c.what;

        // the list reader fails the stream instead of reading zeros
        std::istringstream in(c.text);
        // The same texts go through operator>>, which has no err argument, so the stream's fail
        // state is the only signal checked.
        c_plylist list;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        in >> list;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
    }
}

TEST(PolyFormatRead, ReadPolyReportsOneLine) {
    TempFile bad("2\n3 out\n0 0\n1 0\n0 1\n1 2 3\n5 in\n0 0\n1 0\n2 0\n3 0\n4 0\n1 2 3 7 5\n");
    OwnedPolygon P;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readPoly(bad.path, P));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "! Error: bad polygon file (" + bad.path + "): ring 2: vertex index 7 outside 1..5\n");
    // P is reused for the next two reads. It has to be empty after each failure, or the size of 1
    // at the end would also count rings of the bad file.
    EXPECT_TRUE(P.empty());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(readPoly("/nonexistent/dir/x.poly", P));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "! Error: Cannot open file (/nonexistent/dir/x.poly)\n");

    TempFile good("# a triangle\n1\n3 out\n0 0\n1 0\n0 1\n1 2 3\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(readPoly(good.path, P));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(P.size(), 1u);
}

// Every spelling of a coordinate reads as strtod reads the whole token:
// the same values to the last bit (signed zeros, subnormals, rounding of
// long digit strings included), the same spellings accepted (a leading '+',
// hexadecimal, "inf" and "nan" in their forms) and the same refusals.
TEST(PolyFormatRead, CoordinateSpellings) {
    // NOT_FINITE is for tokens that strtod accepts in full but that give an infinity or a nan.
    // They are refused with their own message, apart from NOT_A_NUMBER, where strtod stops before
    // the end of the token.
    enum Outcome { VALUE, NOT_A_NUMBER, NOT_FINITE };
    struct Case {
        std::string token;
        Outcome outcome;
        double value;
    };
    // The 1 stands at the 301st decimal place, hence 1e-301. longTie lies exactly between 2^53 and
    // 2^53 + 2, and its 200 trailing zeros must not tip it upwards. Both tokens stay under the
    // 512-character bound, so it is the conversion that is tested.
    const std::string longOne = "0." + std::string(300, '0') + "1";                                // 1e-301
    const std::string longTie = "9007199254740993" + std::string(1, '.') + std::string(200, '0');  // 2^53 + 1
    // Underflow and overflow differ: "1e-400" reads as zero, keeping its sign when negative, while
    // "1e400" is refused. The last token holds a NUL, built with an explicit length because a
    // plain literal would end there; a parser working on C strings would stop at it and accept 1.
    const std::vector<Case> cases = {
        {"0.5", VALUE, 0.5},
        {"-2.25", VALUE, -2.25},
        {"+1.5", VALUE, 1.5},
        {"+.5e-3", VALUE, 0.5e-3},
        {"1.", VALUE, 1.0},
        {".5", VALUE, 0.5},
        {"007", VALUE, 7.0},
        {"1E2", VALUE, 100.0},
        {"1e+2", VALUE, 100.0},
        {"0.1", VALUE, 0.1},
        {"444.2477756076389", VALUE, 444.2477756076389},
        {"-0", VALUE, -0.0},
        {"+0.0e-0", VALUE, 0.0},
        {"9007199254740993", VALUE, 9007199254740992.0},  // halfway: to even
        {"9007199254740995", VALUE, 9007199254740996.0},
        {longTie, VALUE, 9007199254740992.0},
        {longOne, VALUE, 1e-301},
        {"123456789012345678901234567890", VALUE, 1.2345678901234568e29},
        {"1.7976931348623157e308", VALUE, 1.7976931348623157e308},
        {"2.2250738585072014e-308", VALUE, 2.2250738585072014e-308},
        {"4.9406564584124654e-324", VALUE, 4.9406564584124654e-324},
        {"2.4703282292062328e-324", VALUE, 4.9406564584124654e-324},  // just above half the least subnormal
        {"2.4703282292062327e-324", VALUE, 0.0},                      // just below: underflows to zero
        {"1e-400", VALUE, 0.0},
        {"-1e-400", VALUE, -0.0},
        {"0x1p3", VALUE, 8.0},
        {"+0x10", VALUE, 16.0},
        {"-0X1.8P1", VALUE, -3.0},
        {"1.7976931348623159e308", NOT_FINITE, 0},  // rounds past the largest double
        {"1e400", NOT_FINITE, 0},
        {"-1e400", NOT_FINITE, 0},
        {"inf", NOT_FINITE, 0},
        {"-Infinity", NOT_FINITE, 0},
        {"+INF", NOT_FINITE, 0},
        {"nan", NOT_FINITE, 0},
        {"NaN(123)", NOT_FINITE, 0},
        {"+-1", NOT_A_NUMBER, 0},
        {"++1", NOT_A_NUMBER, 0},
        {"-", NOT_A_NUMBER, 0},
        {".", NOT_A_NUMBER, 0},
        {"+.", NOT_A_NUMBER, 0},
        {"-.e1", NOT_A_NUMBER, 0},
        {"1e", NOT_A_NUMBER, 0},
        {"1e+", NOT_A_NUMBER, 0},
        {"1.2.3", NOT_A_NUMBER, 0},
        {"1,5", NOT_A_NUMBER, 0},
        {"0x", NOT_A_NUMBER, 0},
        {"infinit", NOT_A_NUMBER, 0},
        {"nan(", NOT_A_NUMBER, 0},
        {std::string("1\0", 2) + "5", NOT_A_NUMBER, 0},
    };
    for (const Case& c : cases) {
        // the token is the y of the second vertex: (0,0), (1,y), (0,1) is
        // counter-clockwise for every y
        const std::string text = "1\n3 out\n0 0\n1 " + c.token + "\n0 1\n1 2 3\n";
        OwnedPolygon P;
        std::string err;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = readText(text, P, err);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::string shown = c.token.size() > 40 ? c.token.substr(0, 40) + "..." : c.token;
        if (c.outcome == NOT_A_NUMBER) {
            EXPECT_FALSE(ok) << c.token;
            std::string printable;
            // Messages show a NUL as the four characters \x00, so the expected text has to be
            // converted in the same way.
            for (char ch : c.token) printable += ch == '\0' ? std::string("\\x00") : std::string(1, ch);
            EXPECT_EQ(err, "ring 1: y of vertex 2: '" + printable + "' is not a number") << c.token;
        } else if (c.outcome == NOT_FINITE) {
            EXPECT_FALSE(ok) << c.token;
            EXPECT_EQ(err, "ring 1: y of vertex 2 is not finite (" + shown + ")") << c.token;
        } else {
            ASSERT_TRUE(ok) << c.token << ": " << err;
            double y = 0;
            // The vertex is found by its x instead of its position. Only the second point has x =
            // 1, and "1" converts exactly, so comparing with == is sound.
            for (const Point2d& p : ringPositions(P.front()))
                if (p[0] == 1) y = p[1];
            // Compares bits because == treats -0.0 and 0.0 as equal, and "-0" and "-1e-400" have
            // to keep their sign.
            EXPECT_EQ(std::memcmp(&y, &c.value, sizeof y), 0)
                << c.token << " read as " << std::setprecision(17) << y << ", expected " << c.value;
        }
    }
}

// Counts and indices read as strtoll reads the whole token, in base 10.
TEST(PolyFormatRead, IntegerSpellings) {
    struct Case {
        std::string index;
        std::string message;
    };  // empty message: read
    // 9223372036854775807 is the largest 64-bit value: it still reads as an integer and fails on
    // its range, while one more no longer fits and is reported as not an integer. The long
    // zero-padded 2 shows that the value decides, not the number of digits. "-0" is printed as 0
    // because range messages show the parsed value. Unlike coordinates, indices refuse
    // hexadecimal.
    const std::vector<Case> cases = {
        {"2", ""},
        {"+2", ""},
        {"0002", ""},
        {"-0", "ring 1: vertex index 0 outside 1..3"},
        {"-5", "ring 1: vertex index -5 outside 1..3"},
        {"999999999999999999", "ring 1: vertex index 999999999999999999 outside 1..3"},
        {"9223372036854775807", "ring 1: vertex index 9223372036854775807 outside 1..3"},
        {"-9223372036854775808", "ring 1: vertex index -9223372036854775808 outside 1..3"},
        {"9223372036854775808", "ring 1: vertex index '9223372036854775808' is not an integer"},
        {"00000000000000000000002", ""},
        {"2.0", "ring 1: vertex index '2.0' is not an integer"},
        {"1e0", "ring 1: vertex index '1e0' is not an integer"},
        {"0x2", "ring 1: vertex index '0x2' is not an integer"},
        {"--2", "ring 1: vertex index '--2' is not an integer"},
        {"+-2", "ring 1: vertex index '+-2' is not an integer"},
        {"-", "ring 1: vertex index '-' is not an integer"},
        {"2a", "ring 1: vertex index '2a' is not an integer"},
    };
    for (const Case& c : cases) {
        const std::string text = "1\n3 out\n0 0\n1 0\n0 1\n1 " + c.index + " 3\n";
        OwnedPolygon P;
        std::string err;
        const bool ok = readText(text, P, err);
        EXPECT_EQ(ok, c.message.empty()) << c.index;
        // For the accepted spellings this also requires err to stay empty.
        EXPECT_EQ(err, c.message) << c.index;
        if (ok) {
            std::vector<Point2d> p = ringPositions(P.front());
            ASSERT_EQ(p.size(), 3u);
            // Point (1,0) is the second one listed, so the spelling was really taken as 2. The
            // ring is counter-clockwise and keeps its order.
            EXPECT_EQ(p[1], Point2d(1, 0)) << c.index;
        }
    }
    // the vertex count too
    OwnedPolygon P;
    std::string err;
    EXPECT_TRUE(readText("+1\n+3 out\n0 0\n1 0\n0 1\n1 2 3\n", P, err)) << err;
}

// The bounds on the input size and the token length hold to the byte, also
// when a token or a run of blanks straddles them; a token too long is
// reported before the size bound that its next character would pass.
TEST(PolyFormatRead, SizeAndTokenBoundsToTheByte) {
    const std::string tri = "1\n3 out\n0 0\n1 0\n0 1\n1 2 3\n";  // the final line break is never consumed
    // tri has 26 characters, so 25 are consumed. A bound of 25 passes and 24 cuts off the final
    // index.
    const unsigned long long used = tri.size() - 1;
    // The 511 zeros leave the value at 1, so longRing is the same triangle as tri, only with one
    // token of the greatest allowed length.
    const std::string digits512 = std::string(511, '0') + "1";
    const std::string longRing = "1\n3 out\n0 0\n" + digits512 + " 0\n0 1\n1 2 3\n";
    // 12 bytes come before the long token. With a bound of 12 + 512 = 524 a 513th character would
    // break both limits at once, and the token message has to win. With 523 the last character of
    // an allowed token is already past the size bound, so the size message is due.
    const unsigned long long tokenStart = std::string("1\n3 out\n0 0\n").size();
    struct Case {
        const char* what;
        std::string text;
        unsigned long long maxBytes;
        std::string message;
    };
    // "inside blanks" stops after 20 bytes of earlier lines, the 3 of "1 2" and 2 of the blanks,
    // so skipped blanks count towards the size as well. "in the ring count" has no ring prefix
    // because no ring has begun.
    const std::vector<Case> cases = {
        {"exactly at the bound", tri, used, ""},
        {"last digit past the bound", tri, used - 1,
         "ring 1: input is larger than " + std::to_string(used - 1) + " bytes"},
        {"inside a token", tri, 6, "ring 1: input is larger than 6 bytes"},  // "1\n3 ou|t"
        {"inside blanks", "1\n3 out\n0 0\n1 0\n0 1\n1 2       3\n", 25,
         "ring 1: input is larger than 25 bytes"},  // "...1 2  |     3"
        {"in the ring count", "12\n", 1, "input is larger than 1 bytes"},
        {"token of 512 characters", longRing, 1000, ""},
        {"token of 513 characters", "1\n3 out\n0 0\n" + digits512 + "5 0\n0 1\n1 2 3\n", 1000,
         "ring 1: a token is longer than 512 characters ('" + std::string(40, '0') + "...')"},
        {"token too long at the size bound", "1\n3 out\n0 0\n" + digits512 + "5 0\n0 1\n1 2 3\n", tokenStart + 512,
         "ring 1: a token is longer than 512 characters ('" + std::string(40, '0') + "...')"},
        {"size bound inside a long token", longRing, tokenStart + 511,
         "ring 1: input is larger than " + std::to_string(tokenStart + 511) + " bytes"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        OwnedPolygon P;
        std::string err;
        // Calls the stream reader directly, since readText offers no way to pass a size bound.
        const bool ok = readPolyStream(in, P, err, c.maxBytes);
        EXPECT_EQ(ok, c.message.empty()) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
    }
}
