#!/usr/bin/env python3
"""Worst-case shapes around holes, written as .poly files.

    python3 bench/worst_cases_holes.py FAMILY N OUT.poly

Families:
  circle_hole  a 4 x 4 square with a circular hole of N vertices (radius 1);
               the hole needs no cut inside, so its diameter and width are
               measured over all N vertices.
  comb_hole    a 4 x 4 square with a hole shaped like a comb of N teeth
               (each tooth 0.5 deep, as wide as the gap between teeth): the
               inside of the hole is cut at the root of every tooth, so one
               hole ring carries N disjoint cuts.
  crescent     a crescent (one ring) whose inner arc has N vertices and whose
               outer arc has N + 2; meant to be run with "-tau 0", where the
               simplification of the smooth arcs keeps adding seeds.
"""
import math
import sys

from shape_file import generator_main


def square(side):
    h = side / 2.0
    return [(-h, -h), (h, -h), (h, h), (-h, h)]


def circle_hole(n):
    hole = []
    for i in range(n):
        a = 2 * math.pi * i / n
        hole.append((math.cos(a), math.sin(a)))
    hole.reverse()  # clockwise
    return [("out", square(4.0)), ("in", hole)]


def comb_hole(n):
    # Comb inside the box [-1.5, 1.5] x [-1, 0.5]: a solid base from y = -1
    # to y = 0 and n teeth from y = 0 up to y = 0.5, tooth and gap equally wide.
    left, right = -1.5, 1.5
    step = (right - left) / (2 * n - 1)
    pts = [(left, -1.0), (right, -1.0)]
    # Counter-clockwise: along the bottom, then the teeth from right to left.
    x = right
    for k in range(n):
        pts.append((x, 0.5))
        pts.append((x - step, 0.5))
        x -= step
        if k < n - 1:
            pts.append((x, 0.0))
            pts.append((x - step, 0.0))
            x -= step
    pts.reverse()  # clockwise
    return [("out", square(4.0)), ("in", pts)]


def crescent(n):
    # Outer arc: the upper half of the unit circle from (1, 0) to (-1, 0)
    # with n + 2 vertices; inner arc: a flatter arc back from (-1, 0) to
    # (1, 0) through (0, 0.5) with n vertices between the two tips.
    pts = []
    m = n + 2
    for i in range(m):
        a = math.pi * i / (m - 1)
        pts.append((math.cos(a), math.sin(a)))
    # Circle through (-1, 0), (0, 0.5), (1, 0): center (0, c), radius r.
    c = (0.25 - 1.0) / (2 * 0.5)
    r = 0.5 - c
    a0 = math.atan2(0 - c, -1.0)
    a1 = math.atan2(0 - c, 1.0)
    for i in range(1, n + 1):
        a = a0 + (a1 - a0) * i / (n + 1)
        pts.append((r * math.cos(a), c + r * math.sin(a)))
    return [("out", pts)]


FAMILIES = {
    "circle_hole": circle_hole,
    "comb_hole": comb_hole,
    "crescent": crescent,
}


if __name__ == "__main__":
    sys.exit(generator_main(FAMILIES, sys.argv))
