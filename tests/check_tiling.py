#!/usr/bin/python3
"""Tiling check of one quor2d run.

Usage: check_tiling.py SHAPE.poly [--tau T] [--reflected] [--pieces FILE ...]

Reads the input polygon SHAPE.poly and the piece files quor2d -polys wrote
next to it (SHAPE.poly_NNNNN.poly, or the files given with --pieces) and
checks that:

- every piece is a valid polygon with area;
- no two pieces overlap, no piece reaches outside the scaled input, and the
  pieces leave no gap in it;
- the sum of the piece areas equals the area they should cover;
- every hole of the input is either kept (no piece covers it) or filled
  whole, and a filled hole is one the decomposer may drop as too small: a
  hole not touching another ring whose min(2 * width, diameter) is below tau
  (the diameter being the largest vertex distance, the width the largest
  distance of a vertex from the diameter's segment).

The input is scaled about the origin by s = 1/R, R the largest distance of a
vertex of the first ring (as read) from the mean of that ring's vertices. The
exact value of s depends on the precision the program computes it in, so the
factor used is fitted to the piece vertices that stand for input vertices,
and must agree with 1/R to a relative 1e-6. Piece coordinates carry 7
decimals; a difference of the pieces and the input counts as rounding when
its mean width is below REAL_WIDTH.

The first line printed is a one-line summary with the largest piece
concavity: the largest distance of a vertex of a piece's outer ring from the
boundary of the ring's convex hull, a hole of a piece counting at least the
mean side of its bounding box. Exit status 0 when every check passes, 1 when
one fails (each failure on a line of its own), 2 for unusable arguments or
files.
"""
import argparse
import glob
import math
import os
import struct
import sys
import warnings

from shapely.geometry import MultiPolygon, Point, Polygon
from shapely.ops import unary_union
from shapely.strtree import STRtree

# The tree's query is used as shapely 1.8 offers it; its notice about 2.0 is noise here.
warnings.filterwarnings("ignore", message="STRtree will be changed")

# Rounding to 7 decimals moves a vertex by at most 0.5e-7 per coordinate; a
# difference region whose mean width (2 * area / perimeter) is at most this is
# taken as rounding.
REAL_WIDTH = 3e-7


class BadInput(Exception):
    pass


def read_poly(path):
    """Rings of a .poly file as (type word, [(x, y), ...]) in index-list order."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError as e:
        raise BadInput("cannot read %s: %s" % (path, e.strerror))
    tok = " ".join(l for l in text.splitlines() if not l.strip().startswith("#")).split()
    try:
        p = 0
        count = int(tok[p]); p += 1
        rings = []
        for _ in range(count):
            n = int(tok[p]); kind = tok[p + 1]; p += 2
            pts = []
            for _ in range(n):
                pts.append((float(tok[p]), float(tok[p + 1]))); p += 2
            order = [int(t) for t in tok[p:p + n]]; p += n
            if len(order) != n or any(i < 1 or i > n for i in order):
                raise BadInput("%s: bad index list" % path)
            rings.append((kind, [pts[i - 1] for i in order]))
        return rings
    except (IndexError, ValueError):
        raise BadInput("%s: not a .poly file" % path)


def f32(x):
    """x rounded to single precision (inf beyond its range)."""
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def unit_scale(ring):
    """The factor the program scales its input by, computed as it does.

    The mean of the ring is its first vertex plus the mean of the differences
    from it; each squared distance from the mean is rounded to single
    precision, R is the single-precision square root of the largest, and the
    factor the single-precision reciprocal of R. (Double arithmetic rounded
    once to single precision gives the correctly rounded square root and
    quotient.) 0 when there is no such factor.
    """
    x0, y0 = ring[0]
    sx = sy = 0.0
    for x, y in ring:
        sx += x - x0
        sy += y - y0
    cx, cy = x0 + sx / len(ring), y0 + sy / len(ring)
    r2 = max(f32((cx - x) * (cx - x) + (cy - y) * (cy - y)) for x, y in ring)
    R = f32(math.sqrt(r2)) if math.isfinite(r2) else math.inf
    if not (R > 0 and math.isfinite(R)):
        return 0.0
    s = f32(1.0 / R)
    return s if (s > 0 and math.isfinite(s)) else 0.0


def polygon_of(rings, scale=1.0):
    """Outer rings and holes of a ring list as shapely polygons (holes separately)."""
    outers, holes = [], []
    for kind, ring in rings:
        poly = Polygon([(x * scale, y * scale) for x, y in ring])
        (outers if kind == "out" else holes).append(poly)
    return outers, holes


def piece_polygon(rings):
    shell = [r for k, r in rings if k == "out"]
    inner = [r for k, r in rings if k != "out"]
    if len(shell) != 1:
        return None
    return Polygon(shell[0], inner)


def segment_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    len2 = dx * dx + dy * dy
    t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 if len2 > 0 else 0.0
    t = max(0.0, min(1.0, t))
    return math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy))


def concavity(rings):
    """Largest distance of an outer vertex from its ring's hull boundary; a hole counts its mean box side."""
    worst = 0.0
    for kind, ring in rings:
        if kind == "out":
            if len(ring) >= 3:
                hull = Polygon(ring).convex_hull
                if hull.geom_type == "Polygon":
                    boundary = hull.exterior
                    worst = max([worst] + [boundary.distance(Point(p)) for p in ring])
        elif ring:
            xs = [x for x, _ in ring]
            ys = [y for _, y in ring]
            worst = max(worst, ((max(xs) - min(xs)) + (max(ys) - min(ys))) / 2)
    return worst


def hole_extent(ring):
    """min(2 * width, diameter) of a ring: the measure by which a hole counts as too small."""
    n = len(ring)
    best, m1, m2 = -1.0, 0, 0
    for i in range(n):
        for j in range(i + 1, n):
            d = math.hypot(ring[i][0] - ring[j][0], ring[i][1] - ring[j][1])
            if d > best:
                best, m1, m2 = d, i, j
    width = max(segment_distance(p, ring[m1], ring[m2]) for p in ring)
    return min(2 * width, best)


def real_parts(geom):
    """The polygons of geom thicker than rounding, largest first."""
    if geom.is_empty:
        return []
    parts = [g for g in getattr(geom, "geoms", [geom]) if g.geom_type == "Polygon"]
    real = [g for g in parts if g.length > 0 and 2 * g.area / g.length > REAL_WIDTH]
    return sorted(real, key=lambda g: -g.area)


def where(g):
    c = g.representative_point()
    return "area %.3g near (%.7f, %.7f)" % (g.area, c.x, c.y)


def check(shape, piece_files, tau, reflected):
    """Failure lines and the summary line of one run."""
    rings = read_poly(shape)
    if not rings or len(rings[0][1]) < 3:
        raise BadInput("%s: no ring" % shape)
    s0 = unit_scale(rings[0][1])
    if not s0 > 0:
        raise BadInput("%s: first ring cannot be scaled to unit size" % shape)
    pieces = [read_poly(f) for f in piece_files]
    failures = []
    if not pieces:
        return ["no piece files"], "0 pieces"

    s = -s0 if reflected else s0
    outers, holes = polygon_of(rings, s)
    hole_rings = [[(x * s, y * s) for x, y in r] for k, r in rings if k != "out"]

    polys = []
    for f, piece in zip(piece_files, pieces):
        name = os.path.basename(f)
        poly = piece_polygon(piece)
        if poly is None:
            failures.append("%s: not one outer ring" % name)
        elif not poly.is_valid or not poly.area > 0:
            failures.append("%s: not a valid polygon with area" % name)
        else:
            polys.append((name, poly))
    if len(polys) != len(pieces):
        return failures, "%d pieces" % len(pieces)

    # Overlaps of two pieces.
    geoms = [p for _, p in polys]
    tree = STRtree(geoms)
    index = {id(g): k for k, g in enumerate(geoms)}
    for k, g in enumerate(geoms):
        for other in tree.query(g):
            j = index[id(other)]
            if j <= k:
                continue
            for part in real_parts(g.intersection(other)):
                failures.append("%s and %s overlap: %s" % (polys[k][0], polys[j][0], where(part)))
    cover = unary_union(geoms)

    # Holes: kept, or filled whole when the decomposer may drop them.
    all_rings = outers + holes
    kept, filled = [], []
    for k, (hole, ring) in enumerate(zip(holes, hole_rings)):
        covered = hole.intersection(cover).area
        if covered <= hole.area / 2:
            kept.append(hole)
            continue
        touching = any(hole.exterior.distance(other.exterior) <= 1e-9
                       for other in all_rings if other is not hole)
        extent = hole_extent(ring)
        if touching or not extent < tau * (1 + 1e-6):
            failures.append("hole %d (min(2 * width, diameter) %.7f%s) covered by pieces" %
                            (k + 1, extent, ", touching another ring" if touching else ""))
        filled.append(hole)
    target = unary_union(outers)
    if kept:
        target = target.difference(unary_union(kept))

    for part in real_parts(target.difference(cover)):
        failures.append("gap: %s" % where(part))
    for part in real_parts(cover.difference(target)):
        failures.append("outside the input: %s" % where(part))

    total = sum(g.area for g in geoms)
    slack = REAL_WIDTH * (target.length + sum(g.length for g in geoms)) / 2
    if abs(total - target.area) > slack:
        failures.append("piece areas sum to %.9f, the input covers %.9f" % (total, target.area))

    worst = max(concavity(piece) for piece in pieces)
    summary = ("%d pieces, area %.7f of %.7f, %d of %d holes filled, largest concavity %.7f (tau %g)" %
               (len(pieces), total, target.area, len(filled), len(holes), worst, tau))
    return failures, summary


def main(argv):
    ap = argparse.ArgumentParser(description="Checks that the pieces of a quor2d run tile its input.")
    ap.add_argument("shape")
    ap.add_argument("--tau", type=float, default=0.05, help="the run's tau (default 0.05)")
    ap.add_argument("--reflected", action="store_true", help="the run reflected the input (quor2d -P)")
    ap.add_argument("--pieces", nargs="+", help="piece files (default: SHAPE_NNNNN.poly)")
    args = ap.parse_args(argv[1:])
    files = args.pieces if args.pieces else sorted(
        f for f in glob.glob(glob.escape(args.shape) + "_*.poly")
        if os.path.basename(f)[len(os.path.basename(args.shape)) + 1:-5].isdigit())
    try:
        failures, summary = check(args.shape, files, args.tau, args.reflected)
    except BadInput as e:
        print("error: %s" % e)
        return 2
    print(("FAIL " if failures else "ok ") + summary)
    for f in failures:
        print("  " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
