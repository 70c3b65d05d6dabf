#include "svg/svg.h"

#include <fstream>
#include <sstream>

#include "src/polygon.h"

namespace quor2d::cli {

using namespace quor2d::detail;

namespace svg {

namespace {

std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

// With offset 5, scale 2 and view width 800, x = 10 gives 30, or 770 when the origin is on the
// right. The flip comes last because view_width is in scaled units.
double translateX(double x, const Layout& layout) {
    double t = (x + layout.offset.x) * layout.scale;
    if (layout.origin_corner == Layout::TopRight || layout.origin_corner == Layout::BottomRight)
        t = layout.view_width - t;
    return t;
}

double translateY(double y, const Layout& layout) {
    double t = (y + layout.offset.y) * layout.scale;
    if (layout.origin_corner == Layout::BottomLeft || layout.origin_corner == Layout::BottomRight)
        t = layout.view_height - t;
    return t;
}

std::string attribute(const std::string& name, const std::string& value, const std::string& unit) {
    return name + "=\"" + escape(value) + escape(unit) + "\" ";
}

// A null value is written as an empty one, since a std::string must not be built from a null
// pointer.
std::string attribute(const std::string& name, const char* value, const std::string& unit) {
    return attribute(name, std::string(value ? value : ""), unit);
}

std::string attribute(const std::string& name, double value, const std::string& unit) {
    return name + "=\"" + number(value) + escape(unit) + "\" ";
}

Color::Color(int index) {
    static const int palette[PaletteSize][3] = {
        {0, 255, 255}, {0, 0, 0},   {0, 0, 255},     {165, 42, 42},   {0, 255, 255},
        {255, 0, 255}, {0, 128, 0}, {0, 255, 0},     {255, 0, 255},   {255, 165, 0},
        {128, 0, 128}, {255, 0, 0}, {192, 192, 192}, {255, 255, 255}, {255, 255, 0},
    };
    int i = index % PaletteSize;
    if (i < 0) i += PaletteSize;
    red = palette[i][0];
    green = palette[i][1];
    blue = palette[i][2];
}

Color Color::makeTransparent() {
    Color c;
    c.transparent = true;
    return c;
}

std::string Color::toString(const Layout&) const {
    if (transparent) return "transparent";
    std::ostringstream s;
    s << "rgb(" << red << "," << green << "," << blue << ")";
    return s.str();
}

std::string Fill::toString(const Layout& layout) const { return attribute("fill", color.toString(layout)); }

std::string Stroke::toString(const Layout& layout) const {
    // A width of zero still writes both attributes; only a negative one leaves them out.
    if (width < 0) return "";
    return attribute("stroke-width", width * layout.scale) + attribute("stroke", color.toString(layout));
}

void Polygon::endRing() {
    if (points.empty()) return;
    rings.push_back(points);
    points.clear();
}

void Polygon::offset(const Point& p) {
    for (Point& q : points) {
        q.x += p.x;
        q.y += p.y;
    }
}

// The ring (0,0), (4,0), (4,3) under the default layout becomes "M0,0 L4,0 L4,3 z". No fill-rule
// is written, so SVG's nonzero default applies and a hole stays unfilled only if it winds opposite
// to the ring around it.
std::string Polygon::toString(const Layout& layout) const {
    std::ostringstream s;
    s << "\t<path d = \"";
    for (const std::vector<Point>& ring : rings) {
        bool first = true;
        for (const Point& p : ring) {
            s << (first ? "M" : "L") << translateX(p.x, layout) << "," << translateY(p.y, layout) << " ";
            first = false;
        }
        s << "z";
    }
    s << "\" " << fill.toString(layout) << stroke.toString(layout) << "/>\n";
    return s.str();
}

std::string Document::toString() const {
    std::ostringstream box;
    box << layout.view_x << " " << layout.view_y << " " << layout.view_width << " " << layout.view_height;

    std::string s;
    s += "<?xml " + attribute("version", "1.0") + attribute("standalone", "no") + "?>\n";
    s += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    s += "<svg " + attribute("width", layout.canvas_width, "px") + attribute("height", layout.canvas_height, "px") +
         attribute("xmlns", "http://www.w3.org/2000/svg") + attribute("viewBox", box.str()) +
         attribute("version", "1.1") + ">\n";
    s += body;
    s += "</svg>\n";
    return s;
}

bool Document::save() const {
    std::ofstream out(file_name.c_str());
    if (!out.good()) return false;
    out << toString();
    out.close();
    return true;
}

void appendRings(const c_polygon& polygon, Polygon& shape) {
    for (const c_ply& ply : polygon) {
        ply_vertex* head = ply.getHead();
        ply_vertex* v = head;
        while (v != nullptr) {
            const Point2d& p = v->getPos();
            shape << Point(p[0], p[1]);
            v = v->getNext();
            if (v == head) break;
        }
        shape.endRing();
    }
}

}  // namespace svg

}  // namespace quor2d::cli
