#!/usr/bin/python3
"""Convert GeoJSON polygons to quor2d .poly files, one file per polygon."""
import argparse
import json
import math
import os
import sys

sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "quor2d")]
import quor2d_tools as qt  # noqa: E402

DESCRIPTION = """\
Convert the Polygon and MultiPolygon geometries of a GeoJSON file (a
FeatureCollection, a Feature or a bare geometry; GeometryCollections are
searched too) into quor2d .poly files, one file per polygon, holes kept.

Output names: PREFIX-F-P.poly, where F is the index of the feature in the
collection (0 for a bare geometry, or the value of --name-property) and P the
index of the polygon within the feature's geometry (always 0 for a Polygon).
Each file starts with a "# converted from" comment, then the outer ring
(counter-clockwise) and the holes (clockwise); the closing point of every
GeoJSON ring is dropped, and so are consecutive repeated points. A third
coordinate (height) is ignored.

Input that is not valid JSON, holds no polygon, has an empty geometry or a
ring with fewer than three points, a ring that crosses itself or another
ring, or a MultiPolygon whose polygons overlap (touching is fine), stops the
conversion with one "error:" line and exit status 1; no file is written then.

Real maps often have rings that touch or cross themselves after rounding.
--make-valid repairs such a polygon with GEOS make_valid (shapely) and writes
every polygon of the repaired area (holes that the repair leaves with fewer
than three points or no area are dropped); each repair is reported with one
"warning:" line. --skip-invalid reports an invalid polygon with one
"warning:" line and goes on with the others; with both options, only the
polygons that the repair cannot mend are skipped. A MultiPolygon with
overlapping polygons is repaired (make_valid of the whole MultiPolygon) or
skipped as a whole."""

POLYGONAL = ("Polygon", "MultiPolygon", "GeometryCollection")

EPILOG = """\
example:
  %(prog)s countries.geojson --name-property name
      writes countries-France-0.poly, countries-France-1.poly, ...
  quor2d countries-France-0.poly -svg"""


def describe_type(geom):
    if geom is None:
        return "null"
    if isinstance(geom, dict):
        return repr(geom.get("type"))
    return type(geom).__name__


def position(p, where):
    if not isinstance(p, list) or len(p) < 2:
        raise qt.ConversionError("%s: a position must be an array [x, y], found %s" % (where, json.dumps(p)[:60]))
    for v in p[:2]:
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            raise qt.ConversionError("%s: coordinates must be numbers, found %s" % (where, json.dumps(p)[:60]))
        # An integer literal beyond the range of a double has no float value.
        if isinstance(v, int) and not isinstance(v, bool):
            try:
                v = float(v)
            except OverflowError:
                v = math.inf
        if not math.isfinite(v):
            raise qt.ConversionError("%s: coordinate is not finite" % where)
    return (float(p[0]), float(p[1]))


class Repair:
    """What to do with an invalid polygon: repair it (make_valid), skip it
    (skip_invalid), or neither (stop). Counts what was done."""

    def __init__(self, make_valid=False, skip_invalid=False):
        self.make_valid = make_valid
        self.skip_invalid = skip_invalid
        self.repaired = 0
        self.skipped = 0


def ring_positions(coords, where):
    """The positions of every ring of one Polygon coordinate array, checked
    for structure (arrays of finite numbers) but not for validity."""
    if not isinstance(coords, list):
        raise qt.ConversionError("%s: polygon coordinates must be an array of rings" % where)
    if not coords:
        raise qt.ConversionError("%s: empty geometry (a polygon without rings)" % where)
    out = []
    for r, ring in enumerate(coords):
        rwhere = "%s, %s" % (where, "outer ring" if r == 0 else "hole %d" % r)
        if not isinstance(ring, list):
            raise qt.ConversionError("%s: a ring must be an array of positions" % rwhere)
        if not ring:
            raise qt.ConversionError("%s: empty ring" % rwhere)
        out.append((rwhere, [position(p, "%s, position %d" % (rwhere, i)) for i, p in enumerate(ring)]))
    return out


def valid_rings(positions, where):
    """(shell, holes) of the rings given, cleaned and validated."""
    rings = [qt.clean_ring(pts, rwhere) for rwhere, pts in positions]
    qt.check_polygon(rings[0], rings[1:], where)
    return rings[0], rings[1:]


def repaired_polygons(positions, where):
    """The polygons of the area that GEOS make_valid makes of the rings:
    list of (shell, holes), validated. Holes that come out with fewer than
    three points or no area are dropped. Raises ConversionError when nothing
    valid is left."""
    from shapely.geometry import Polygon
    from shapely.validation import make_valid

    def distinct(pts):
        try:
            return qt.clean_ring(pts, where)
        except qt.ConversionError:
            return None

    shell = distinct(positions[0][1])
    if shell is None:
        raise qt.ConversionError("%s: the outer ring has fewer than 3 distinct points; nothing to repair" % where)
    holes = [h for h in (distinct(pts) for _w, pts in positions[1:]) if h is not None]
    return valid_parts(make_valid(Polygon(shell, holes)), where)


def valid_parts(fixed, where):
    """The polygons of a repaired geometry as a list of (shell, holes),
    validated; see repaired_polygons."""

    def distinct(pts):
        try:
            return qt.clean_ring(pts, where)
        except qt.ConversionError:
            return None

    parts = []
    stack = [fixed]
    while stack:
        g = stack.pop(0)
        if g.geom_type == "Polygon":
            if not g.is_empty:
                parts.append(g)
        elif g.geom_type in ("MultiPolygon", "GeometryCollection"):
            stack[:0] = list(g.geoms)
    out = []
    for k, g in enumerate(parts):
        pwhere = "%s, repaired part %d" % (where, k)
        outer = distinct(list(g.exterior.coords))
        if outer is None or qt.signed_area2(outer) == 0.0:
            continue
        inner = [h for h in (distinct(list(i.coords)) for i in g.interiors)
                 if h is not None and qt.signed_area2(h) != 0.0]
        qt.check_polygon(outer, inner, pwhere)
        out.append((outer, inner))
    if not out:
        raise qt.ConversionError("%s: the repaired polygon has no area" % where)
    return out


def repair_or_skip(reason, where, repair, mend):
    """What becomes of a polygon that failed a check for `reason`, with
    --make-valid or --skip-invalid given: with --make-valid the polygons
    mend() gives (a repair reported with one warning); otherwise, or when
    mend() fails, none, with one warning, under --skip-invalid (without it
    the failure is raised)."""
    if repair.make_valid:
        try:
            polys = mend()
            repair.repaired += 1
            sys.stderr.write("warning: repaired %s with make_valid into %d polygon%s (%s)\n"
                             % (where, len(polys), "" if len(polys) == 1 else "s", qt.one_line(reason)))
            return polys
        except qt.ConversionError as failed:
            if not repair.skip_invalid:
                raise
            reason = str(failed)
    repair.skipped += 1
    sys.stderr.write("warning: skipped invalid polygon: %s\n" % qt.one_line(reason))
    return []


def polygon_rings(coords, where, repair=None):
    """List of (shell, holes) of one Polygon coordinate array, validated: one
    polygon, or the polygons of its repair, or none when it is skipped."""
    positions = ring_positions(coords, where)
    try:
        return [valid_rings(positions, where)]
    except qt.ConversionError as problem:
        if repair is None or not (repair.make_valid or repair.skip_invalid):
            raise
        reason = str(problem)
    return repair_or_skip(reason, where, repair, lambda: repaired_polygons(positions, where))


def disjoint_parts(polys, where, repair=None):
    """The polygons of one MultiPolygon, [(shell, holes), ...], when no two
    of them overlap; overlapping ones are repaired as a whole (make_valid),
    skipped, or an error, as for an invalid polygon."""
    try:
        qt.check_disjoint(polys, where)
        return polys
    except qt.ConversionError as problem:
        if repair is None or not (repair.make_valid or repair.skip_invalid):
            raise
        reason = str(problem)

    def mended():
        from shapely.geometry import MultiPolygon, Polygon
        from shapely.validation import make_valid

        fixed = valid_parts(make_valid(MultiPolygon([Polygon(s, h) for s, h in polys])), where)
        qt.check_disjoint(fixed, where)
        return fixed

    return repair_or_skip(reason, where, repair, mended)


def geometry_polygons(geom, where, repair=None):
    """List of (shell, holes) of a Polygon, MultiPolygon or GeometryCollection."""
    if not isinstance(geom, dict):
        raise qt.ConversionError("%s: geometry is %s, not a Polygon or MultiPolygon" % (where, describe_type(geom)))
    kind = geom.get("type")
    if kind == "Polygon":
        return polygon_rings(geom.get("coordinates"), where, repair)
    if kind == "MultiPolygon":
        coords = geom.get("coordinates")
        if not isinstance(coords, list):
            raise qt.ConversionError("%s: MultiPolygon coordinates must be an array of polygons" % where)
        if not coords:
            raise qt.ConversionError("%s: empty geometry (a MultiPolygon without polygons)" % where)
        out = []
        for k, c in enumerate(coords):
            out += polygon_rings(c, "%s, polygon %d" % (where, k), repair)
        return disjoint_parts(out, where, repair)
    if kind == "GeometryCollection":
        members = geom.get("geometries")
        if not isinstance(members, list) or not members:
            raise qt.ConversionError("%s: empty geometry (a GeometryCollection without members)" % where)
        out = []
        for k, g in enumerate(members):
            out += geometry_polygons(g, "%s, member %d" % (where, k), repair)
        return out
    raise qt.ConversionError("%s: geometry is %s, not a Polygon or MultiPolygon" % (where, describe_type(geom)))


def collect(doc, name_property, skip_other, repair=None):
    """List of (label, index, shell, holes, comment-suffix) for the whole document."""
    if not isinstance(doc, dict) or "type" not in doc:
        raise qt.ConversionError("the JSON text is not a GeoJSON object (no \"type\" member)")
    kind = doc["type"]
    if kind == "FeatureCollection":
        feats = doc.get("features")
        if not isinstance(feats, list):
            raise qt.ConversionError("the FeatureCollection has no \"features\" array")
        if not feats:
            raise qt.ConversionError("empty geometry: the FeatureCollection has no features")
        items = list(enumerate(feats))
    elif kind == "Feature":
        items = [(0, doc)]
    else:
        items = [(0, {"type": "Feature", "geometry": doc, "properties": None})]
    out = []
    for f, feat in items:
        where = "feature %d" % f
        if not isinstance(feat, dict) or feat.get("type") != "Feature":
            raise qt.ConversionError("%s is not a GeoJSON Feature" % where)
        props = feat.get("properties") if isinstance(feat.get("properties"), dict) else {}
        label = str(f)
        desc = where
        if name_property is not None:
            value = props.get(name_property)
            if value is not None and qt.sanitize_label(value):
                label = qt.sanitize_label(value)
                desc = "%s (%s=%s)" % (where, name_property, value)
        geom = feat.get("geometry")
        if skip_other and not (isinstance(geom, dict) and geom.get("type") in POLYGONAL):
            sys.stderr.write("warning: skipped %s: geometry is %s\n" % (desc, describe_type(geom)))
            continue
        polys = geometry_polygons(geom, desc, repair)
        for k, (shell, holes) in enumerate(polys):
            out.append((label, k, shell, holes, "%s, polygon %d" % (desc, k)))
    return out


def main():
    p = qt.ArgumentParser(prog="quor2d-geojson2poly", description=DESCRIPTION, epilog=EPILOG,
                          formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input", metavar="INPUT", help="GeoJSON file, or - for standard input")
    qt.add_output_options(p)
    p.add_argument("--name-property", metavar="KEY",
                   help="use the feature property KEY (letters, digits, '.', '_', '-' kept) "
                        "instead of the feature index F in output names")
    p.add_argument("--skip-other", action="store_true",
                   help="skip features whose geometry is missing or not polygonal (with a warning) "
                        "instead of stopping")
    p.add_argument("--make-valid", action="store_true",
                   help="repair invalid polygons with GEOS make_valid (with a warning each) instead of stopping")
    p.add_argument("--skip-invalid", action="store_true",
                   help="skip invalid polygons (with a warning each) instead of stopping")
    args = p.parse_args()
    repair = Repair(args.make_valid, args.skip_invalid)
    text = qt.read_input_text(args.input, "GeoJSON")
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        raise qt.ConversionError("%s is not valid JSON: %s (line %d, column %d)"
                                 % (args.input, e.msg, e.lineno, e.colno))
    except RecursionError:
        raise qt.ConversionError("%s: JSON nested too deeply" % args.input)
    polys = collect(doc, args.name_property, args.skip_other, repair)
    if repair.skipped:
        sys.stderr.write("warning: skipped %d invalid polygon%s\n" % (repair.skipped, "" if repair.skipped == 1 else "s"))
    source = "standard input" if args.input == "-" else os.path.basename(args.input)
    polys = [(l, k, s, h, "%s, %s" % (source, c)) for l, k, s, h, c in polys]
    qt.write_polygons(polys, args, args.input, "reading standard input")
    return 0


if __name__ == "__main__":
    qt.run_main(main)
