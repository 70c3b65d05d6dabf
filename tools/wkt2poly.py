#!/usr/bin/python3
"""Convert a WKT polygon or multipolygon to quor2d .poly files, one per polygon."""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "quor2d")]
import quor2d_tools as qt  # noqa: E402

DESCRIPTION = """\
Convert one WKT geometry (POLYGON, MULTIPOLYGON, or a GEOMETRYCOLLECTION of
them; an EWKT "SRID=n;" prefix is allowed) into quor2d .poly files, one file
per polygon, holes kept.

Output names: PREFIX-F-P.poly, where F is the member index within a
GEOMETRYCOLLECTION (0 otherwise) and P the index of the polygon within it
(0 for a POLYGON). Each file starts with a "# converted from" comment, then
the outer ring (counter-clockwise) and the holes (clockwise); the closing
point of every ring is dropped, and so are consecutive repeated points. Z and
M values are ignored.

Text that is not WKT or holds more than one geometry, a geometry that is not
polygonal, an empty geometry, a ring with fewer than three points, a ring
that crosses itself or another ring, or a MULTIPOLYGON whose polygons
overlap stops the conversion with one "error:" line and exit status 1; no file
is written then."""

EPILOG = """\
examples:
  %(prog)s shape.wkt                 writes shape-0-0.poly, ...
  %(prog)s -e 'POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,1 2,2 2,2 1,1 1))' -o square.poly"""


def polygon_rings(poly, where):
    if poly.is_empty:
        raise qt.ConversionError("%s: empty geometry" % where)
    shell = qt.clean_ring(list(poly.exterior.coords), "%s, outer ring" % where)
    holes = [qt.clean_ring(list(r.coords), "%s, hole %d" % (where, k + 1))
             for k, r in enumerate(poly.interiors)]
    qt.check_polygon(shell, holes, where)
    return shell, holes


_HEAD = re.compile(r"\s*[A-Za-z]+(?:\s+(?:ZM|Z|M)(?![A-Za-z]))?\s*", re.I)


def text_after_geometry(text):
    """What follows the first geometry of a WKT text (its type word, then
    EMPTY or one balanced parenthesised list), stripped; "" when nothing
    does. The WKT reader stops after one geometry and ignores the rest, so
    a second geometry would otherwise be dropped without a word."""
    m = _HEAD.match(text)
    if not m:
        return ""
    i = m.end()
    if text[i:i + 5].upper() == "EMPTY":
        return text[i + 5:].strip()
    if text[i:i + 1] != "(":
        return ""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[j + 1:].strip()
    return ""


def collect(geom):
    """List of (label, index, shell, holes, description)."""
    from shapely.geometry import Polygon, MultiPolygon, GeometryCollection

    def polys_of(g, where):
        if isinstance(g, Polygon):
            return [polygon_rings(g, where or "the polygon")]
        if isinstance(g, MultiPolygon):
            if g.is_empty:
                raise qt.ConversionError("%s: empty geometry" % (where or "the MULTIPOLYGON"))
            polys = [polygon_rings(p, "%s%spolygon %d" % (where, ", " if where else "", k))
                     for k, p in enumerate(g.geoms)]
            qt.check_disjoint(polys, where or "the MULTIPOLYGON")
            return polys
        raise qt.ConversionError("%s is a %s, not a POLYGON or MULTIPOLYGON"
                                 % (where or "the geometry", g.geom_type.upper()))

    if isinstance(geom, GeometryCollection) and not isinstance(geom, MultiPolygon):
        if geom.is_empty:
            raise qt.ConversionError("empty geometry: the GEOMETRYCOLLECTION has no members")
        members = list(geom.geoms)
    else:
        members = [geom]
    out = []
    for f, g in enumerate(members):
        where = "member %d" % f if members[0] is not geom else ""
        for k, (shell, holes) in enumerate(polys_of(g, where)):
            out.append((str(f), k, shell, holes, "%s%spolygon %d" % (where, ", " if where else "", k)))
    return out


def main():
    p = qt.ArgumentParser(prog="quor2d-wkt2poly", description=DESCRIPTION, epilog=EPILOG,
                          formatter_class=argparse.RawDescriptionHelpFormatter)
    src = p.add_mutually_exclusive_group(required=True)
    src.add_argument("input", metavar="INPUT", nargs="?", help="file holding the WKT text, or - for standard input")
    src.add_argument("-e", "--wkt", metavar="TEXT", help="the WKT text itself instead of a file")
    qt.add_output_options(p)
    args = p.parse_args()
    if args.wkt is not None:
        text, source = args.wkt, "WKT text"
        if not text.strip():
            raise qt.ConversionError("the WKT text is empty")
    else:
        text = qt.read_input_text(args.input, "WKT")
        source = "standard input" if args.input == "-" else os.path.basename(args.input)
    text = re.sub(r"^\s*SRID\s*=\s*-?\d+\s*;", "", text, flags=re.I).strip()

    import shapely.wkt
    from shapely.errors import WKTReadingError
    with qt.GeosMessages() as geos:
        try:
            geom = shapely.wkt.loads(text)
        except (WKTReadingError, ValueError, TypeError) as e:
            detail = geos.text() or qt.one_line(str(e))
            raise qt.ConversionError("%s is not valid WKT: %s" % (source, detail))
    rest = text_after_geometry(text)
    if rest and rest != ";":  # a statement's closing semicolon is harmless
        raise qt.ConversionError("%s: unexpected text after the geometry: %r (put several polygons in one "
                                 "MULTIPOLYGON or GEOMETRYCOLLECTION)" % (source, rest[:40]))
    polys = collect(geom)
    polys = [(l, k, s, h, "%s, %s" % (source, c)) for l, k, s, h, c in polys]
    qt.write_polygons(polys, args, None if args.wkt is not None else args.input,
                      "WKT given with -e" if args.wkt is not None else "reading standard input")
    return 0


if __name__ == "__main__":
    qt.run_main(main)
