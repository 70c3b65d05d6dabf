// SVG document writer: attribute, color, stroke and path texts, the
// coordinate mapping, whole documents and the polygon-with-holes shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "src/polygon.h"
#include "svg/svg.h"

using namespace quor2d::cli;

namespace {

// A path that cannot be opened gives an empty string instead of an error, so a comparison with a
// document's text, which is never empty, fails on a missing file.
std::string readFile(const std::string& path) {
    std::ifstream in(path.c_str());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Each expected text ends in a space, because attributes are joined by plain concatenation inside
// an element. Numbers follow the default stream format of six significant digits, so 1234567
// becomes 1.23457e+06 and trailing zeros are dropped (800.0 gives 800).
TEST(SvgWriter, AttributeTexts) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {svg::attribute("fill", "transparent"), "fill=\"transparent\" "},
        {svg::attribute("width", 800.0, "px"), "width=\"800px\" "},
        {svg::attribute("w", 0.1), "w=\"0.1\" "},
        {svg::attribute("w", 1.0 / 3.0), "w=\"0.333333\" "},
        {svg::attribute("w", 1234567.0), "w=\"1.23457e+06\" "},
        {svg::attribute("w", 1e-7), "w=\"1e-07\" "},
        {svg::attribute("w", -2.5), "w=\"-2.5\" "},
        {svg::attribute("w", 0.0), "w=\"0\" "},
        // Text values are escaped so that the document stays well formed.
        {svg::attribute("t", std::string("a<b & \"c\">")), "t=\"a&lt;b &amp; &quot;c&quot;&gt;\" "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SvgWriter, ColorTexts) {
    EXPECT_EQ(svg::Color(165, 42, 42).toString(), "rgb(165,42,42)");
    EXPECT_EQ(svg::Color().toString(), "rgb(0,0,0)");
    // Transparency has to win over the channels: setting red, green and blue afterwards must not
    // bring back an rgb(...) text.
    svg::Color t = svg::Color::makeTransparent();
    t.red = 10;
    t.green = 20;
    t.blue = 30;
    EXPECT_EQ(t.toString(), "transparent");

    // The palette, by index.
    const char* palette[15] = {
        "rgb(0,255,255)", "rgb(0,0,0)",   "rgb(0,0,255)",     "rgb(165,42,42)",   "rgb(0,255,255)",
        "rgb(255,0,255)", "rgb(0,128,0)", "rgb(0,255,0)",     "rgb(255,0,255)",   "rgb(255,165,0)",
        "rgb(128,0,128)", "rgb(255,0,0)", "rgb(192,192,192)", "rgb(255,255,255)", "rgb(255,255,0)",
    };
    for (int i = 0; i < 15; ++i) EXPECT_EQ(svg::Color(i).toString(), palette[i]) << "index " << i;
    // Indices wrap modulo the 15 palette entries: 15 gives 0 and 31 gives 31 - 30 = 1. A negative
    // index counts from the end, so -1 is 14; the % operator of C++ alone would leave -1 there.
    EXPECT_EQ(svg::Color(15).toString(), svg::Color(0).toString());
    EXPECT_EQ(svg::Color(31).toString(), svg::Color(1).toString());
    EXPECT_EQ(svg::Color(-1).toString(), svg::Color(14).toString());
}

TEST(SvgWriter, FillAndStrokeTexts) {
    svg::Layout unit;
    svg::Layout doubled;
    // The layout's scale applies to the stroke width as well as to coordinates: 0.25 * 2 is
    // written as 0.5 in the last case.
    doubled.scale = 2;
    EXPECT_EQ(svg::Fill(svg::Color(0, 255, 0)).toString(unit), "fill=\"rgb(0,255,0)\" ");
    EXPECT_EQ(svg::Fill().toString(unit), "fill=\"transparent\" ");
    // A negative width means no stroke, and then the color is left out too. Zero is a real width
    // and is still written, so the limit lies below 0, not at it.
    EXPECT_EQ(svg::Stroke(-1, svg::Color()).toString(unit), "");
    EXPECT_EQ(svg::Stroke().toString(unit), "");
    EXPECT_EQ(svg::Stroke(0, svg::Color()).toString(unit), "stroke-width=\"0\" stroke=\"rgb(0,0,0)\" ");
    EXPECT_EQ(svg::Stroke(0.25, svg::Color(1, 2, 3)).toString(doubled), "stroke-width=\"0.5\" stroke=\"rgb(1,2,3)\" ");
}

// The offset is added first, then the scale is applied, and only then is the result measured back
// from the far edge for right or bottom corners. The view size itself is not scaled: with
// BottomRight and scale 0.5 the point (2, 3) becomes 20 - 1 = 19 and 10 - 1.5 = 8.5.
TEST(SvgWriter, CoordinateMappingByOriginCorner) {
    struct Case {
        int corner;
        double scale;
        svg::Point offset;
        std::string want;
    };
    // view box 20 x 10; the point (2, 3)
    const Case cases[] = {
        {svg::Layout::TopLeft, 1, {0, 0}, "M2,3 z"},          {svg::Layout::BottomLeft, 1, {0, 0}, "M2,7 z"},
        {svg::Layout::TopRight, 1, {0, 0}, "M18,3 z"},        {svg::Layout::BottomRight, 1, {0, 0}, "M18,7 z"},
        {svg::Layout::TopLeft, 2, {1, -1}, "M6,4 z"},     // (2+1)*2, (3-1)*2
        {svg::Layout::BottomLeft, 2, {1, -1}, "M6,6 z"},  // 10 - 4
        {svg::Layout::BottomRight, 0.5, {0, 0}, "M19,8.5 z"},
    };
    for (const Case& c : cases) {
        svg::Layout l;
        l.view_width = 20;
        l.view_height = 10;
        l.scale = c.scale;
        l.offset = c.offset;
        l.origin_corner = c.corner;
        svg::Polygon p;
        // One point is enough for a ring here, which leaves a single M command followed by z to
        // compare.
        p << svg::Point(2, 3);
        p.endRing();
        std::string text = p.toString(l);
        // The 5 skips the characters d = " themselves, spaces included, so the text starts at the
        // path data; the next line cuts it at the closing quote.
        std::string d = text.substr(text.find("d = \"") + 5);
        d = d.substr(0, d.find('"'));
        EXPECT_EQ(d, c.want) << "corner " << c.corner << " scale " << c.scale;
    }
}

TEST(SvgWriter, PathElementWithTwoRings) {
    svg::Polygon p(svg::Fill(svg::Color(0, 255, 0)), svg::Stroke(1, svg::Color(0, 0, 0)));
    p << svg::Point(0, 0) << svg::Point(4, 0) << svg::Point(0, 4);
    p.endRing();
    p.endRing();  // no current points: no empty ring
    p << svg::Point(1, 1) << svg::Point(1, 2) << svg::Point(2.5, 1);
    p.endRing();
    p << svg::Point(9, 9);  // not finished: not written
    // Only endRing turns current points into a ring, so the repeated call and the unfinished point
    // (9, 9) add nothing to the count.
    ASSERT_EQ(p.rings.size(), 2u);
    EXPECT_EQ(p.toString(svg::Layout()),
              "\t<path d = \"M0,0 L4,0 L0,4 zM1,1 L1,2 L2.5,1 z\" fill=\"rgb(0,255,0)\" "
              "stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />\n");

    // Without stroke and rings the element still closes properly.
    svg::Polygon empty(svg::Fill(svg::Color(1, 2, 3)), svg::Stroke());
    EXPECT_EQ(empty.toString(svg::Layout()), "\t<path d = \"\" fill=\"rgb(1,2,3)\" />\n");
}

TEST(SvgWriter, OffsetMovesOnlyCurrentPoints) {
    svg::Polygon p;
    p << svg::Point(1, 1);
    p.endRing();
    p << svg::Point(2, 2);
    // The current point (2, 2) becomes (2 + 10, 2 - 1) = (12, 1), while the ring finished earlier
    // stays at (1, 1).
    p.offset(svg::Point(10, -1));
    ASSERT_EQ(p.points.size(), 1u);
    EXPECT_EQ(p.points[0].x, 12);
    EXPECT_EQ(p.points[0].y, 1);
    EXPECT_EQ(p.rings.front()[0].x, 1);
    EXPECT_EQ(p.rings.front()[0].y, 1);
}

TEST(SvgWriter, DocumentText) {
    svg::Layout l;
    l.canvas_width = 800;
    l.canvas_height = 600;
    l.view_x = -1;
    l.view_y = 2.5;
    l.view_width = 202;
    // Such a small height shows that the viewBox uses the same number format as the attributes,
    // exponent included.
    l.view_height = 1e-7;
    l.origin_corner = svg::Layout::BottomLeft;
    svg::Document empty("unused.svg", l);
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"no\" ?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg width=\"800px\" height=\"600px\" xmlns=\"http://www.w3.org/2000/svg\" "
        "viewBox=\"-1 2.5 202 1e-07\" version=\"1.1\" >\n";
    EXPECT_EQ(empty.toString(), head + "</svg>\n");

    svg::Document doc("unused.svg", l);
    svg::Polygon a(svg::Fill(svg::Color(0)), svg::Stroke(0.5, svg::Color()));
    a << svg::Point(0, 0) << svg::Point(1, 0) << svg::Point(0, 1);
    a.endRing();
    svg::Polygon b{svg::Fill(svg::Color::makeTransparent()), svg::Stroke()};
    // The last point lies exactly at the view height, so flipping gives 1e-7 - 1e-7 = 0, while the
    // points at y = 0 land on 1e-07.
    b << svg::Point(3, 0) << svg::Point(4, 0) << svg::Point(4, 1e-7);
    b.endRing();
    doc << a << b;
    // Shapes appear in the order they were added, each written with the document's own layout.
    EXPECT_EQ(doc.toString(), head + a.toString(l) + b.toString(l) + "</svg>\n");
    // lower-left origin: y' = view_height - y
    EXPECT_NE(b.toString(l).find("M3,1e-07 L4,1e-07 L4,0 z"), std::string::npos) << b.toString(l);
}

TEST(SvgWriter, SaveWritesTheDocumentText) {
    std::string path = ::testing::TempDir() + "svg_writer_save.svg";
    svg::Document doc(path, svg::Layout(100, 50));
    svg::Polygon p(svg::Fill(svg::Color(3)), svg::Stroke(1, svg::Color()));
    p << svg::Point(0, 0) << svg::Point(10, 0) << svg::Point(10, 10);
    p.endRing();
    doc << p;
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readFile(path), doc.toString());
    std::remove(path.c_str());

    // Saving does not create directories, so a missing parent must be reported through the return
    // value. The check relies on no-such-dir being absent from the temporary directory.
    svg::Document nowhere(::testing::TempDir() + "no-such-dir/x.svg");
    EXPECT_FALSE(nowhere.save());
}

TEST(SvgWriter, PolygonWithHoleToShape) {
    c_polygon P;
    c_ply outer(c_ply::POUT);
    outer.beginPoly();
    outer.addVertex(0, 0);
    outer.addVertex(4, 0);
    outer.addVertex(4, 4);
    outer.addVertex(0, 4);
    outer.endPoly();
    P.push_back(outer);
    // The hole's vertices run clockwise, against the counter-clockwise outer ring, and the
    // expected path keeps both orders.
    c_ply hole(c_ply::PIN);
    hole.beginPoly();
    hole.addVertex(1, 1);
    hole.addVertex(1, 2);
    hole.addVertex(2, 1);
    hole.endPoly();
    P.push_back(hole);

    svg::Polygon shape(svg::Fill(svg::Color(0, 255, 0)), svg::Stroke(-1, svg::Color()));
    svg::appendRings(P, shape);
    // appendRings finishes each ring it copies, so no current points are left over and the caller
    // needs no endRing.
    EXPECT_TRUE(shape.points.empty());
    ASSERT_EQ(shape.rings.size(), 2u);
    svg::Layout l;
    l.view_height = 10;
    l.origin_corner = svg::Layout::BottomLeft;
    // With the lower-left origin each y becomes 10 - y: the outer ring's 0 and 4 turn into 10 and
    // 6, the hole's 1 and 2 into 9 and 8. Both rings share one path element.
    EXPECT_EQ(shape.toString(l), "\t<path d = \"M0,10 L4,10 L4,6 L0,6 zM1,9 L1,8 L2,9 z\" fill=\"rgb(0,255,0)\" />\n");
    P.destroy();
}
