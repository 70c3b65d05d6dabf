#!/usr/bin/env python3
"""Polygons whose rings touch at many points, for the split at touch points.

    python3 bench/worst_cases_touch.py FAMILY N OUT.poly

Families (every shape is one valid polygon):
  fan       a square with N thin triangular holes round its centre, all
            sharing the one vertex at the centre (every pair touches there)
  touched   a square with one large hole, a regular polygon of 2 N
            vertices, and N small triangular holes outside it, each touching
            one of its vertices (one ring touched at N points)
  ladder    a strip with two rows of N diamond holes; the diamonds of each
            row touch their neighbours at their tips (two chains side by
            side, so the region between them is a ladder of pinches)
"""
import math
import sys

from shape_file import box, generator_main


def fan(n):
    if n < 2:
        raise ValueError("need at least two holes")
    rings = [("out", box(-2.0, -2.0, 2.0, 2.0))]
    step = 2.0 * math.pi / n
    for k in range(n):
        a0, a1 = k * step, k * step + 0.6 * step
        # clockwise: centre, then the outer corners from the later angle back
        rings.append(("in", [(0.0, 0.0), (math.cos(a1), math.sin(a1)), (math.cos(a0), math.sin(a0))]))
    return rings


def touched(n):
    if n < 3:
        raise ValueError("need at least three small holes")
    m = 2 * n
    big = [(math.cos(2.0 * math.pi * i / m), math.sin(2.0 * math.pi * i / m)) for i in range(m)]
    rings = [("out", box(-2.0, -2.0, 2.0, 2.0)), ("in", list(reversed(big)))]
    half = 0.4 * math.pi / m
    for k in range(n):
        a = 2.0 * math.pi * (2 * k) / m
        tip = big[2 * k]
        # clockwise triangle pointing at the big hole's vertex from outside
        p = (1.3 * math.cos(a + half), 1.3 * math.sin(a + half))
        q = (1.3 * math.cos(a - half), 1.3 * math.sin(a - half))
        rings.append(("in", [tip, p, q]))
    return rings


def ladder(n):
    if n < 1:
        raise ValueError("need at least one diamond a row")
    rings = [("out", box(0.0, 0.0, n + 2.0, 4.0))]
    for y in (1.2, 2.8):
        for k in range(n):
            l, r = k + 0.5, k + 1.5
            c = (l + r) / 2.0
            rings.append(("in", [(l, y), (c, y + 0.4), (r, y), (c, y - 0.4)]))
    return rings


FAMILIES = {"fan": fan, "touched": touched, "ladder": ladder}


if __name__ == "__main__":
    sys.exit(generator_main(FAMILIES, sys.argv))
