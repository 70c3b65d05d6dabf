// A small writer of SVG 1.1 documents. A document holds a layout and a body
// of element texts; shapes turn themselves into element text under the
// layout, and the document wraps the body in the prolog and the svg element.
#pragma once

#include <list>
#include <string>
#include <vector>

namespace quor2d::detail {
class c_polygon;
}  // namespace quor2d::detail

namespace quor2d::cli {

using namespace quor2d::detail;

namespace svg {

class Point {
public:
    Point() {}
    Point(double x_, double y_) : x(x_), y(y_) {}
    double x = 0;
    double y = 0;
};

// Size of the drawing, view box and the mapping of coordinates into it.
class Layout {
public:
    enum Origin { TopLeft = 0, BottomLeft = 1, TopRight = 2, BottomRight = 3 };

    Layout() {}
    Layout(double width, double height, int origin = TopLeft, double scale_ = 1, Point offset_ = Point())
        : canvas_width(width),
          canvas_height(height),
          view_width(width),
          view_height(height),
          scale(scale_),
          origin_corner(origin),
          offset(offset_) {}

    double canvas_width = 800;  // written in px
    double canvas_height = 800;
    double view_width = 800;  // size of the view box
    double view_height = 800;
    double view_x = 0;  // origin of the view box
    double view_y = 0;
    double scale = 1;  // applied to coordinates and stroke widths
    int origin_corner = TopLeft;
    Point offset;  // added to every coordinate before scaling
};

// Coordinate mapping: offset, scale, then flipped on the axes that the
// origin corner names.
double translateX(double x, const Layout& layout);
double translateY(double y, const Layout& layout);

// name="value" followed by one blank. Text values are escaped for XML;
// numbers are written in the default stream format (6 significant digits).
std::string attribute(const std::string& name, const std::string& value, const std::string& unit = "");
std::string attribute(const std::string& name, const char* value, const std::string& unit = "");
std::string attribute(const std::string& name, double value, const std::string& unit = "");

class Serializeable {
public:
    virtual ~Serializeable() {}
    virtual std::string toString(const Layout& layout) const = 0;
};

class Color : public Serializeable {
public:
    // The fixed palette, by index.
    enum Palette {
        Aqua = 0,
        Black,
        Blue,
        Brown,
        Cyan,
        Fuchsia,
        Green,
        Lime,
        Magenta,
        Orange,
        Purple,
        Red,
        Silver,
        White,
        Yellow,
        PaletteSize
    };

    Color() {}  // black
    Color(int r, int g, int b) : red(r), green(g), blue(b) {}
    // Palette color number index; indices outside 0..14 wrap around modulo 15.
    explicit Color(int index);
    static Color makeTransparent();

    std::string toString(const Layout& layout) const override;
    std::string toString() const { return toString(Layout()); }

    bool transparent = false;
    int red = 0;
    int green = 0;
    int blue = 0;
};

class Fill : public Serializeable {
public:
    Fill() : color(Color::makeTransparent()) {}
    explicit Fill(const Color& c) : color(c) {}
    std::string toString(const Layout& layout) const override;

    Color color;
};

class Stroke : public Serializeable {
public:
    Stroke() {}
    Stroke(double w, const Color& c) : width(w), color(c) {}
    std::string toString(const Layout& layout) const override;

    double width = -1;  // negative: no stroke
    Color color;
};

class Shape : public Serializeable {
public:
    Shape() {}
    Shape(const Fill& f, const Stroke& s) : fill(f), stroke(s) {}
    virtual void offset(const Point& p) = 0;

    Fill fill;
    Stroke stroke;
};

// A polygon with holes, written as one path element. Points are collected
// into the current ring; endRing stores it as a finished ring.
class Polygon : public Shape {
public:
    Polygon() {}
    Polygon(const Fill& f, const Stroke& s) : Shape(f, s) {}

    Polygon& operator<<(const Point& p) {
        points.push_back(p);
        return *this;
    }
    // Stores a copy of the current points as a ring (if there are any) and
    // empties the current points.
    void endRing();

    std::string toString(const Layout& layout) const override;
    void offset(const Point& p) override;  // moves the current points only

    std::vector<Point> points;
    std::list<std::vector<Point>> rings;
};

class Document {
public:
    Document() {}
    Document(const std::string& file, const Layout& l = Layout()) : file_name(file), layout(l) {}

    Document& operator<<(const Shape& shape) {
        body += shape.toString(layout);
        return *this;
    }
    std::string toString() const;
    // Writes the document to file_name; false when the file cannot be opened.
    bool save() const;

    std::string file_name;
    Layout layout;
    std::string body;
};

// Appends every ring of the polygon, in list order, as one finished ring of
// the shape, its vertices taken from head along next. Coordinates are passed
// unchanged; the layout is applied when the element text is made.
void appendRings(const c_polygon& polygon, Polygon& shape);

}  // namespace svg

}  // namespace quor2d::cli
