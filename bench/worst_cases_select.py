#!/usr/bin/env python3
"""Worst-case shapes for the cut sets of one notch and for the knapsack
selection, written as .poly files:

    python3 bench/worst_cases_select.py FAMILY N OUT.poly

Families:
  wedge W   a unit disc with a narrow wedge (0.02 rad) cut out to its
            centre: each straight wall of the wedge has W vertices, the
            inner ones alternately 1e-7 to either side of the line, and the
            arc has W vertices. The apex is one notch that sees thousands of
            candidate cuts, most of which resolve it only in pairs.
  randstar N  a star of N vertices at equal angles with radii drawn
            uniformly between 0.5 and 1 (fixed seed): many notches whose cut
            sets have nearly equal weights.
  gear K    a gear wheel of K identical teeth of 4 vertices (root radius
            0.8, tip radius 1) around a 32-vertex axle hole of radius 0.3:
            K identical tooth gaps, whose cut sets of one kind have equal
            weights up to rounding.
"""
import math
import random
import sys

from worst_cases import write_poly


def wedge(w):
    """Disc minus a wedge of 0.02 rad around the +x axis, apex at the
    centre; W vertices per wall and on the arc."""
    if w < 2:
        raise ValueError("a wedge needs at least 2 vertices per wall")
    half = 0.01
    arc = []
    for i in range(w):
        a = half + (2.0 * math.pi - 2.0 * half) * i / (w - 1)
        arc.append((math.cos(a), math.sin(a)))

    def wall(angle, outward):
        # Points from the apex (t = 0, left out) to the rim (t = 1, left
        # out: it is an arc end), alternately off the line by 1e-7.
        c, s = math.cos(angle), math.sin(angle)
        pts = []
        for i in range(1, w + 1):
            t = i / (w + 1.0)
            off = 1e-7 if i % 2 else -1e-7
            pts.append((t * c - off * s, t * s + off * c))
        return pts if outward else pts[::-1]

    ring = arc + wall(-half, False) + [(0.0, 0.0)] + wall(half, True)
    return [ring]


def randstar(n):
    """Star of n vertices at angles 2 pi i / n, radii uniform in [0.5, 1]."""
    if n < 3:
        raise ValueError("a star needs at least 3 vertices")
    rnd = random.Random(30)
    ring = []
    for i in range(n):
        a = 2.0 * math.pi * i / n
        r = rnd.uniform(0.5, 1.0)
        ring.append((r * math.cos(a), r * math.sin(a)))
    return [ring]


def gear(k):
    """Gear of k teeth (root 0.8, tip 1) round a 32-vertex axle hole."""
    if k < 3:
        raise ValueError("a gear needs at least 3 teeth")
    ring = []
    radii = (0.8, 1.0, 1.0, 0.8)
    for t in range(k):
        for j in range(4):
            a = 2.0 * math.pi * (t + j / 4.0) / k
            ring.append((radii[j] * math.cos(a), radii[j] * math.sin(a)))
    hole = []
    for j in range(32):
        a = -2.0 * math.pi * j / 32
        hole.append((0.3 * math.cos(a), 0.3 * math.sin(a)))
    return [ring, hole]


FAMILIES = {
    "wedge": wedge,
    "randstar": randstar,
    "gear": gear,
}


def main(argv):
    if len(argv) != 4 or argv[1] not in FAMILIES:
        sys.stderr.write("usage: %s {%s} N OUT.poly\n" % (argv[0], "|".join(sorted(FAMILIES))))
        return 2
    try:
        n = int(argv[2])
        rings = FAMILIES[argv[1]](n)
    except ValueError as e:
        sys.stderr.write("%s: %s\n" % (argv[0], e))
        return 2
    write_poly(rings, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
