"""Shared pieces of the quor2d shape converters.

Holds the `.poly` writer and a strict `.poly` reader, ring clean-up and
orientation, the polygon validity check (shapely), the naming of output files
and the error handling that turns every failure into one "error: ..." line on
standard error and a non-zero exit status.

The `.poly` text written here: an optional "# converted from ..." comment
line, the ring count, then per ring "N out" (outer boundary, counter-clockwise)
or "N in" (hole, clockwise), N lines "x y" and one line of the indices 1..N.
Coordinates are printed with Python's shortest exact form, so they read back
bit for bit.
"""
import argparse
import math
import os
import re
import struct
import sys

# Two consecutive points closer than this on both axes are one point; the
# quor2d reader uses the same rule (and complains about the repeat).
DUP_EPS = 1e-10


class ConversionError(Exception):
    """A problem with the input, reported as one "error: ..." line."""


class ArgumentParser(argparse.ArgumentParser):
    """argparse with a one-line "error: ..." message for usage mistakes."""

    def error(self, message):
        sys.stderr.write("error: %s (see %s --help)\n" % (message, self.prog))
        sys.exit(2)


def run_main(main):
    """Run main() and turn every failure into one "error:" line and exit status."""
    try:
        status = main()
    except ConversionError as e:
        sys.stderr.write("error: %s\n" % one_line(str(e)))
        sys.exit(1)
    except OSError as e:
        where = e.filename if e.filename is not None else ""
        what = e.strerror or str(e)
        sys.stderr.write("error: %s%s\n" % ((str(where) + ": ") if where else "", one_line(what)))
        sys.exit(1)
    except KeyboardInterrupt:
        sys.stderr.write("error: interrupted\n")
        sys.exit(130)
    except Exception as e:  # never show a traceback to the user
        sys.stderr.write("error: unexpected failure (%s: %s)\n" % (type(e).__name__, one_line(str(e))))
        sys.exit(3)
    sys.exit(status or 0)


def one_line(text):
    return " ".join(str(text).split())


def read_input_text(path, what):
    """Whole text of a file, or of standard input for "-"."""
    if path == "-":
        data = sys.stdin.buffer.read()
        name = "standard input"
    else:
        with open(path, "rb") as f:
            data = f.read()
        name = path
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        raise ConversionError("%s is not UTF-8 text (byte %d)" % (name, e.start))
    if not text.strip():
        raise ConversionError("%s is empty: no %s to convert" % (name, what))
    return text


def fmt_num(v):
    """Shortest decimal text that reads back as exactly the same double."""
    return repr(float(v))


def fmt_point(p):
    # + 0.0 turns a negative zero into 0
    return "(%s, %s)" % (format(p[0] + 0.0, ".10g"), format(p[1] + 0.0, ".10g"))


def signed_area2(ring):
    """Twice the signed area of a closed ring given without its closing point.

    Summed about the first point: a small ring far from the origin (a
    building in degrees, with detail in the ninth decimal) would otherwise
    lose its whole area, and so its orientation, to rounding.
    """
    s = 0.0
    n = len(ring)
    if n == 0:
        return s
    ox, oy = ring[0]
    for i in range(n):
        x0, y0 = ring[i][0] - ox, ring[i][1] - oy
        x1, y1 = ring[(i + 1) % n][0] - ox, ring[(i + 1) % n][1] - oy
        s += x0 * y1 - x1 * y0
    return s


def clean_ring(points, where):
    """Ring as a list of (x, y) without the closing point and without repeats.

    Rejects non-finite coordinates and rings with fewer than three distinct
    points. `where` names the ring in messages.
    """
    out = []
    for p in points:
        x, y = float(p[0]), float(p[1])
        if not (math.isfinite(x) and math.isfinite(y)):
            raise ConversionError("%s: coordinate is not a finite number: %r, %r" % (where, p[0], p[1]))
        if out and abs(x - out[-1][0]) <= DUP_EPS and abs(y - out[-1][1]) <= DUP_EPS:
            continue
        out.append((x, y))
    while len(out) > 1 and abs(out[0][0] - out[-1][0]) <= DUP_EPS and abs(out[0][1] - out[-1][1]) <= DUP_EPS:
        out.pop()
    if len(out) < 3:
        raise ConversionError("%s has %d distinct point%s; a ring needs at least 3"
                              % (where, len(out), "" if len(out) == 1 else "s"))
    return out


def oriented(ring, ccw):
    """The ring counter-clockwise (ccw=True) or clockwise, reversed if needed."""
    a = signed_area2(ring)
    if (a > 0) != ccw:
        return list(reversed(ring))
    return list(ring)


_VALIDITY = re.compile(r"^\s*(.*?)\s*\[\s*([-+0-9.eE]+)\s+([-+0-9.eE]+)\s*\]\s*$")


def check_polygon(shell, holes, where):
    """Raise ConversionError unless shell and holes form a valid polygon.

    Catches a ring that crosses or touches itself, rings that cross each
    other, holes outside the outer ring and zero-area rings.
    """
    from shapely.geometry import Polygon
    from shapely.validation import explain_validity

    poly = Polygon(shell, holes)
    if poly.is_valid:
        for k, ring in enumerate([shell] + list(holes)):
            if signed_area2(ring) == 0.0:
                raise ConversionError("%s: %s has zero area" % (where, "the outer ring" if k == 0 else "hole %d" % k))
        return
    reason = explain_validity(poly)
    m = _VALIDITY.match(reason)
    if m:
        what, x, y = m.group(1), float(m.group(2)), float(m.group(3))
        text = {
            "Self-intersection": "a ring crosses itself or another ring",
            "Ring Self-intersection": "a ring touches itself",
            "Hole lies outside shell": "a hole lies outside the outer ring",
            "Holes are nested": "a hole lies inside another hole",
            "Interior is disconnected": "the holes cut the polygon into parts",
            "Nested shells": "an outer ring lies inside another",
            "Too few points": "a ring has too few points",
            "Invalid Coordinate": "a coordinate is invalid",
        }.get(what, what.lower())
        raise ConversionError("%s is invalid: %s near %s" % (where, text, fmt_point((x, y))))
    raise ConversionError("%s is invalid: %s" % (where, reason))


def check_disjoint(polygons, where):
    """Raise ConversionError when two of the polygons [(shell, holes), ...]
    of one multi-polygon overlap. Parts that only touch are fine: each is
    written to a file of its own, and together they still cover the input
    once; overlapping parts would be decomposed twice."""
    from shapely.geometry import Polygon

    shapes = [Polygon(s, h) for s, h in polygons]
    for i, j in box_pairs(shapes):
        if shapes[i].relate_pattern(shapes[j], "2********"):
            a, b = min(i, j), max(i, j)
            p = shapes[a].intersection(shapes[b]).representative_point()
            raise ConversionError("%s: polygons %d and %d overlap near %s"
                                  % (where, a, b, fmt_point((p.x, p.y))))


def box_pairs(shapes):
    """The pairs (i, j) of the shapely geometries whose bounding boxes meet,
    by a sweep along x (only geometries whose x ranges overlap are
    compared)."""
    boxes = [g.bounds for g in shapes]
    order = sorted(range(len(shapes)), key=lambda k: boxes[k][0])
    active = []
    for j in order:
        active = [i for i in active if boxes[i][2] >= boxes[j][0]]
        for i in active:
            if boxes[i][1] > boxes[j][3] or boxes[j][1] > boxes[i][3]:
                continue
            yield i, j
        active.append(j)


def poly_text(shell, holes, comment=None):
    """`.poly` text of one polygon: outer ring CCW first, then holes CW."""
    lines = []
    if comment:
        # The quor2d reader reads at most 1023 characters of a comment line.
        lines.append(("# converted from " + one_line(comment))[:900])
    rings = [("out", oriented(shell, True))] + [("in", oriented(h, False)) for h in holes]
    lines.append(str(len(rings)))
    for kind, ring in rings:
        lines.append("%d %s" % (len(ring), kind))
        for x, y in ring:
            lines.append("%s %s" % (fmt_num(x), fmt_num(y)))
        lines.append(" ".join(str(i) for i in range(1, len(ring) + 1)))
    return "\n".join(lines) + "\n"


def sanitize_label(value):
    """A piece of a file name made from a property value."""
    text = re.sub(r"[^A-Za-z0-9._-]+", "_", str(value)).strip("._-")
    return text[:80]


def default_prefix(input_path):
    """Input path without its extension (shape.geojson gives shape)."""
    root, _ext = os.path.splitext(input_path)
    return root


def add_output_options(parser):
    out = parser.add_mutually_exclusive_group()
    out.add_argument("--prefix", metavar="PREFIX",
                     help="write PREFIX-F-P.poly for polygon P (0, 1, ...) of feature F "
                          "(default: the input path without its extension)")
    out.add_argument("-o", "--output", metavar="FILE",
                     help="write the single polygon of the input to FILE "
                          "(an error when the input holds more than one polygon)")


def write_polygons(polygons, args, input_path, stdin_hint):
    """Write the converted polygons and report every file on standard output.

    polygons: list of (feature_label, polygon_index, shell, holes, comment),
    all already validated, so that bad input writes no file at all.
    """
    if not polygons:
        raise ConversionError("no polygon found in %s" % ("standard input" if input_path in (None, "-") else input_path))
    if args.output:
        if len(polygons) > 1:
            raise ConversionError("the input holds %d polygons but -o names one file; use --prefix instead"
                                  % len(polygons))
        names = [args.output]
    else:
        prefix = args.prefix
        if prefix is None:
            if input_path in (None, "-"):
                raise ConversionError("%s: name the output with --prefix or -o" % stdin_hint)
            prefix = default_prefix(input_path)
        names = ["%s-%s-%d.poly" % (prefix, label, k) for label, k, _s, _h, _c in polygons]
        seen = {}
        for n, (label, k, _s, _h, _c) in zip(names, polygons):
            if n in seen:
                raise ConversionError("two polygons would both be written to %s; pick another --name-property" % n)
            seen[n] = True
    for name, (_label, _k, shell, holes, comment) in zip(names, polygons):
        with open(name, "w") as f:
            f.write(poly_text(shell, holes, comment))
        nv = len(shell) + sum(len(h) for h in holes)
        print("wrote %s: 1 outer ring, %d hole%s, %d vertices"
              % (name, len(holes), "" if len(holes) == 1 else "s", nv))
    return names


# --- reading .poly files ---------------------------------------------------

def read_poly(path):
    """Rings of a `.poly` file as a list of (is_outer, [(x, y), ...]).

    Strict: every malformed count, type, number or index is an error. Leading
    lines whose first non-blank character is "#" are comments. Consecutive
    repeated points are dropped, as the quor2d reader does.
    """
    with open(path, "r", encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = text.split("\n")
    k = 0
    while k < len(lines) and (not lines[k].strip() or lines[k].lstrip().startswith("#")):
        k += 1
    tokens = "\n".join(lines[k:]).split()
    pos = [0]

    def take(what):
        if pos[0] >= len(tokens):
            raise ConversionError("%s: file ends where %s was expected" % (path, what))
        t = tokens[pos[0]]
        pos[0] += 1
        return t

    def take_int(what, lo, hi=None):
        t = take(what)
        try:
            v = int(t)
        except ValueError:
            raise ConversionError("%s: expected %s, found %r" % (path, what, t))
        if v < lo or (hi is not None and v > hi):
            rng = ("%d..%d" % (lo, hi)) if hi is not None else (">= %d" % lo)
            raise ConversionError("%s: %s %d is outside %s" % (path, what, v, rng))
        return v

    def take_float(what):
        t = take(what)
        try:
            v = float(t)
        except ValueError:
            raise ConversionError("%s: expected %s, found %r" % (path, what, t))
        if not math.isfinite(v):
            raise ConversionError("%s: %s is not finite: %r" % (path, what, t))
        return v

    nrings = take_int("the ring count", 1)
    rings = []
    for r in range(nrings):
        n = take_int("the vertex count of ring %d" % (r + 1), 1)
        kind = take("the type of ring %d" % (r + 1))
        pts = [(take_float("an x coordinate of ring %d" % (r + 1)),
                take_float("a y coordinate of ring %d" % (r + 1))) for _ in range(n)]
        ring = []
        for _ in range(n):
            i = take_int("a vertex index of ring %d" % (r + 1), 1, n)
            p = pts[i - 1]
            if ring and abs(p[0] - ring[-1][0]) <= DUP_EPS and abs(p[1] - ring[-1][1]) <= DUP_EPS:
                continue
            ring.append(p)
        rings.append(("out" in kind, ring))
    if pos[0] < len(tokens):
        raise ConversionError("%s: unexpected text %r after the last ring" % (path, tokens[pos[0]]))
    return rings


def _f32(x):
    """x rounded to single precision (inf beyond its range), as a C float."""
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def unit_scale(rings):
    """The factor quor2d multiplies every coordinate by before it decomposes.

    The same arithmetic as quor2d's, operation for operation: the mean of the
    first ring is the first vertex plus the mean of the differences from it;
    each squared distance from it is rounded to single precision, the radius
    is the single-precision square root of the largest, and the factor its
    single-precision reciprocal. Pieces are in these units; dividing by the
    very same factor maps them back. 0 when quor2d would refuse to scale.
    (Double arithmetic rounded once to single precision gives the correctly
    rounded single-precision square root and quotient.)
    """
    ring = rings[0][1]
    x0, y0 = ring[0]
    sx = sy = 0.0
    for x, y in ring:
        sx += x - x0
        sy += y - y0
    cx, cy = x0 + sx / len(ring), y0 + sy / len(ring)
    r2 = max(_f32((cx - x) * (cx - x) + (cy - y) * (cy - y)) for x, y in ring)
    radius = _f32(math.sqrt(r2)) if math.isfinite(r2) else math.inf
    if not (radius > 0 and math.isfinite(radius)):
        return 0.0
    s = _f32(1.0 / radius)
    return s if (s > 0 and math.isfinite(s)) else 0.0


def unit_scales(rings):
    """The factor of unit_scale, and the one quor2d takes when it turns the
    first ring before measuring it (a ring listed against the way its type
    says: its vertices then follow v0, v(n-1), ..., v1, and the mean sums the
    differences in that order, which can round differently). Distinct
    positive factors, the first one first; empty when quor2d would refuse."""
    out = [unit_scale(rings)]
    is_outer, ring = rings[0]
    if len(ring) >= 3:
        area = sum(ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1] for i in range(len(ring)))
        if area != 0 and (area < 0) == bool(is_outer):
            out.append(unit_scale([(is_outer, [ring[0]] + ring[:0:-1])] + list(rings[1:])))
    return [f for k, f in enumerate(out) if f > 0 and f not in out[:k]]


class InputVertices:
    """Finds the input vertex a piece vertex of a quor2d run stands for.

    quor2d writes its pieces scaled by its unit factor and rounded to 7
    decimals; every piece vertex is an input vertex (cuts join input
    vertices), so the input's own coordinates can be given back, bit for
    bit, instead of the rounded ones scaled back. `scale` is the factor of
    the run (negative when it also negated)."""

    # Rounding of the written decimals (half a unit of the 7th), with room.
    TOLERANCE = 1e-7

    def __init__(self, rings, scale):
        self.scale = scale
        self.cells = {}
        for _outer, ring in rings:
            for x, y in ring:
                sx, sy = x * scale, y * scale
                key = (math.floor(sx / self.TOLERANCE), math.floor(sy / self.TOLERANCE))
                self.cells.setdefault(key, []).append((sx, sy, x, y))

    def find(self, px, py):
        """The input vertex (x, y) at written position (px, py), or None."""
        kx, ky = math.floor(px / self.TOLERANCE), math.floor(py / self.TOLERANCE)
        best, dist = None, self.TOLERANCE
        for i in (kx - 1, kx, kx + 1):
            for j in (ky - 1, ky, ky + 1):
                for sx, sy, x, y in self.cells.get((i, j), ()):
                    d = max(abs(sx - px), abs(sy - py))
                    if d <= dist:
                        best, dist = (x, y), d
        return best

    def back(self, px, py):
        """The input vertex at (px, py), or the position scaled back."""
        found = self.find(px, py)
        return found if found is not None else (px / self.scale, py / self.scale)


class GeosMessages:
    """Collects what the geometry engine logs while a block runs.

    GEOS reports parse problems through the "shapely.geos" logger, which would
    print them on standard error as extra lines; they become part of our one
    error line instead.
    """

    def __enter__(self):
        import logging
        self.messages = []
        outer = self

        class _Collect(logging.Handler):
            def emit(self, record):
                outer.messages.append(record.getMessage())

        self.logger = logging.getLogger("shapely.geos")
        self.handler = _Collect()
        self.saved = self.logger.propagate
        self.logger.addHandler(self.handler)
        self.logger.propagate = False
        return self

    def __exit__(self, *exc):
        self.logger.removeHandler(self.handler)
        self.logger.propagate = self.saved
        return False

    def text(self):
        return one_line("; ".join(m for m in self.messages if m.strip()))
