#!/usr/bin/python3
"""Convert SVG path data (or the shapes of an SVG file) to quor2d .poly files."""
import argparse
import math
import os
import re
import sys

sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "quor2d")]
import quor2d_tools as qt  # noqa: E402

DEFAULT_REL_TOLERANCE = 1e-3
MAX_POINTS_PER_SEGMENT = 100000

DESCRIPTION = """\
Convert SVG path data into quor2d .poly files. INPUT is either an SVG
document (every path, rect, circle, ellipse, polygon and polyline element,
with its transforms applied) or a text file holding bare path data (the
value of a d attribute); -d gives path data on the command line.

Every subpath must be closed (Z, or ending where it started). Subpaths are
filled by nesting: a subpath inside an odd number of other subpaths of the
same element is a hole of the subpath just around it, otherwise it is an
outer boundary of its own polygon. Subpaths that cross or touch each other
are an error.

Straight segments are kept as they are. Curves (cubic and quadratic Bezier
segments, elliptical arcs) are replaced by polylines whose distance from the
curve is at most the tolerance (--tolerance, in path units; by default 0.001
times the diagonal of the bounding box of the whole drawing, curves included).

SVG's y axis points down; the y coordinates are negated so that the shape is
upright in quor2d's drawings (--keep-y keeps them as they are).

Output names: PREFIX-F-P.poly, where F is the index of the element (0 for
path data) and P the index of the polygon within it. Each file starts with a
"# converted from" comment, then the outer ring (counter-clockwise) and the
holes (clockwise).

Malformed path data or transform, an unclosed subpath, a subpath with fewer
than three points or one that crosses itself stops the conversion with one "error:"
line and exit status 1; no file is written then."""

EPILOG = """\
examples:
  %(prog)s -d 'M0 0 H10 V10 H0 Z M2 2 V8 H8 V2 Z' -o frame.poly
  %(prog)s logo.svg --tolerance 0.05     writes logo-0-0.poly, ..."""

# Number of parameters of each path command.
ARGC = {"M": 2, "L": 2, "T": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "A": 7, "Z": 0}
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
WSP = " \t\r\n\f"


def check_path_data(d, where):
    """Raise ConversionError unless d is well-formed SVG path data.

    The parser used for the geometry silently drops what it does not
    understand; this check makes every syntax error visible instead.
    """
    n = len(d)
    i = 0

    def skip_wsp(i):
        while i < n and d[i] in WSP:
            i += 1
        return i

    def fail(msg, at):
        snippet = d[max(0, at - 10):at + 10].replace("\n", " ")
        raise qt.ConversionError("%s: syntax error at character %d (near %r): %s" % (where, at + 1, snippet, msg))

    i = skip_wsp(i)
    if i == n:
        raise qt.ConversionError("%s: empty path data" % where)
    if d[i] not in "Mm":
        fail("path data must start with M or m", i)
    while i < n:
        cmd = d[i]
        if cmd.upper() not in ARGC:
            fail("%r is not a path command" % cmd, i)
        start = i
        i = skip_wsp(i + 1)
        argc = ARGC[cmd.upper()]
        if argc == 0:
            continue
        groups = 0
        while True:
            if i >= n or d[i].upper() in ARGC:
                break
            if d[i].isalpha():
                fail("%r is not a path command" % d[i], i)
            for k in range(argc):
                if i >= n or d[i].upper() in ARGC:
                    fail("command %r needs %d numbers, got %d" % (cmd, argc, k), start)
                if cmd in "Aa" and k in (3, 4):
                    if d[i] not in "01":
                        fail("the arc flags must be 0 or 1", i)
                    i += 1
                else:
                    m = NUMBER.match(d, i)
                    if not m:
                        fail("expected a number", i)
                    if not math.isfinite(float(m.group(0))):
                        fail("number out of range", i)
                    i = m.end()
                i = skip_wsp(i)
                if i < n and d[i] == ",":
                    i = skip_wsp(i + 1)
                    if i >= n or d[i].upper() in ARGC or d[i] == ",":
                        fail("a comma must stand between two numbers", i)
            groups += 1
        if groups == 0:
            fail("command %r has no numbers" % cmd, start)


# Number of parameters each transform function takes.
TRANSFORM_ARGC = {"matrix": (6,), "translate": (1, 2), "scale": (1, 2), "rotate": (1, 3),
                  "skewX": (1,), "skewY": (1,)}
TRANSFORM = re.compile(r"[%s]*(matrix|translate|scale|rotate|skewX|skewY)[%s]*\(([^()]*)\)[%s]*,?" % (WSP, WSP, WSP))


def check_transform(value, where):
    """Raise ConversionError unless value is a well-formed transform list.

    The geometry parser skips a transform function it cannot read and
    applies the others, which would put the shape elsewhere without a word.
    """
    i, n = 0, len(value)
    if not value.strip():
        return
    while i < n:
        if not value[i:].strip():
            return
        m = TRANSFORM.match(value, i)
        if not m:
            raise qt.ConversionError("%s: transform %r: expected matrix, translate, scale, rotate, skewX or "
                                     "skewY (...) at character %d" % (where, value[:60], i + 1))
        args = [a for a in re.split("[%s,]+" % WSP, m.group(2).strip()) if a]
        for a in args:
            if not NUMBER.fullmatch(a) or not math.isfinite(float(a)):
                raise qt.ConversionError("%s: transform %r: %r is not a number" % (where, value[:60], a))
        if len(args) not in TRANSFORM_ARGC[m.group(1)]:
            raise qt.ConversionError("%s: transform %r: %s takes %s numbers, not %d"
                                     % (where, value[:60], m.group(1),
                                        " or ".join(str(k) for k in TRANSFORM_ARGC[m.group(1)]), len(args)))
        i = m.end()


def flatten_subpaths(path, tol, where):
    """Closed subpaths of an svgelements Path as lists of (x, y) points.

    Curves become polylines within `tol` of the curve; an unclosed subpath is
    an error.
    """
    from svgelements import Move, Close, Line, CubicBezier, QuadraticBezier, Arc

    subpaths = []
    cur = None      # points of the subpath being built
    closed = False

    def finish():
        if cur is None:
            return
        if len(cur) == 1:
            return  # a lone moveto draws nothing
        if not closed:
            first, last = cur[0], cur[-1]
            if abs(first[0] - last[0]) > qt.DUP_EPS or abs(first[1] - last[1]) > qt.DUP_EPS:
                raise qt.ConversionError(
                    "%s: subpath %d is not closed: it starts at %s and ends at %s (close it with Z)"
                    % (where, len(subpaths), qt.fmt_point(first), qt.fmt_point(last)))
        subpaths.append(cur)

    for seg in path:
        if isinstance(seg, Move):
            finish()
            cur, closed = [(seg.end.x, seg.end.y)], False
            continue
        if cur is None or closed:
            # drawing goes on after Z without a moveto: a new subpath from the start point
            finish()
            start = seg.start if seg.start is not None else seg.end
            cur, closed = [(start.x, start.y)], False
        if isinstance(seg, Close):
            closed = True
        elif isinstance(seg, Line):
            cur.append((seg.end.x, seg.end.y))
        elif isinstance(seg, (CubicBezier, QuadraticBezier)):
            cur.extend(flatten_bezier(seg, tol, where))
        elif isinstance(seg, Arc):
            cur.extend(flatten_arc(seg, tol, where))
        else:
            raise qt.ConversionError("%s: unsupported path segment %s" % (where, type(seg).__name__))
    finish()
    return subpaths


def _segment_count(n, where):
    if n > MAX_POINTS_PER_SEGMENT:
        raise qt.ConversionError("%s: the tolerance is too small: a curve would need %d points" % (where, n))
    return max(1, n)


def flatten_bezier(seg, tol, where):
    """Points after the start of a Bezier segment, chord error <= tol.

    Sampling at n equal parameter steps keeps a chord within h^2/8 max|B''|
    of the curve (h = 1/n), and |B''| is bounded by the control polygon's
    second differences.
    """
    from svgelements import CubicBezier
    if isinstance(seg, CubicBezier):
        p = [seg.start, seg.control1, seg.control2, seg.end]
        dd = max(math.hypot(p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y),
                 math.hypot(p[1].x - 2 * p[2].x + p[3].x, p[1].y - 2 * p[2].y + p[3].y))
        bound = 6.0 * dd
    else:
        p = [seg.start, seg.control, seg.end]
        bound = 2.0 * math.hypot(p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y)
    n = _segment_count(int(math.ceil(math.sqrt(bound / (8.0 * tol)))), where)
    pts = []
    for k in range(1, n):
        q = seg.point(k / n)
        pts.append((q.x, q.y))
    pts.append((seg.end.x, seg.end.y))
    return pts


def flatten_arc(seg, tol, where):
    """Points after the start of an elliptical arc, chord error <= tol.

    The arc is sampled at equal steps of its angle parameter; on an ellipse
    with largest radius r a step of angle a keeps the chord within
    r (1 - cos(a/2)). At least one point per quarter turn is kept.
    """
    s, e = seg.start, seg.end
    if abs(s.x - e.x) <= qt.DUP_EPS and abs(s.y - e.y) <= qt.DUP_EPS:
        return []  # an arc to its own start point is omitted
    if seg.rx == 0 or seg.ry == 0:
        return [(e.x, e.y)]  # zero radius: a straight line
    r = max(abs(seg.rx), abs(seg.ry))
    sweep = abs(seg.sweep)
    if tol >= r:
        step = math.pi
    else:
        step = 2.0 * math.acos(1.0 - tol / r)
    n = _segment_count(max(int(math.ceil(sweep / step)), int(math.ceil(sweep / (math.pi / 2) - 1e-9))), where)
    pts = []
    for k in range(1, n):
        q = seg.point(k / n)
        pts.append((q.x, q.y))
    pts.append((e.x, e.y))
    return pts


def nest(rings, where):
    """Group closed rings into polygons by nesting depth.

    Returns a list of (shell, [holes]) in the order of the shells. A ring
    inside an even number of other rings is an outer boundary; one inside an
    odd number is a hole of the ring directly around it.
    """
    from shapely.geometry import Point, Polygon, LinearRing
    from shapely.prepared import prep

    polys = [Polygon(r) for r in rings]
    lines = [LinearRing(r) for r in rings]
    for i, r in enumerate(rings):
        if not polys[i].is_valid:
            qt.check_polygon(r, [], "%s, subpath %d" % (where, i))
    prepared = [prep(p) for p in polys]
    # Only rings whose bounding boxes meet can cross or hold one another: a
    # sweep along x pairs those up, so that a drawing of thousands of
    # subpaths is not compared all with all.
    boxes = [p.bounds for p in polys]
    order = sorted(range(len(rings)), key=lambda k: boxes[k][0])
    active, pairs = [], []
    for j in order:
        active = [i for i in active if boxes[i][2] >= boxes[j][0]]
        pairs += [(min(i, j), max(i, j)) for i in active if boxes[i][1] <= boxes[j][3] and boxes[j][1] <= boxes[i][3]]
        active.append(j)
    pairs.sort()
    for i, j in pairs:
        if lines[i].intersects(lines[j]):
            x = lines[i].intersection(lines[j]).representative_point()
            raise qt.ConversionError("%s: subpaths %d and %d cross or touch near %s"
                                     % (where, i, j, qt.fmt_point((x.x, x.y))))
    around = [[] for _ in rings]
    for i, j in pairs:
        # Rings that do not meet: one holds the other when it holds any of its points.
        if prepared[j].contains(Point(rings[i][0])):
            around[i].append(j)
        elif prepared[i].contains(Point(rings[j][0])):
            around[j].append(i)
    for a in around:
        a.sort()
    depth = [len(a) for a in around]
    result = []
    index_of_shell = {}
    for i in range(len(rings)):
        if depth[i] % 2 == 0:
            index_of_shell[i] = len(result)
            result.append((rings[i], []))
    for i in range(len(rings)):
        if depth[i] % 2 == 1:
            parent = [j for j in around[i] if depth[j] == depth[i] - 1][0]
            result[index_of_shell[parent]][1].append(rings[i])
    return result


def element_paths(svg_text, source):
    """(description, svgelements Path) of every shape element of an SVG document."""
    import io
    import xml.etree.ElementTree as ET
    import svgelements as se

    try:
        root = ET.fromstring(svg_text.encode("utf-8"))
    except ET.ParseError as e:
        raise qt.ConversionError("%s is not a well-formed SVG document: %s" % (source, e))
    # The geometry parser drops a path whose data it cannot read; check them all first.
    for k, node in enumerate(n for n in root.iter() if n.tag.rsplit("}", 1)[-1] == "path"):
        ident = node.get("id")
        check_path_data(node.get("d", ""), "%s, path %d%s" % (source, k, (" (id=%s)" % ident) if ident else ""))
    for node in root.iter():
        if node.get("transform") is not None:
            ident = node.get("id")
            check_transform(node.get("transform"), "%s, <%s%s>" % (source, node.tag.rsplit("}", 1)[-1],
                                                                   (" id=%s" % ident) if ident else ""))
    svg = se.SVG.parse(io.StringIO(svg_text), reify=True)
    out = []
    for e in svg.elements():
        if not isinstance(e, se.Shape) or isinstance(e, (se.SVGText, se.SVGImage)):
            continue
        values = getattr(e, "values", {}) or {}
        tag = values.get("tag", type(e).__name__.lower())
        ident = values.get("id")
        desc = "element %d (<%s%s>)" % (len(out), tag, (" id=%s" % ident) if ident else "")
        path = se.Path(e)
        path.reify()
        out.append((desc, path))
    if not out:
        raise qt.ConversionError("%s holds no path or shape element" % source)
    return out


def bbox_diagonal(paths):
    """Diagonal of the bounding box of all paths, curves included."""
    boxes = [b for b in (path.bbox() for _desc, path in paths) if b is not None]
    if not boxes:
        return 0.0
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    x1 = max(b[2] for b in boxes)
    y1 = max(b[3] for b in boxes)
    return math.hypot(x1 - x0, y1 - y0)


def main():
    p = qt.ArgumentParser(prog="quor2d-svg2poly", description=DESCRIPTION, epilog=EPILOG,
                          formatter_class=argparse.RawDescriptionHelpFormatter)
    src = p.add_mutually_exclusive_group(required=True)
    src.add_argument("input", metavar="INPUT", nargs="?",
                     help="SVG document or file of path data, or - for standard input")
    src.add_argument("-d", "--path-data", metavar="DATA", help="the path data itself instead of a file")
    qt.add_output_options(p)
    p.add_argument("--tolerance", metavar="T", type=float,
                   help="largest distance between a curve and its polyline, in path units "
                        "(default: 0.001 x the bounding-box diagonal of the drawing)")
    p.add_argument("--keep-y", action="store_true", help="do not negate the y coordinates")
    args = p.parse_args()
    if args.tolerance is not None and not (args.tolerance > 0 and math.isfinite(args.tolerance)):
        raise qt.ConversionError("--tolerance must be a positive number")

    import svgelements as se
    if args.path_data is not None:
        text, source = args.path_data, "-d path data"
    else:
        text = qt.read_input_text(args.input, "SVG")
        source = "standard input" if args.input == "-" else os.path.basename(args.input)
    if text.lstrip().startswith("<"):
        paths = element_paths(text, source)
    else:
        check_path_data(text, source)
        paths = [("the path", se.Path(text.strip()))]

    diag = bbox_diagonal(paths)
    tol = args.tolerance if args.tolerance is not None else DEFAULT_REL_TOLERANCE * diag
    if not tol > 0:
        raise qt.ConversionError("%s: the path has no extent" % source)
    sign = 1.0 if args.keep_y else -1.0

    polys = []
    for f, (desc, path) in enumerate(paths):
        subpaths = flatten_subpaths(path, tol, desc)
        rings = []
        for k, pts in enumerate(subpaths):
            pts = [(x, sign * y) for x, y in pts]
            rings.append(qt.clean_ring(pts, "%s, subpath %d" % (desc, k)))
        if not rings:
            raise qt.ConversionError("%s draws no closed subpath" % desc)
        for k, (shell, holes) in enumerate(nest(rings, desc)):
            where = "%s, polygon %d" % (desc, k)
            qt.check_polygon(shell, holes, where)
            polys.append((str(f), k, shell, holes, "%s, %s (tolerance %.6g)" % (source, where, tol)))
    qt.write_polygons(polys, args, None if args.path_data is not None else args.input,
                      "path data given with -d" if args.path_data is not None else "reading standard input")
    return 0


if __name__ == "__main__":
    qt.run_main(main)
