#!/usr/bin/python3
"""Collect quor2d .poly files (the pieces of a decomposition) into one GeoJSON file."""
import argparse
import glob
import json
import os
import re
import sys

sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "quor2d")]
import quor2d_tools as qt  # noqa: E402

DESCRIPTION = """\
Write .poly files as one GeoJSON FeatureCollection, one Feature per file:
a Polygon (outer ring counter-clockwise, holes clockwise, every ring closed
by repeating its first point) or a MultiPolygon when a file holds several
outer rings. Each Feature's properties give the file name and, for pieces,
the piece number.

--pieces INPUT.poly takes the piece files INPUT.poly_00000.poly,
INPUT.poly_00001.poly, ... that `quor2d -polys INPUT.poly` wrote. quor2d
scales its input to unit radius before it cuts, so the pieces are in those
units; every piece vertex is a vertex of INPUT.poly, and is written as
INPUT.poly gives it, bit for bit, unless --scaled is given (a written
vertex that names no input vertex is scaled back by the factor of the run).
Add --negated when the run used -P.
FILE arguments are written as they are.

A malformed .poly file, a --pieces INPUT without piece files, or pieces that
overlap (piece files left from an earlier run on INPUT that made more pieces)
stop with one "error:" line and exit status 1."""

EPILOG = """\
example:
  quor2d-geojson2poly italy.geojson        writes italy-0-0.poly
  quor2d italy-0-0.poly -polys             writes italy-0-0.poly_00000.poly, ...
  %(prog)s --pieces italy-0-0.poly -o italy-pieces.geojson"""

PIECE = re.compile(r"_(\d{5,})\.poly$")


def piece_files(input_path):
    """Piece files of a quor2d run on input_path, in piece order."""
    found = []
    for name in glob.glob(glob.escape(input_path) + "_*.poly"):
        m = PIECE.search(name[len(input_path):])
        if m and name[len(input_path):] == m.group(0):
            found.append((int(m.group(1)), name))
    found.sort()
    return found


def feature(rings, back, properties, path):
    """One Feature of a file's rings; back(x, y) gives a written vertex's
    position in the output."""
    from shapely.geometry import Point, Polygon
    shells = [[back(x, y) for x, y in r] for outer, r in rings if outer]
    holes = [[back(x, y) for x, y in r] for outer, r in rings if not outer]
    if not shells:
        raise qt.ConversionError("%s has no outer ring" % path)
    for r in shells + holes:
        if len(r) < 3:
            raise qt.ConversionError("%s has a ring with fewer than 3 distinct points" % path)
    # Each hole goes to the first outer ring that holds it (the first if none does).
    owned = [[] for _ in shells]
    shell_polys = [Polygon(s) for s in shells]
    for h in holes:
        pt = Point(h[0])
        k = next((i for i, sp in enumerate(shell_polys) if sp.covers(pt)), 0)
        owned[k].append(h)

    def closed(r, ccw):
        r = qt.oriented(r, ccw)
        return [[x, y] for x, y in r] + [[r[0][0], r[0][1]]]

    polys = [[closed(s, True)] + [closed(h, False) for h in owned[i]] for i, s in enumerate(shells)]
    if len(polys) == 1:
        geom = {"type": "Polygon", "coordinates": polys[0]}
    else:
        geom = {"type": "MultiPolygon", "coordinates": polys}
    return {"type": "Feature", "properties": properties, "geometry": geom}


def check_one_run(features, input_path):
    """Raise ConversionError when two pieces overlap. The pieces of one run
    tile the input; quor2d does not remove the piece files of an earlier run
    that made more pieces, and those would be collected with the new ones."""
    from shapely.geometry import shape

    shapes = [shape(f["geometry"]) for f in features]
    for i, j in qt.box_pairs(shapes):
        # Rounding in the piece files leaves slivers far below this.
        common = shapes[i].intersection(shapes[j]).area
        if common > 1e-6 * min(shapes[i].area, shapes[j].area):
            a, b = sorted((features[i]["properties"]["file"], features[j]["properties"]["file"]))
            raise qt.ConversionError("%s and %s overlap, so they are not pieces of one run on %s; "
                                     "piece files of an earlier run? remove them and run quor2d -polys again"
                                     % (a, b, input_path))


def main():
    p = qt.ArgumentParser(prog="quor2d-poly2geojson", description=DESCRIPTION, epilog=EPILOG,
                          formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("files", metavar="FILE", nargs="*", help=".poly files, written as they are")
    p.add_argument("-p", "--pieces", metavar="INPUT", action="append", default=[],
                   help="add the pieces INPUT_NNNNN.poly of a quor2d run on INPUT (repeatable)")
    p.add_argument("--scaled", action="store_true",
                   help="keep the pieces in quor2d's unit-radius coordinates")
    p.add_argument("--negated", action="store_true",
                   help="the run used -P: also undo its reflection through the origin")
    p.add_argument("-o", "--output", metavar="OUT", default="-",
                   help="GeoJSON file to write (default: standard output)")
    args = p.parse_args()
    if not args.files and not args.pieces:
        raise qt.ConversionError("no input: give .poly files or --pieces INPUT.poly (see --help)")

    features = []
    for input_path in args.pieces:
        pieces = piece_files(input_path)
        if not pieces:
            raise qt.ConversionError("no piece files %s_NNNNN.poly found (run quor2d -polys %s first)"
                                     % (input_path, input_path))
        written = [qt.read_poly(name) for _number, name in pieces]
        if not args.scaled:
            if not os.path.exists(input_path):
                raise qt.ConversionError("%s is needed to scale its pieces back (or give --scaled)" % input_path)
            given = qt.read_poly(input_path)
            scales = qt.unit_scales(given)
            if not scales:
                raise qt.ConversionError("%s: its first ring cannot be scaled to unit size" % input_path)
            # The factor under which more written vertices are input vertices
            # is the one the run used.
            best = None
            for s in scales:
                found = qt.InputVertices(given, -s if args.negated else s)
                hits = sum(found.find(x, y) is not None for rings in written for _o, r in rings for x, y in r)
                if best is None or hits > best[0]:
                    best = (hits, found)
            back = best[1].back
        elif args.negated:
            back = lambda x, y: (-x, -y)  # noqa: E731
        else:
            back = lambda x, y: (x, y)  # noqa: E731
        run = []
        for (number, name), rings in zip(pieces, written):
            props = {"source": os.path.basename(input_path), "piece": number, "file": os.path.basename(name)}
            run.append(feature(rings, back, props, name))
        check_one_run(run, input_path)
        features += run
    for name in args.files:
        features.append(feature(qt.read_poly(name), lambda x, y: (x, y), {"file": os.path.basename(name)}, name))

    text = ('{"type":"FeatureCollection","features":[\n'
            + ",\n".join(json.dumps(f, separators=(",", ":")) for f in features) + "\n]}\n")
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w") as f:
            f.write(text)
        print("wrote %s: %d feature%s" % (args.output, len(features), "" if len(features) == 1 else "s"))
    return 0


if __name__ == "__main__":
    qt.run_main(main)
